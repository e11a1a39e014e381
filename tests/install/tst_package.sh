#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root and checks what a hospital's machine
# would get: the dependencies, the installed programs answering from there, the report files
# beside the program, and the desktop entry, metadata and manual pages passing their validators;
# then what Debian asks of a package: lintian without errors or warnings, hardened binaries and
# their debugging symbols in a package of their own.
set -euo pipefail
build=$1 version=$2 cpack=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# gzip keeps the test quick; the released package uses cpack's default compression.
if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$scratch/out" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip \
     >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"; fail "cpack"
fi
deb=$(echo "$scratch"/out/admission-record_"$version"_*.deb)
[ -f "$deb" ] || fail "no package in $(ls "$scratch/out")"

depends=$(dpkg-deb -f "$deb" Depends)
for pkg in libc6 libqt6widgets6 libqt6sql6 libsodium23 libpq5 libqt6sql6-sqlite qt6-qpa-plugins \
           libqt6svg6 fonts-liberation; do
  grep -Eq "(^|, )$pkg( |,|$)" <<<"$depends" || fail "Depends lacks $pkg: $depends"
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/config XDG_DATA_HOME=$scratch/home/data \
       XDG_STATE_HOME=$scratch/home/state
unset DISPLAY WAYLAND_DISPLAY

out=$("$root/usr/bin/admission-record" --version) || fail "admission-record --version exited $?"
[ "$out" = "admission-record $version" ] || fail "admission-record --version said: $out"
out=$("$root/usr/bin/admission-record" --help) || fail "admission-record --help exited $?"
grep -q -- "--version" <<<"$out" || fail "admission-record --help said: $out"

out=$("$root/usr/bin/hospital-db" --help) || fail "hospital-db --help exited $?"
for expected in "hospital-db init" "hospital-db user add" "hospital-db where" "--version" "Exit status"; do
  grep -qF -- "$expected" <<<"$out" || fail "hospital-db --help lacks '$expected': $out"
done
out=$("$root/usr/bin/hospital-db" --version) || fail "hospital-db --version exited $?"
[ "$out" = "hospital-db $version" ] || fail "hospital-db --version said: $out"
out=$("$root/usr/bin/hospital-db" where) || fail "hospital-db where exited $?"
grep -qF "$XDG_STATE_HOME/admission-record/errors.log" <<<"$out" || fail "hospital-db where said: $out"
status=0; "$root/usr/bin/hospital-db" --no-such-option 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "an unknown option ended with $status, not 2"

# The report runner looks in the program's own folder; the link in bin leads there.
program=$(readlink -f "$root/usr/bin/admission-record")
[ "$program" = "$root/usr/lib/admission-record/admission-record" ] || fail "bin/admission-record leads to $program"
for report in "NewClaimForm3_Front.rpt" "Discharge Summary.rpt"; do
  [ -f "$(dirname "$program")/$report" ] || fail "$report is not beside the program"
done

app=org.hospitalward.AdmissionRecord
desktop-file-validate "$root/usr/share/applications/$app.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app.metainfo.xml" || fail "metainfo"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$app.svg" ] || fail "no icon"
for page in man1/admission-record.1.gz man8/hospital-db.8.gz; do
  file=$root/usr/share/man/$page
  [ -f "$file" ] || fail "no manual page $page"
  zgrep -q "$version" "$file" || fail "$page does not carry the version"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
[ -f "$root/usr/share/doc/admission-record/user-guide.md" ] || fail "no user guide"
[ -f "$root/usr/share/doc/admission-record/screenshots/sign-in.png" ] || fail "the user guide has no pictures"

# Launchers find the icon at every size and match the program's windows (class admission-record).
for size in 16 22 24 32 48 64 128 256 512; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/$app.png
  file "$icon" | grep -q "PNG image data, $size x $size" || fail "no $size px icon: $(file "$icon")"
done
grep -qx "StartupWMClass=admission-record" "$root/usr/share/applications/$app.desktop" || fail "no StartupWMClass"
categories=$(sed -n 's/^Categories=//p' "$root/usr/share/applications/$app.desktop" | tr ';' '\n' | sed '/^$/d' | sort)
metadata=$(sed -n 's:.*<category>\(.*\)</category>.*:\1:p' "$root/usr/share/metainfo/$app.metainfo.xml" | sort)
[ "$categories" = "$metadata" ] || fail "the desktop entry's categories ($categories) differ from the metadata's ($metadata)"

lintian_report=$(lintian --fail-on error,warning "$deb" 2>&1) \
  || fail "lintian: $lintian_report"
# Control-flow protection is not among this Debian release's build flags. The window program calls
# no C library function whose buffer size the compiler knows, so hardening-check finds no
# protected call to count there (its known blind spot); that FORTIFY was on for every source
# file is checked in the compile commands instead.
hardening=$(hardening-check --nocfprotection "$root/usr/bin/hospital-db" 2>&1) || fail "hardening-check: $hardening"
hardening=$(hardening-check --nocfprotection --nofortify "$root/usr/lib/admission-record/admission-record" 2>&1) \
  || fail "hardening-check: $hardening"
unfortified=$(python3 -c '
import json, sys
commands = json.load(open(sys.argv[1]))
print(sum(1 for c in commands if "/src/" in c["file"] and "-D_FORTIFY_SOURCE=2" not in c["command"]))' \
  "$build/compile_commands.json")
[ "$unfortified" = 0 ] || fail "$unfortified source files compiled without FORTIFY"

dbgsym=$(echo "$scratch"/out/admission-record-dbgsym_"$version"_*.ddeb)
[ -f "$dbgsym" ] || fail "no debugging symbols package in $(ls "$scratch/out")"
symbols=$(dpkg-deb -c "$dbgsym")
for program in usr/lib/admission-record/admission-record usr/bin/hospital-db; do
  build_id=$(readelf -n "$root/$program" | sed -n 's/.*Build ID: //p')
  [ -n "$build_id" ] || fail "$program has no build id"
  grep -q "usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug" <<<"$symbols" \
    || fail "the symbols of $program are not in $(basename "$dbgsym")"
  file "$root/$program" | grep -q ", stripped" || fail "$program is not stripped"
done

echo "package checked: $(basename "$deb")"
