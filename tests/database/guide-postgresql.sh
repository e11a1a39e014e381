#!/bin/bash
# Follows the user guide's PostgreSQL section on a fresh server of its own, as root on a machine
# without sudo: each command the guide gives is run exactly as the guide writes it (the script
# stops when the guide no longer says it), the settings and server blocks are the guide's with the
# test server's name, port, folders and certificate authority put in, and the steps end in a
# sign-in through the program's own session code (tst_guidesignin).
set -euo pipefail

guide_file=$WARD_SOURCE_DIR/docs/user-guide.md
[ "$(id -u)" -eq 0 ] || { echo "SKIP: the guide's server steps run as root"; exit 77; }
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$bindir" ] || { echo "SKIP: no PostgreSQL server programs"; exit 77; }

work=$(mktemp -d /tmp/ward-guide.XXXXXX)
chmod 711 "$work" # the server runs as postgres in a folder below
server=$work/server
cleanup() {
  runuser -u postgres -- "$bindir/pg_ctl" -D "$server/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$server"
chown postgres:postgres "$server"
chmod 700 "$server"

# One command exactly as the guide gives it, without a terminal (passwords come on standard input).
guide() {
  grep -qF -- "$1" "$guide_file" || { echo "The user guide no longer says: $1" >&2; exit 1; }
  echo "+ $1"
  setsid -w bash -c "$1"
}
# The guide's fenced block that holds a line with $1, without the list's indentation.
guide_block() {
  awk -v marker="$1" '
    /^ *```/ { if (inside) { if (found) { printf "%s", block; exit } inside = 0; block = ""; next } inside = 1; next }
    inside { line = $0; sub(/^   /, "", line); block = block line "\n"; if (index($0, marker)) found = 1 }
  ' "$guide_file"
}
fail() { echo "FAIL: $*" >&2; exit 1; }
secret() { head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n'; }

# A fresh server as Debian sets one up: the postgres superuser, local sockets trusted.
runuser -u postgres -- "$bindir/initdb" -D "$server/data" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
  -E UTF8 --locale=C.UTF-8 >"$work/initdb.log" 2>&1 || { cat "$work/initdb.log" >&2; exit 1; }
for attempt in 1 2 3 4 5 6 7 8; do
  port=$((20000 + RANDOM % 20000))
  if runuser -u postgres -- "$bindir/pg_ctl" -D "$server/data" -l "$server/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $server -c fsync=off" start >/dev/null; then
    break
  fi
  port=
done
[ -n "$port" ] || { cat "$server/server.log" >&2; exit 1; }
# Where the guide's commands find this server instead of the system's.
export PGHOST=$server PGPORT=$port

owner_password=owner-$(secret)
ward_password=ward-$(secret)
employee_password=nurse-$(secret)

echo "== 1. roles and database"
printf '%s\n%s\n' "$owner_password" "$owner_password" | guide "runuser -u postgres -- createuser --pwprompt hospital_owner"
printf '%s\n%s\n' "$ward_password" "$ward_password" | guide "runuser -u postgres -- createuser --pwprompt ward"
guide "runuser -u postgres -- createdb --owner hospital_owner hospital"

echo "== 2. TLS: the hospital's certificate authority and the server's certificate for localhost"
(
  cd "$work"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out hospital-ca.crt \
    -days 2 -subj "/CN=Hospital Test CA" 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr \
    -subj "/CN=localhost" 2>/dev/null
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >server.ext
  openssl x509 -req -in server.csr -CA hospital-ca.crt -CAkey ca.key -CAcreateserial -out server.crt -days 2 \
    -extfile server.ext 2>/dev/null
)
install -o postgres -g postgres -m 600 "$work/server.crt" "$work/server.key" "$server/"
guide_block "ssl = on" | sed "s|/etc/postgresql/hospital|$server|" >>"$server/data/postgresql.conf"
{ guide_block "hostnossl" | sed 's|10.0.0.0/8|127.0.0.1/32|'; cat "$server/data/pg_hba.conf"; } >"$work/pg_hba.conf"
install -o postgres -g postgres -m 600 "$work/pg_hba.conf" "$server/data/pg_hba.conf"
guide "runuser -u postgres -- psql -c 'SELECT pg_reload_conf()'"
for attempt in $(seq 50); do
  [ "$(runuser -u postgres -- psql -Atc 'SHOW ssl')" = on ] && break
  sleep 0.1
done

echo "== 3. settings for every workstation"
export XDG_CONFIG_DIRS=$work/xdg
mkdir -p "$work/xdg/hospital-system"
guide_block "sslmode=verify-full" |
  sed -e "s|^host=db.hospital.example|host=localhost|" -e "s|^port=5432|port=$port|" \
      -e "s|/etc/hospital-system/hospital-ca.crt|$work/hospital-ca.crt|" >"$work/xdg/hospital-system/hospital.ini"
grep -q '^sslmode=verify-full$' "$work/xdg/hospital-system/hospital.ini" || fail "the guide's settings lost sslmode"

echo "== 4. IT creates the tables as the owner and gives the program's role its rights"
it=$work/it
mkdir -p "$it/config/hospital-system"
guide_block "user=hospital_owner" >"$it/config/hospital-system/hospital.ini"
printf '%s\n' "$employee_password" >"$it/password.txt"
(
  cd "$it"
  export PATH=$WARD_BIN_DIR:$PATH XDG_CONFIG_HOME=$it/config XDG_DATA_HOME=$it/data XDG_STATE_HOME=$it/state
  export HOSPITAL_DB_PASSWORD=$owner_password
  guide "hospital-db init"
  guide "hospital-db grant ward"
  guide 'hospital-db user add N0042 "Ana Reyes" --department ER --password-stdin < password.txt'
  where=$(hospital-db where)
  echo "$where"
  grep -qF "database/user = hospital_owner   from $it/config/hospital-system/hospital.ini" <<<"$where" ||
    fail "where does not name IT's file as the source of the user"
  grep -qF "database/sslmode = verify-full   from $work/xdg/hospital-system/hospital.ini" <<<"$where" ||
    fail "where does not name the system's file as the source of sslmode"
  if grep -qF "$owner_password" <<<"$where"; then fail "where shows the password"; fi
)

echo "== the server refuses the program's role without encryption"
if PGPASSWORD=$ward_password psql "host=127.0.0.1 port=$port dbname=hospital user=ward sslmode=disable" \
    -c 'SELECT 1' >/dev/null 2>&1; then
  fail "the program's role got in without TLS"
fi

echo "== 5. a workstation signs in"
mkdir -p "$work/nurse"
XDG_CONFIG_HOME=$work/nurse/config XDG_DATA_HOME=$work/nurse/data XDG_STATE_HOME=$work/nurse/state \
  HOSPITAL_DB_PASSWORD=$ward_password WARD_GUIDE_EMPLOYEE=N0042 WARD_GUIDE_EMPLOYEE_PASSWORD=$employee_password \
  WARD_GUIDE_IT_CONFIG=$it/config WARD_GUIDE_OWNER_PASSWORD=$owner_password \
  "$WARD_GUIDE_SIGNIN"
echo "The guide's PostgreSQL steps end in a signed-in program."
