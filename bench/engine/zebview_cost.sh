#!/usr/bin/env bash
# What playing costs the whole zebview program: the player itself, shown on
# an X server of its own (Xvfb, no window manager), its sound on SDL's disk
# driver (paced in real time, written to /dev/null). A 10 fps movie plays at
# x1, x2 and 1024 x 848 ("Not adjust"). After a few seconds of start-up the
# CPU time of all the program's threads (from /proc, in nanoseconds) is read
# over REPEATS windows of SECONDS each, in the same run; the median window
# is the figure, as a percentage of one core and as a ratio to the budget
# of 0.5 %, with the lowest and highest window, the share of each thread
# and the wake-ups (voluntary context switches) a second. A window in which a
# thread started or ended is not counted (its time would be lost or come
# from outside the window). The load average is printed: on a VM the cost
# of a wake-up depends on what else runs.
#
# Beside each size, in the same run, the peer is measured the same way:
# playback_floor, a bare Qt window of the same picture size that shows a new
# picture and a new line of text ten times a second, with an SDL sound
# device (disk driver, 512-sample buffers) playing beside it, and nothing
# of the player in it. The ratio of the player to it says how far the
# player is above what Qt and SDL alone cost on this machine.
# Usage: bench/engine/zebview_cost.sh [BUILD_DIR [SECONDS [REPEATS]]]
#   $ZEBVIEW names another zebview program to measure (an older build).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=${1:-$root/build/normal}
seconds=${2:-6}
repeats=${3:-5}
budget=0.5
for tool in Xvfb ffmpeg; do
  command -v "$tool" >/dev/null || { echo "zebview_cost: needs $tool" >&2; exit 1; }
done
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja >/dev/null
fi
cmake --build "$dir" --target zebview zebconv playback_floor -j2 >/dev/null
floor=$dir/bench/engine/playback_floor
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
length=$((seconds * repeats + 20))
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

# One line per thread: id, name, CPU nanoseconds, context switches.
threads() {
  local t run sw name
  for t in /proc/"$1"/task/*; do
    read -r run _ _ < "$t/schedstat" 2>/dev/null || continue
    sw=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status" 2>/dev/null) || continue
    name=$(tr ' ' _ < "$t/comm" 2>/dev/null) || continue
    [ "${t##*/}" = "$1" ] && name=main
    echo "${t##*/} $name $run $sw"
  done
}

# measure NAME PID: the median window of the program PID, as one line.
measure() {
  local name=$1 pid=$2
  sleep 4
  : > "$tmp/windows"
  threads "$pid" > "$tmp/before"
  t0=$(date +%s%N)
  for ((r = 0; r < repeats; ++r)); do
    sleep "$seconds"
    threads "$pid" > "$tmp/after"
    t1=$(date +%s%N)
    # Per window: the wall time, then each thread's CPU time and switches.
    awk -v t=$((t1 - t0)) 'NR == FNR { cpu[$1] = $3; sw[$1] = $4; name[$1] = $2; n++; next }
      { if (!($1 in cpu)) bad = 1; else { dc[$2] += $3 - cpu[$1]; ds += $4 - sw[$1]; m++ } }
      END { if (bad || m != n) exit
            printf "%d %d", t, ds; for (k in dc) printf " %s=%d", k, dc[k]; printf "\n" }' \
      "$tmp/before" "$tmp/after" >> "$tmp/windows"
    mv "$tmp/after" "$tmp/before"
    t0=$t1
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v b="$budget" -v s="$name" '
    function median(a, n,   i, j, x) {
      for (i = 2; i <= n; ++i) { x = a[i]; for (j = i - 1; j > 0 && a[j] > x; --j) a[j + 1] = a[j]; a[j + 1] = x }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { ++n; total = 0
      for (i = 3; i <= NF; ++i) { split($i, kv, "="); x = 100 * kv[2] / $1; total += x; by[kv[1], n] = x; names[kv[1]] = 1 }
      p[n] = total; w[n] = 1e9 * $2 / $1 }
    END {
      if (n == 0) { printf "%-16s no window without a thread starting or ending\n", s; exit }
      lo = hi = p[1]; for (i = 2; i <= n; ++i) { if (p[i] < lo) lo = p[i]; if (p[i] > hi) hi = p[i] }
      med = median(p, n)
      printf "%-16s %7.2f%% %8.2f %6.2f-%.2f %% %8.0f ", s, med, med / b, lo, hi, median(w, n)
      for (k in names) { for (i = 1; i <= n; ++i) v[i] = by[k, i] + 0; printf " %s %.2f", k, median(v, n) }
      printf "  (%d windows)\n", n
    }' "$tmp/windows" | tee -a "$tmp/lines"
}

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-16s %8s %8s %15s %8s  %s\n' size "% core" "/budget" "lowest-highest" "wakes/s" "median % core by thread"
: > "$tmp/lines"
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
for size in "x1 128 106" "x2 256 212" "1024x848 1024 848"; do
  set -- $size
  printf '[ZEBVIEW]\nASPECT=1\nWIDTH=%s\nHEIGHT=%s\nMAXIMIZED=0\n' "$2" "$3" > "$tmp/ZEBVIEW.INI"
  ZEBVIEW_INI="$tmp/ZEBVIEW.INI" "$program" "$tmp/movie.zeb" >/dev/null 2>&1 &
  player=$!
  measure "$1" "$player"
  player=""
  "$floor" "$2" "$3" >/dev/null 2>&1 &
  player=$!
  measure "$1 floor" "$player"
  player=""
  # The player against its floor, median against median.
  awk -v s="$1" '$1 == s && NF > 2 && $2 != "floor" { a = $2 } $1 == s && $2 == "floor" { f = $3 }
    END { if (a + 0 > 0 && f + 0 > 0) printf "%-16s player / floor %.2f\n", s, a / f }' "$tmp/lines"
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
