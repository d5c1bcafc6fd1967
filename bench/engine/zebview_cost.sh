#!/usr/bin/env bash
# What playing costs the whole zebview program: the player itself, shown on
# an X server of its own (Xvfb, no window manager), its sound on SDL's disk
# driver (paced in real time, written to /dev/null). A 10 fps movie plays at
# x1, x2 and 1024 x 848 ("Not adjust"); for each, the CPU time of all the
# program's threads (from /proc, in nanoseconds) over wall time, after a
# few seconds of start-up, as a percentage of one core and as a ratio to
# the budget of 0.5 %.
# Usage: bench/engine/zebview_cost.sh [BUILD_DIR [SECONDS]]
#   $ZEBVIEW names another zebview program to measure (an older build).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=${1:-$root/build/normal}
seconds=${2:-20}
budget=0.5
for tool in Xvfb ffmpeg; do
  command -v "$tool" >/dev/null || { echo "zebview_cost: needs $tool" >&2; exit 1; }
done
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja >/dev/null
fi
cmake --build "$dir" --target zebview zebconv -j2 >/dev/null
program=${ZEBVIEW:-$dir/zebview/app/zebview}

tmp=$(mktemp -d)
xvfb=""
player=""
cleanup() {
  [ -n "$player" ] && kill "$player" 2>/dev/null && wait "$player" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# A movie long enough to play through the whole measurement without ending.
length=$((seconds + 10))
ffmpeg -loglevel error -y -f lavfi -i "testsrc=size=320x240:rate=10" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100" -t "$length" \
  -c:v mjpeg -c:a pcm_s16le "$tmp/movie.avi"
"$dir/zebconv/zebconv" "$tmp/movie.avi" "$tmp/movie.zeb" -HSIZE128 >/dev/null 2>&1

exec 3<> "$tmp/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  display=$(head -n1 "$tmp/displayfd" 2>/dev/null || true)
  [ -n "$display" ] && break
  sleep 0.1
done
[ -n "$display" ] || { echo "zebview_cost: Xvfb did not start" >&2; exit 1; }

# CPU nanoseconds of every thread of a process.
cpu_ns() {
  local total=0 t
  for t in /proc/"$1"/task/*/schedstat; do
    read -r run _ < "$t" 2>/dev/null || continue
    total=$((total + run))
  done
  echo "$total"
}

printf '%-10s %8s %8s\n' size "% core" "/budget"
for size in "x1 128 106" "x2 256 212" "1024x848 1024 848"; do
  set -- $size
  printf '[ZEBVIEW]\nASPECT=1\nWIDTH=%s\nHEIGHT=%s\nMAXIMIZED=0\n' "$2" "$3" > "$tmp/ZEBVIEW.INI"
  DISPLAY=":$display" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
    ZEBVIEW_INI="$tmp/ZEBVIEW.INI" "$program" "$tmp/movie.zeb" >/dev/null 2>&1 &
  player=$!
  sleep 4
  cpu0=$(cpu_ns "$player")
  t0=$(date +%s%N)
  sleep "$seconds"
  cpu1=$(cpu_ns "$player")
  t1=$(date +%s%N)
  kill "$player"
  wait "$player" 2>/dev/null || true
  player=""
  awk -v c=$((cpu1 - cpu0)) -v t=$((t1 - t0)) -v b="$budget" -v s="$1" \
    'BEGIN { p = 100 * c / t; printf "%-10s %7.2f%% %8.2f\n", s, p, p / b }'
done
