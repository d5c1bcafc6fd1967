#!/usr/bin/env bash
# The cost of playing a 10 fps file in real time, drawing included (into a
# surface that shows nothing), on SDL's dummy audio driver: CPU time over
# wall time from getrusage, as a ratio to the budget of 2 % of one core.
# Usage: bench/engine/playback_cost.sh [BUILD_DIR [SECONDS]]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=${1:-$root/build/normal}
seconds=${2:-20}
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja >/dev/null
fi
cmake --build "$dir" --target playback_cost -j2 >/dev/null
SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$dir/bench/engine/playback_cost" "$seconds"
