#!/usr/bin/env bash
# Renews the pictures of the user guide (docs/screenshots/*.png) in one command: builds the
# program, creates a demo hospital database in a scratch folder, starts the real program on a
# virtual X display and drives it with xdotool as a nurse would, photographing every window.
#
#   docs/make-screenshots.sh [BUILD_DIR]     (default build-release, built like run.sh builds it)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ward_install_packages "${WARD_BUILD_PACKAGES[@]}" "${WARD_DOCS_PACKAGES[@]}"

build=${1:-build-release}
if [ ! -x "$build/bin/admission-record" ] || [ "$build" = build-release ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)"
fi
bin=$(cd "$build/bin" && pwd)
shots=$(pwd)/docs/screenshots
mkdir -p "$shots"

scratch=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data \
       XDG_STATE_HOME=$scratch/state XDG_RUNTIME_DIR=$scratch/run XDG_DOCUMENTS_DIR=$scratch/home/Documents
mkdir -p "$HOME/Documents" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export LANG=C.UTF-8 QT_SCALE_FACTOR=1

password=$("$bin/hospital-db" init --demo | sed -n 's/.*employee code N0001 and password \(.*\)$/\1/p')
[ -n "$password" ] || { echo "The demo database gave no password." >&2; exit 1; }

# A free display number, chosen by the X server itself.
Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$scratch/display")

# The newest window whose title matches, once it is mapped.
window() { timeout 30 xdotool search --sync --onlyvisible --name "$1" | tail -n 1; }
# Lets the program draw what the last keys or clicks changed.
settle() { sleep "${1:-0.6}"; }
shoot() { settle; import -window "$1" "$shots/$2.png"; echo "docs/screenshots/$2.png"; }
keys() { xdotool key --clearmodifiers --delay 80 "$@"; }
typed() { xdotool type --delay 20 -- "$1"; }
# A click at pixel (x, y) of a window (positions follow the windows' fixed layouts).
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; settle 0.4; }
drag() {
  xdotool mousemove --window "$1" "$2" "$3" mousedown 1
  xdotool mousemove --window "$1" "$4" "$5"; settle 0.2
  xdotool mousemove --window "$1" "$6" "$7" mouseup 1
}

"$bin/admission-record" &
program_pid=$!

signin=$(window "Hospital System - Sign In")
xdotool windowfocus --sync "$signin"
typed N0001; keys Return; typed "$password"
shoot "$signin" sign-in
keys Return

main=$(window "Admission Record \\(History")
xdotool windowfocus --sync "$main"
shoot "$main" admission-empty

# The search button with an empty admission number opens the patient search.
keys Tab space
search=$(window "Find Admission")
typed "Reyes"
shoot "$search" patient-search
keys Escape

# An admission loaded by its number: a patient with four admissions, still on the ward.
xdotool windowfocus --sync "$main"
keys alt+a; typed 1200117; keys Return
shoot "$main" admission-record
click "$main" 182 117
shoot "$main" physical-examination
click "$main" 306 117
shoot "$main" course-in-the-ward
click "$main" 60 117

# The vital-signs history fills the grid and prints it; the note says where the PDF went.
click "$main" 638 467
notice=$(window "^Admission Record$")
settle
xdotool windowfocus --sync "$notice"; keys Return
shoot "$main" vital-signs-history

# The diagram: a red pencil stroke on the left forearm, a note, a line across the chest.
click "$main" 764 68
diagram=$(window "Anatomical Diagram")
settle 1
click "$diagram" 110 30; click "$diagram" 61 35; click "$diagram" 216 34
xdotool mousemove --window "$diagram" 360 470 mousedown 1
for i in 1 2 3 4 5 6 7 8; do xdotool mousemove --window "$diagram" $((360 + i * 3)) $((470 + i * 8)); sleep 0.05; done
xdotool mouseup 1
click "$diagram" 37 35; click "$diagram" 400 520; typed "abrasion"; click "$diagram" 37 35
click "$diagram" 85 35; drag "$diagram" 230 320 270 330 300 340
shoot "$diagram" anatomical-diagram
click "$diagram" 635 21; settle 1
click "$diagram" 928 32

# The admission record's preview, then the discharge checklist.
click "$main" 764 180
preview=$(window "^Admission Record$")
settle 2
shoot "$preview" report-preview
xdotool windowfocus --sync "$preview"; keys Escape
click "$main" 764 228
checklist=$(window "^Checklist")
shoot "$checklist" discharge-checklist
xdotool windowfocus --sync "$checklist"; keys Escape

# Past admissions of patients whose last name begins with "Re", listed in the log window.
click "$main" 764 284
xdotool windowfocus --sync "$main"
keys alt+a; typed "Re"
click "$main" 648 36
log=$(window "^Log$")
shoot "$log" past-admissions
