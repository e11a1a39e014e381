#!/usr/bin/env bash
# Renders the program's icon at the sizes launchers ask for, from the one drawing beside it.
# Run again after the drawing changes (needs rsvg-convert, Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256 512; do
  rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio ../org.hospitalward.AdmissionRecord.svg \
    --output "$size.png"
done
