#!/usr/bin/env bash
# The quality table of the least-error encoders against the default one
# (not a test; run by hand): PSNR and luma SSIM on the picture set of
# pictures.cpp. Build zebconv_quality first.
#
# Usage: bench/zebconv/quality.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/normal}
tool=$build/bench/zebconv/zebconv_quality
[ -x "$tool" ] || { echo "no zebconv_quality in $build (build it first)" >&2; exit 1; }
exec "$tool" table
