#!/usr/bin/env bash
# What -QUALITY and -DIFFUSE cost over a whole conversion (not a test; run
# by hand).
#
# Makes the 30 s 640x480 MJPEG movie with 44.1 kHz PCM sound of run.sh, then
# times, in alternation over several runs, `zebconv -HSIZE128 -VSIZE106`
# with the default encoder, with -QUALITY and with -DIFFUSE. Prints the
# median wall and CPU (user + system) times and the ratios to the default
# run (target for -QUALITY: 1.5 or below).
#
# Usage: bench/zebconv/quality_speed.sh [ZEBCONV] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
zebconv=${1:-$root/build/normal/zebconv/zebconv}
runs=${2:-7}
[ -x "$zebconv" ] || { echo "no zebconv at $zebconv (build it first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
movie=$work/movie.avi
ffmpeg -nostdin -v error -y \
  -f lavfi -i testsrc2=size=640x480:rate=30:duration=30 \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=30" \
  -ac 2 -c:v mjpeg -q:v 3 -c:a pcm_s16le "$movie"

# One run: "wall cpu" in seconds.
one() {
  local TIMEFORMAT='%R %U %S'
  { time "$zebconv" "$movie" "$work/out.zeb" -HSIZE128 -VSIZE106 "$@" >/dev/null 2>&1; } 2>&1 |
    awk '{printf "%s %.3f\n", $1, $2 + $3}'
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

names=(default -QUALITY -DIFFUSE)
declare -A wall cpu
for ((i = 0; i < runs; i++)); do
  for name in "${names[@]}"; do
    opt=(); [ "$name" = default ] || opt=("$name")
    read -r w c < <(one "${opt[@]}")
    wall[$name]+="$w "
    cpu[$name]+="$c "
  done
done
frames=$(( $(stat -c %s "$work/out.zeb") / 15360 ))
# shellcheck disable=SC2086
{ dw=$(median ${wall[default]}); dc=$(median ${cpu[default]}); }
printf '%d frames, medians of %d runs\n' "$frames" "$runs"
for name in "${names[@]}"; do
  # shellcheck disable=SC2086
  w=$(median ${wall[$name]}); c=$(median ${cpu[$name]})
  printf '%-9s wall %.3f s (x %.2f)   cpu %.3f s (x %.2f)\n' "$name" "$w" "$(echo "$w / $dw" | bc -l)" \
    "$c" "$(echo "$c / $dc" | bc -l)"
done
echo "target: -QUALITY at most x 1.50 of the default run"
