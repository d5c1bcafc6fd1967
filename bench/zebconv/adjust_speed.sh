#!/usr/bin/env bash
# What the picture adjustments (-BRIGHT, -CONTRAST, -SATURATION, -GAMMA)
# cost over a whole conversion (not a test; run by hand).
#
# Makes the 30 s 640x480 MJPEG movie with 44.1 kHz PCM sound of run.sh, then
# times, in alternation over several runs, `zebconv -HSIZE128 -VSIZE106`
# without adjustments and with all four, on the default encoder and on
# -MONO. Prints the median wall and CPU (user + system) times and the
# ratios to the run without adjustments (target: 1.05 or below). CPU is
# the figure to compare on a loaded machine; TASKSET="taskset -c 2,3" pins
# the runs to two cores.
#
# Usage: bench/zebconv/adjust_speed.sh [ZEBCONV] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
zebconv=${1:-$root/build/normal/zebconv/zebconv}
runs=${2:-7}
# shellcheck source=speed_common.sh
source "$(dirname "$0")/speed_common.sh"

adjust=(-BRIGHT10 -CONTRAST20 -SATURATION30 -GAMMA1.2)
declare -A wall cpu
for ((i = 0; i < runs; i++)); do
  for enc in colour mono; do
    mono=(); [ "$enc" = mono ] && mono=(-MONO)
    read -r w c < <(one "${mono[@]}")
    wall[$enc]+="$w "; cpu[$enc]+="$c "
    read -r w c < <(one "${mono[@]}" "${adjust[@]}")
    wall[$enc.adj]+="$w "; cpu[$enc.adj]+="$c "
  done
done
frames=$(( $(stat -c %s "$work/out.zeb") / 15360 ))
printf '%d frames, medians of %d runs, adjustments: %s\n' "$frames" "$runs" "${adjust[*]}"
for enc in colour mono; do
  # shellcheck disable=SC2086
  { w0=$(median ${wall[$enc]}); c0=$(median ${cpu[$enc]}); w1=$(median ${wall[$enc.adj]}); c1=$(median ${cpu[$enc.adj]}); }
  printf '%-7s plain wall %.3f s cpu %.3f s   adjusted wall %.3f s (x %.3f)  cpu %.3f s (x %.3f)\n' \
    "$enc" "$w0" "$c0" "$w1" "$(echo "$w1 / $w0" | bc -l)" "$c1" "$(echo "$c1 / $c0" | bc -l)"
done
echo "target: adjusted at most x 1.05 of the plain run"
