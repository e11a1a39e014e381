#!/usr/bin/env bash
# Runs the AT-SPI walk as on a desktop: a virtual X display, a private session bus (which starts
# the accessibility bus and its registry on demand), the ward windows, then the walker.
#   run-atspi-walk.sh WINDOWS_PROGRAM WALKER_SCRIPT
set -euo pipefail
windows=$1
walker=$2
# The system's Python, which the Debian package of pyatspi is built for.
python=/usr/bin/python3
for tool in Xvfb dbus-run-session "$python"; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/packages.sh)" >&2; exit 1; }
done
"$python" -c 'import pyatspi' || { echo "FAIL: python3-pyatspi is not installed (scripts/packages.sh)" >&2; exit 1; }

scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# A free display number, chosen by the X server itself.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { echo "FAIL: Xvfb did not start" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }

mkdir -m 700 "$scratch/run"
export DISPLAY=:$(head -n 1 "$scratch/display") XDG_RUNTIME_DIR=$scratch/run HOME=$scratch
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_SCALE_FACTOR=1 LANG=C.UTF-8
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS

# Inside the private bus: the windows first, the walk once they are all shown.
timeout 300 dbus-run-session -- bash -c '
  "$1" >"$3/windows.out" 2>"$3/windows.err" &
  windows_pid=$!
  trap "kill $windows_pid 2>/dev/null" EXIT
  for _ in $(seq 600); do
    grep -q ready "$3/windows.out" 2>/dev/null && break
    kill -0 $windows_pid 2>/dev/null || { echo "FAIL: the windows program ended" >&2; cat "$3/windows.err" >&2; exit 1; }
    sleep 0.1
  done
  grep -q ready "$3/windows.out" || { echo "FAIL: the windows were not shown in time" >&2; exit 1; }
  "$4" "$2"
' _ "$windows" "$walker" "$scratch" "$python"
