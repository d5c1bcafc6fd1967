#!/usr/bin/env bash
# What -QUALITY and -DIFFUSE cost over a whole conversion (not a test; run
# by hand).
#
# Makes the 30 s 640x480 MJPEG movie with 44.1 kHz PCM sound of run.sh, then
# times, in alternation over several runs, `zebconv -HSIZE128 -VSIZE106`
# with the default encoder, with -QUALITY and with -DIFFUSE. Prints the
# median wall and CPU (user + system) times and the ratios to the default
# run (targets: -QUALITY 1.25 or below, -DIFFUSE 2.0 or below, wall).
# TASKSET="taskset -c 2,3" pins the runs to two cores.
#
# Usage: bench/zebconv/quality_speed.sh [ZEBCONV] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
zebconv=${1:-$root/build/normal/zebconv/zebconv}
runs=${2:-7}
# shellcheck source=speed_common.sh
source "$(dirname "$0")/speed_common.sh"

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
echo "targets: -QUALITY at most x 1.25, -DIFFUSE at most x 2.00 of the default run (wall)"
