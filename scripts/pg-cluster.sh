# Shared by test.sh and the benchmarks: a PostgreSQL cluster on loopback only, in a temporary
# folder that ward_pg_stop removes, or kept in the folder given to ward_pg_start (the benchmarks
# keep their generated hospital database there between runs).
# shellcheck shell=bash

ward_pg_start() {
  local keep=${1:-}
  local bindir
  bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  [ -n "$bindir" ] || { echo "PostgreSQL server binaries not found" >&2; return 1; }

  if [ -n "$keep" ]; then
    mkdir -p "$keep"
    WARD_PG_DIR=$(cd "$keep" && pwd)
    WARD_PG_KEEP=1
  else
    WARD_PG_DIR=$(mktemp -d /tmp/ward-pg.XXXXXX)
    WARD_PG_KEEP=
  fi
  local run=()
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres:postgres "$WARD_PG_DIR"
    run=(runuser -u postgres --)
  fi
  local password
  if [ -n "$WARD_PG_KEEP" ] && [ -f "$WARD_PG_DIR/data/PG_VERSION" ] && [ -f "$WARD_PG_DIR/password" ]; then
    password=$(cat "$WARD_PG_DIR/password")
  else
    rm -rf "$WARD_PG_DIR/data"
    password="test-$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
    printf '%s\n' "$password" > "$WARD_PG_DIR/.pw"
    [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$WARD_PG_DIR/.pw"
    "${run[@]}" "$bindir/initdb" -D "$WARD_PG_DIR/data" -U ward --auth-local=trust --auth-host=scram-sha-256 \
        --pwfile="$WARD_PG_DIR/.pw" -E UTF8 --locale=C.UTF-8 >"$WARD_PG_DIR/initdb.log" 2>&1 \
      || { cat "$WARD_PG_DIR/initdb.log" >&2; return 1; }
    rm -f "$WARD_PG_DIR/.pw"
    # A kept cluster needs its password at the next start; the folder is readable by its owner only.
    if [ -n "$WARD_PG_KEEP" ]; then
      (umask 077 && printf '%s\n' "$password" > "$WARD_PG_DIR/password")
    fi
  fi

  local port attempt
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$((20000 + RANDOM % 20000))
    if "${run[@]}" "$bindir/pg_ctl" -D "$WARD_PG_DIR/data" -l "$WARD_PG_DIR/server.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -p $port -k $WARD_PG_DIR -c fsync=off -c max_connections=200" start >/dev/null; then
      export WARD_TEST_PG_HOST=127.0.0.1 WARD_TEST_PG_PORT=$port WARD_TEST_PG_USER=ward
      export WARD_TEST_PG_PASSWORD=$password
      WARD_PG_BINDIR=$bindir
      echo "PostgreSQL test cluster on 127.0.0.1:$port"
      return 0
    fi
  done
  cat "$WARD_PG_DIR/server.log" >&2
  return 1
}

# Restarts the running cluster with durable commits (fsync on), as a hospital's server runs, and
# room for $1 connections (default 200).
ward_pg_restart_durable() {
  local run=()
  [ "$(id -u)" -eq 0 ] && run=(runuser -u postgres --)
  "${run[@]}" "$WARD_PG_BINDIR/pg_ctl" -D "$WARD_PG_DIR/data" -l "$WARD_PG_DIR/server.log" -w -m fast restart \
    -o "-c listen_addresses=127.0.0.1 -p $WARD_TEST_PG_PORT -k $WARD_PG_DIR -c max_connections=${1:-200}" >/dev/null
}

ward_pg_stop() {
  [ -n "${WARD_PG_DIR:-}" ] || return 0
  local run=()
  [ "$(id -u)" -eq 0 ] && run=(runuser -u postgres --)
  if [ -n "${WARD_PG_KEEP:-}" ]; then
    "${run[@]}" "$WARD_PG_BINDIR/pg_ctl" -D "$WARD_PG_DIR/data" -m fast stop >/dev/null 2>&1 || true
    return 0
  fi
  "${run[@]}" "$WARD_PG_BINDIR/pg_ctl" -D "$WARD_PG_DIR/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$WARD_PG_DIR"
}
