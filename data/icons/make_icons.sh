#!/usr/bin/env bash
# Renders the hicolor PNG icons from the SVGs with rsvg-convert (Debian
# package librsvg2-bin). The PNGs are kept in the repository; run this only
# after changing an SVG.
set -euo pipefail
cd "$(dirname "$0")"
for svg in *.svg; do
  name=${svg%.svg}
  for size in 16 24 32 48 64 128 256; do
    mkdir -p "${size}x${size}"
    rsvg-convert -w "$size" -h "$size" -o "${size}x${size}/$name.png" "$svg"
  done
done
