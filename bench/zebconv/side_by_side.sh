#!/usr/bin/env bash
# The README's picture of the encoders: source | default | -QUALITY |
# -DIFFUSE, side by side (not a test; run by hand).
#
# Writes the picture set of pictures.cpp, makes a sample movie of it (MJPEG,
# one picture a frame), and lets zebconv_quality put the scaled picture and
# the three encoders' decoded pictures side by side for a landscape, a hue
# gradient and a sunset, each panel doubled.
#
# Usage: bench/zebconv/side_by_side.sh [BUILD_DIR] [OUT.png]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/normal}
out=${2:-$root/docs/zebconv-quality.png}
tool=$build/bench/zebconv/zebconv_quality
[ -x "$tool" ] || { echo "no zebconv_quality in $build (build it first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" pictures "$work"
ffmpeg -nostdin -v error -y -framerate 10 -pattern_type glob -i "$work/*.ppm" \
  -c:v mjpeg -q:v 2 -pix_fmt yuvj444p "$work/sample.avi"
# Frames 4, 2 and 6: landscape, hue gradient, sunset.
"$tool" compare "$work/sheet.ppm" "$work/sample.avi" 4 2 6 -HSIZE128 -VSIZE106
ffmpeg -nostdin -v error -y -i "$work/sheet.ppm" "$out"
echo "wrote $out"
