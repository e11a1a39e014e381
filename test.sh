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

# The FHIR export is checked by a validator from the npm registry, installed beside the build.
# Debian's nodejs comes without npm; other builds of nodejs carry their own.
command -v npm >/dev/null || ward_install_packages npm
mkdir -p "$build/fhir-validator"
cp tests/fhir/validator/package.json tests/fhir/validator/validate.js "$build/fhir-validator/"
(cd "$build/fhir-validator" && npm install --no-audit --no-fund --loglevel=error)

trap ward_pg_stop EXIT
ward_pg_start

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j 2 "$@"
