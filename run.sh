#!/usr/bin/env bash
# Installs what is missing, builds, creates the demo database on first use and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: the program opens a window. Run it in a graphical session, or on a virtual" >&2
  echo "display with: xvfb-run ./run.sh" >&2
  exit 1
fi

ward_install_packages "${WARD_BUILD_PACKAGES[@]}"

build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$build" -j "$(nproc)"

if ! "$build/bin/hospital-db" exists >/dev/null 2>&1; then
  echo "Creating the demo hospital database (synthetic patients only)..."
  "$build/bin/hospital-db" init --demo
else
  # A database made by an earlier checkout is brought to this one's schema (nothing to do when it is).
  "$build/bin/hospital-db" init >/dev/null
fi

exec "$build/bin/admission-record"
