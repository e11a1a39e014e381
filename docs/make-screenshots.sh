#!/usr/bin/env bash
# Renews the pictures of the user guide (docs/screenshots/*.png) in one command: builds the
# program, creates a demo hospital database in a scratch folder, starts the real program on a
# virtual X display and drives it with xdotool as a nurse would, photographing every window.
# Takes a few minutes besides the build: the sign-in lock-out is reached the real way, by ten wrong
# passwords with the waits the program asks for in between.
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
large_xvfb_pid=
program_pid=
second_pid=
locker_pid=
cleanup() {
  for pid in "$program_pid" "$second_pid" "$locker_pid" "$xvfb_pid" "$large_xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
  done
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data \
       XDG_STATE_HOME=$scratch/state XDG_RUNTIME_DIR=$scratch/run XDG_DOCUMENTS_DIR=$scratch/home/Documents
mkdir -p "$HOME/Documents" "$XDG_RUNTIME_DIR" "$scratch/run2"
chmod 700 "$XDG_RUNTIME_DIR" "$scratch/run2"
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
# A shown window whose title matches and that is not window $2 (the second workstation's).
other_window() {
  local w
  for _ in $(seq 300); do
    for w in $(xdotool search --onlyvisible --name "$1"); do [ "$w" != "$2" ] && { echo "$w"; return; }; done
    sleep 0.1
  done
  echo "No second window \"$1\" appeared." >&2; return 1
}
# Lets the program draw what the last keys or clicks changed.
settle() { sleep "${1:-0.6}"; }
shoot() { settle; import -window "$1" -strip "$shots/$2.png"; echo "docs/screenshots/$2.png"; }
# A window with the question or note it shows on top of it (the screen's pixels at its place).
shoot_with_question() {
  settle
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -strip "$shots/$2.png"
  echo "docs/screenshots/$2.png"
}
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

# Ten wrong passwords lock the employee code. From the third on, the program asks for a wait
# before the next try (1 s, doubled each time, at most 60 s); a try within the wait is not counted.
for try in $(seq 10); do
  keys ctrl+a BackSpace; typed "not-the-password"; keys Return
  settle 1.5 # the password check itself takes a moment
  if [ "$try" -ge 3 ] && [ "$try" -lt 10 ]; then
    wait_seconds=$((1 << (try - 3)))
    sleep $((wait_seconds < 60 ? wait_seconds : 60))
  fi
done
shoot "$signin" sign-in-locked
# IT ends the lock-out; then the nurse signs in.
"$bin/hospital-db" user unlock N0001 >/dev/null
keys ctrl+a BackSpace; typed "$password"; keys Return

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
# The grid is narrow: one column on shows the blood pressures, a mistyped one in red.
click "$main" 808 597
shoot "$main" vital-signs-history

# The diagram: a red pencil stroke on the left forearm, a note, a line across the chest.
click "$main" 764 68
diagram=$(window "Anatomical Diagram")
settle 1
click "$diagram" 110 30; click "$diagram" 61 35; click "$diagram" 216 34
xdotool mousemove --window "$diagram" 360 470 mousedown 1
for i in 1 2 3 4 5 6 7 8; do xdotool mousemove --window "$diagram" $((360 + i * 3)) $((470 + i * 8)); sleep 0.05; done
xdotool mouseup 1
click "$diagram" 37 35; click "$diagram" 400 520; typed "abrasion"; click "$diagram" 400 520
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

# The vital-signs chart (Ctrl+G) of an admission with a day of readings.
click "$main" 764 284
xdotool windowfocus --sync "$main"
keys alt+a; typed 1200780; keys Return
settle
keys ctrl+g
chart=$(window "^Vital Signs Chart")
shoot "$chart" vital-signs-chart
xdotool windowfocus --sync "$chart"; keys Escape

# A temperature outside the usual range is questioned; No goes back to the box to correct it.
xdotool windowfocus --sync "$main"
click "$main" 350 455
keys End BackSpace BackSpace BackSpace BackSpace; typed 41.6; keys Return
shoot_with_question "$main" entry-correct-question
keys Escape
keys End BackSpace BackSpace BackSpace BackSpace; typed 37.8; keys Return

# Leaving with entries not saved asks first; Cancel keeps them on the screen.
click "$main" 170 560
typed "Slept well. For X-ray of the left forearm in the morning."
keys Escape
shoot_with_question "$main" unsaved-changes
keys Escape

# Meanwhile a second workstation saves the same admission's remarks, the box typed into above: the
# one kind of change a save asks about.
# Its own runtime and state folders: to the program it is another workstation on the same
# database, with drafts of its own.
XDG_RUNTIME_DIR=$scratch/run2 XDG_STATE_HOME=$scratch/state2 "$bin/admission-record" &
second_pid=$!
second_signin=$(window "Hospital System - Sign In")
xdotool windowfocus --sync "$second_signin"
typed N0001; keys Return; typed "$password"; keys Return
second=$(other_window "Admission Record \\(History" "$main")
xdotool windowfocus --sync "$second"
keys alt+a; typed 1200780; keys Return
settle
click "$second" 170 560
keys ctrl+End; typed " Asleep at 22:00."
click "$second" 718 144
keys alt+s
settle 1
click "$second" 764 24
wait "$second_pid"
second_pid=

# This workstation saves while another one holds the database busy for a few seconds: the waiting
# window shows, then the question about the part the other workstation changed; Save Mine saves.
xdotool windowfocus --sync "$main"
click "$main" 718 144
(echo "BEGIN IMMEDIATE;"; sleep 6; echo "ROLLBACK;") | sqlite3 "$XDG_DATA_HOME/hospital-system/hospital.db" &
locker_pid=$!
settle 1
keys alt+s
settle 1 # the window counts the seconds waited
shoot_with_question "$main" database-busy
wait "$locker_pid"
locker_pid=
shoot_with_question "$main" save-conflict
keys alt+s
shoot "$main" admission-saved

# Past admissions of patients whose last name begins with "Re", listed in the log window.
click "$main" 764 284
xdotool windowfocus --sync "$main"
keys alt+a; typed "Re"
click "$main" 648 36
log=$(window "^Log$")
shoot "$log" past-admissions

# Typing in an admission, then Ctrl+L: every window is covered and the lock window asks for the
# password; the nurse's own password unlocks it.
xdotool windowfocus --sync "$main"
keys alt+a ctrl+a BackSpace; typed 1200117; keys Return
settle
click "$main" 170 560
keys ctrl+End; typed " Restless at night; family informed."
keys ctrl+l
lock_window=$(window "Admission Record - Locked")
shoot_with_question "$main" workstation-locked
xdotool windowfocus --sync "$lock_window"
typed "$password"; keys Return
settle 2 # the draft is written a second after the typing

# The program is killed before the entries were saved; the next load of the admission offers them.
kill -9 "$program_pid"; wait "$program_pid" 2>/dev/null || true
"$bin/admission-record" &
program_pid=$!
signin=$(window "Hospital System - Sign In")
xdotool windowfocus --sync "$signin"
typed N0001; keys Return; typed "$password"; keys Return
main=$(window "Admission Record \\(History")
xdotool windowfocus --sync "$main"
keys alt+a; typed 1200117; keys Return
window "^Admission Record$" >/dev/null
shoot_with_question "$main" restore-entries
keys Return

# Every window again on a small screen with large fonts (1280 x 800 at 144 dots to the inch), driven
# by the keyboard alone: the pictures of the guide's section on large fonts (*-144dpi.png).
kill "$program_pid"; wait "$program_pid" 2>/dev/null || true
program_pid=
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/large-display" >/dev/null 2>&1 &
large_xvfb_pid=$!
for _ in $(seq 100); do [ -s "$scratch/large-display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$scratch/large-display")
QT_FONT_DPI=144 "$bin/admission-record" &
program_pid=$!
signin=$(window "Hospital System - Sign In")
xdotool windowfocus --sync "$signin"
typed N0001; keys Return; typed "$password"
shoot "$signin" sign-in-144dpi
keys Return
main=$(window "Admission Record \\(History")
xdotool windowfocus --sync "$main"
keys Tab space
search=$(window "Find Admission")
typed "Reyes"
shoot "$search" patient-search-144dpi
keys Escape
# Past admissions of the patients whose last name begins with "Re" (the button at the header's
# right end, at 1.5 screen pixels to each pixel of the layout).
xdotool windowfocus --sync "$main"
keys alt+a; typed "Re"
click "$main" 972 54
log=$(window "^Log$")
shoot "$log" past-admissions-144dpi
xdotool windowunmap --sync "$log" # out of the way of the next pictures
xdotool windowfocus --sync "$main"
keys alt+a ctrl+a BackSpace; typed 1200780; keys Return
shoot "$main" admission-record-144dpi
keys ctrl+g
chart=$(window "^Vital Signs Chart")
shoot "$chart" vital-signs-chart-144dpi
xdotool windowfocus --sync "$chart"; keys Escape
xdotool windowfocus --sync "$main"; keys alt+r
preview=$(window "^Admission Record$")
settle 2
shoot "$preview" report-preview-144dpi
xdotool windowfocus --sync "$preview"; keys Escape
xdotool windowfocus --sync "$main"; keys alt+d
checklist=$(window "^Checklist")
shoot "$checklist" discharge-checklist-144dpi
xdotool windowfocus --sync "$checklist"; keys Escape
xdotool windowfocus --sync "$main"; keys alt+n
diagram=$(window "Anatomical Diagram")
settle 1
shoot "$diagram" anatomical-diagram-144dpi
xdotool windowfocus --sync "$diagram"; keys alt+x
