#!/usr/bin/env bash
# What opening a movie costs by container (not a test; run by hand).
#
# Makes the same 30 s of 640x480 pictures at 30 frames per second with
# 44.1 kHz sound as MJPEG in AVI (PCM), H.264 with B-frames in Matroska and
# in MP4 (AAC), and HEVC with B-frames in MP4 (AAC), and (for the bytes
# only) 10 s of a 1920x1080 H.264 MP4 at 12 Mbit/s. For each it prints
#   the bytes a whole run (-FPS10 -HSIZE128 -VSIZE106) reads from the
#   movie (every read and pread64 of its descriptors, by strace), against
#   the file's size;
#   the wall time of a one-frame run (-FRAME1), the median of RUNS rounds
#   that alternate between the files, pinned to the cores $ZEB_CORES (2,3
#   unless set), against the AVI's.
#
# Usage: bench/zebconv/reads.sh [ZEBCONV] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
zebconv=${1:-$root/build/normal/zebconv/zebconv}
runs=${2:-9}
cores=${ZEB_CORES:-2,3}
[ -x "$zebconv" ] || { echo "no zebconv at $zebconv (build it first)" >&2; exit 1; }
command -v strace >/dev/null || { echo "no strace for the bytes read" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -nostdin -v error -y "$@"; }
echo "making the movies..." >&2
ff -f lavfi -i testsrc2=size=640x480:rate=30:duration=30 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=30 \
  -c:v libx264 -preset veryfast -bf 3 -pix_fmt yuv420p -c:a aac "$work/h264.mp4"
ff -i "$work/h264.mp4" -c copy "$work/h264.mkv"
ff -i "$work/h264.mp4" -c:v libx265 -preset ultrafast -x265-params log-level=error:bframes=3 -tag:v hvc1 -c:a copy "$work/hevc.mp4"
ff -i "$work/h264.mp4" -c:v mjpeg -q:v 3 -c:a pcm_s16le "$work/mjpeg.avi"
movies=(mjpeg.avi h264.mkv h264.mp4 hevc.mp4)
# A phone-like 1080p H.264 MP4 (larger pictures), for the bytes only.
ff -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=10 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 \
  -c:v libx264 -preset veryfast -b:v 12M -bf 2 -pix_fmt yuv420p -c:a aac -metadata:s:v rotate=90 "$work/phone.mp4"

reads() {  # bytes read from the movie $1 by a whole run
  strace -f -qq -e trace=openat,read,pread64 -o "$work/trace" \
    "$zebconv" "$work/$1" "$work/out.zeb" -FPS10 -HSIZE128 -VSIZE106 >/dev/null 2>&1
  awk -v name="$work/$1" '
    $2 ~ /^openat\(/ && index($0, "\"" name "\"") && $NF ~ /^[0-9]+$/ { fds[$NF] = 1; next }
    $2 ~ /^(read|pread64)\(/ {
      fd = $2; sub(/^[a-z0-9]*\(/, "", fd); sub(/,.*/, "", fd)
      if ($0 ~ /unfinished/) { pending[$1] = fd; next }
      if ((fd in fds) && $NF + 0 > 0) sum += $NF
      next
    }
    /resumed>/ && /read/ { fd = pending[$1]; if ((fd in fds) && $NF + 0 > 0) sum += $NF }
    END { printf "%d", sum }' "$work/trace"
}
echo "bytes read by a whole run, against the file's size:"
for m in "${movies[@]}" phone.mp4; do
  r=$(reads "$m")
  s=$(stat -c %s "$work/$m")
  printf '  %-10s %10d of %10d bytes  %s\n' "$m" "$r" "$s" "$(echo "scale=2; $r / $s" | bc)"
done

declare -A wall
for ((i = 0; i < runs; i++)); do
  for m in "${movies[@]}"; do
    t0=$EPOCHREALTIME
    taskset -c "$cores" "$zebconv" "$work/$m" "$work/one.zeb" -FPS10 -HSIZE128 -VSIZE106 -FRAME1 \
      >/dev/null 2>&1
    t1=$EPOCHREALTIME
    wall[$m]+=" $(echo "$t1 - $t0" | bc)"
  done
done
median() { printf '%s\n' $1 | sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
a=$(median "${wall[mjpeg.avi]}")
echo "one-frame run, wall, median of $runs alternating rounds on cores $cores (load: $(cut -d' ' -f1-3 /proc/loadavg)):"
for m in "${movies[@]}"; do
  t=$(median "${wall[$m]}")
  printf '  %-10s %.4f s  against the AVI %s\n' "$m" "$t" "$(printf '%.2f' "$(echo "$t / $a" | bc -l)")"
done
