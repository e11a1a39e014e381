#!/usr/bin/env bash
# Many workstations on one PostgreSQL hospital database at once: throughput, the time of each
# action and what the server's backends wait for. Uses the cluster bench/run-benchmarks.sh
# generated (run that first), restarted with durable commits as the other figures are taken.
#
#   WARD_BENCH_PG_SCALE    which generated database, default 1
#   WARD_BENCH_CACHE, WARD_BENCH_PG_CLUSTER, WARD_BENCH_BUILD   as for bench/run-benchmarks.sh
#
# Arguments go to ward-bench-many (--workstations 1,10,50,100,200 --think 0 --seconds 60 ...); with
# none, it runs the saturating series, then 200 workstations with a 5 s pause between actions, then
# the same with one of them stalling for a second before each commit.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/pg-cluster.sh

ward_install_packages "${WARD_BUILD_PACKAGES[@]}" postgresql libpq-dev

build=${WARD_BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DWARD_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target hospital-db ward-bench-many -j "$(nproc)"
bin=$PWD/$build/bin

pg_scale=${WARD_BENCH_PG_SCALE:-1}
cache=${WARD_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ward-bench}
pg_cluster=${WARD_BENCH_PG_CLUSTER:-$cache/pg-scale-$pg_scale}
if [ -z "${WARD_BENCH_PG_CLUSTER:-}" ] && [ "$(id -u)" -eq 0 ]; then
  pg_cluster=/var/lib/ward-bench/pg-scale-$pg_scale
fi
if [ ! -f "$pg_cluster/complete" ]; then
  echo "No generated database in $pg_cluster: run bench/run-benchmarks.sh with WARD_BENCH_PG_SCALE=$pg_scale first." >&2
  exit 1
fi

umask 077
run=$(mktemp -d)
cleanup() {
  ward_pg_stop
  rm -rf "$run"
}
trap cleanup EXIT

ward_pg_start "$pg_cluster" >/dev/null
mkdir -p "$run/config/hospital-system"
printf '[database]\nbackend=postgresql\nhost=%s\nport=%s\nname=hospital_bench\nuser=%s\n' \
  "$WARD_TEST_PG_HOST" "$WARD_TEST_PG_PORT" "$WARD_TEST_PG_USER" >"$run/config/hospital-system/hospital.ini"
printf '%s\n' "$WARD_TEST_PG_PASSWORD" >"$run/pg-password"
HOSPITAL_DB_PASSWORD=$WARD_TEST_PG_PASSWORD XDG_CONFIG_HOME=$run/config XDG_DATA_HOME=$run "$bin/hospital-db" init >/dev/null
# 200 workstations, the sampler and the server's reserved connections.
ward_pg_restart_durable 250

export WARD_BENCH_PG_HOST=$WARD_TEST_PG_HOST WARD_BENCH_PG_PORT=$WARD_TEST_PG_PORT
export WARD_BENCH_PG_USER=$WARD_TEST_PG_USER WARD_BENCH_PG_DATABASE=hospital_bench
export WARD_BENCH_PG_PASSWORD_FILE=$run/pg-password

results=$cache/many-workstations-$(date -u +%Y%m%dT%H%M%SZ).md
mkdir -p "$cache"
echo "PostgreSQL scale $pg_scale; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg); $(git rev-parse --short HEAD)"
if [ $# -gt 0 ]; then
  "$bin/ward-bench-many" --table "$results" "$@"
else
  "$bin/ward-bench-many" --table "$results" --workstations 1,10,50,100,200 --think 0 --seconds 60
  "$bin/ward-bench-many" --table "$results" --workstations 200 --think 5 --seconds 180
  "$bin/ward-bench-many" --table "$results" --workstations 200 --think 5 --stall 1 --seconds 60
fi
echo "The table is also in $results"
