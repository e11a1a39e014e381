#!/usr/bin/env bash
# Measures the program's interactive operations at hospital scale and prints the table of figures.
#
# Installs what is missing, builds the program and the benchmarks (Release), generates the SQLite
# hospital database and a PostgreSQL cluster holding the same once (both cached outside the
# checkout; the cluster listens on loopback only while the benchmarks run), then runs every
# benchmark under a virtual X display.
#
#   WARD_BENCH_SCALE     size of the SQLite database, default 1 (300,000 patients, 1,000,000
#                        admissions, 10,000,000 vital signs, 2,000 diagram pictures)
#   WARD_BENCH_PG_SCALE  size of the PostgreSQL database, default WARD_BENCH_SCALE
#                        (0 leaves PostgreSQL out)
#   WARD_BENCH_CACHE     where generated databases and results are kept, default ~/.cache/ward-bench
#   WARD_BENCH_BUILD     build folder, default build-bench
#   WARD_BENCH_PG_CLUSTER  the PostgreSQL cluster's folder, default pg-scale-S in the cache, or in
#                        /var/lib/ward-bench when run as root
#   WARD_BENCH_SEARCH_PREFIXES  1: also every last-name prefix through the patient search
#                        (ward-bench-search); only: that alone
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/packages.sh
source scripts/pg-cluster.sh

ward_install_packages "${WARD_BUILD_PACKAGES[@]}" postgresql xvfb xauth \
  libbenchmark-dev libsqlite3-dev libpq-dev libxcb1-dev libxcb-damage0-dev libxcb-xtest0-dev xdotool

build=${WARD_BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DWARD_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target hospital-db admission-record ward-bench ward-bench-window ward-bench-plain-windows ward-bench-search -j "$(nproc)"
bin=$root/$build/bin

scale=${WARD_BENCH_SCALE:-1}
pg_scale=${WARD_BENCH_PG_SCALE:-$scale}
cache=${WARD_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ward-bench}
sqlite_home=$cache/sqlite-scale-$scale
umask 077

# Runs the admin tool on the database whose settings live under $1.
hospital_db() {
  local home=$1
  shift
  XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home "$bin/hospital-db" "$@"
}

if [ ! -f "$sqlite_home/complete" ]; then
  echo "Generating the SQLite hospital database at scale $scale in $sqlite_home"
  rm -rf "$sqlite_home"
  mkdir -p "$sqlite_home/config/hospital-system"
  printf '[database]\nbackend=sqlite\ndataFolder=%s\n' "$sqlite_home/data" >"$sqlite_home/config/hospital-system/hospital.ini"
  hospital_db "$sqlite_home" generate --scale "$scale"
  # A throwaway account of this synthetic database, for signing in during the session figures.
  head -c 24 /dev/urandom | base64 | tr -d '/+=' >"$sqlite_home/password"
  hospital_db "$sqlite_home" user add BENCH "Bench Nurse" --password-stdin <"$sqlite_home/password" >/dev/null
  touch "$sqlite_home/complete"
fi
# Adds what a newer schema has (indexes) to the cached database; its rows stay as they are.
hospital_db "$sqlite_home" init >/dev/null

run=$(mktemp -d)
export XDG_RUNTIME_DIR=$run/runtime
mkdir -p "$XDG_RUNTIME_DIR"
cleanup() {
  ward_pg_stop
  rm -rf "$run"
}
trap cleanup EXIT

export WARD_BENCH_SQLITE_FOLDER=$sqlite_home/data
export WARD_BENCH_PROGRAM=$bin/admission-record WARD_BENCH_WINDOW=$bin/ward-bench-window
export WARD_BENCH_PLAIN_WINDOWS=$bin/ward-bench-plain-windows
export WARD_BENCH_CONFIG_HOME=$sqlite_home/config WARD_BENCH_DATA_HOME=$sqlite_home
export WARD_BENCH_EMPLOYEE=BENCH WARD_BENCH_PASSWORD_FILE=$sqlite_home/password

if [ "$pg_scale" != 0 ]; then
  # The cluster and its generated database are kept like the SQLite files: in the cache, or where
  # the server's own account can reach it when the cluster runs as that account.
  pg_cluster=${WARD_BENCH_PG_CLUSTER:-$cache/pg-scale-$pg_scale}
  if [ -z "${WARD_BENCH_PG_CLUSTER:-}" ] && [ "$(id -u)" -eq 0 ]; then
    install -d -m 0755 /var/lib/ward-bench
    pg_cluster=/var/lib/ward-bench/pg-scale-$pg_scale
  fi
  [ -f "$pg_cluster/complete" ] || rm -rf "$pg_cluster" # a generation cut short starts again
  ward_pg_start "$pg_cluster" >/dev/null
  pg_home=$run/pg
  mkdir -p "$pg_home/config/hospital-system"
  printf '[database]\nbackend=postgresql\nhost=%s\nport=%s\nname=hospital_bench\nuser=%s\n' \
    "$WARD_TEST_PG_HOST" "$WARD_TEST_PG_PORT" "$WARD_TEST_PG_USER" >"$pg_home/config/hospital-system/hospital.ini"
  printf '%s\n' "$WARD_TEST_PG_PASSWORD" >"$run/pg-password"
  if [ ! -f "$pg_cluster/complete" ]; then
    echo "Generating the PostgreSQL hospital database at scale $pg_scale"
    HOSPITAL_DB_PASSWORD=$WARD_TEST_PG_PASSWORD hospital_db "$pg_home" generate --scale "$pg_scale"
    touch "$pg_cluster/complete"
  fi
  HOSPITAL_DB_PASSWORD=$WARD_TEST_PG_PASSWORD hospital_db "$pg_home" init >/dev/null
  # The test cluster starts without fsync; the figures are taken with durable commits.
  ward_pg_restart_durable
  export WARD_BENCH_PG_HOST=$WARD_TEST_PG_HOST WARD_BENCH_PG_PORT=$WARD_TEST_PG_PORT
  export WARD_BENCH_PG_USER=$WARD_TEST_PG_USER WARD_BENCH_PG_DATABASE=hospital_bench
  export WARD_BENCH_PG_PASSWORD_FILE=$run/pg-password
fi

results=$cache/results-$(date -u +%Y%m%dT%H%M%SZ).md
export WARD_BENCH_TABLE=$results
echo "SQLite scale $scale, PostgreSQL scale $pg_scale; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "${WARD_BENCH_SEARCH_PREFIXES:-}" != only ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$bin/ward-bench" "$@"
  echo "The table is also in $results"
fi
# Every last-name prefix through the patient search, each checked against one plain statement over
# every admission (minutes on the larger scales).
if [ -n "${WARD_BENCH_SEARCH_PREFIXES:-}" ]; then
  "$bin/ward-bench-search"
fi
