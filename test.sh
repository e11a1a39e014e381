#!/usr/bin/env bash
# Installs what is missing, builds, starts a throwaway PostgreSQL cluster and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
source scripts/pg-cluster.sh

ward_install_packages "${WARD_BUILD_PACKAGES[@]}" "${WARD_TEST_PACKAGES[@]}"

build=build-test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARD_WERROR=ON
cmake --build "$build" -j "$(nproc)"

trap ward_pg_stop EXIT
ward_pg_start

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j 2 "$@"
