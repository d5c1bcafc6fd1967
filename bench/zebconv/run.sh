#!/usr/bin/env bash
# zebconv against ffmpeg doing the same job (not a test; run by hand).
#
# Makes a 30 s 640x480 MJPEG movie with 44.1 kHz PCM sound, then times, in
# alternation over several runs:
#   zebconv at 10 frames per second, pictures scaled to 128x106;
#   ffmpeg scaling the pictures to 128x106 by area averaging at 10 frames
#   per second to raw BGR24 and the sound to 15750 Hz 8-bit mono;
#   zebconv without size options (a centre cut of the unscaled picture).
# Prints the medians and two ratios: zebconv / ffmpeg (target 0.4 or
# below) and unscaled / scaled zebconv (target 1.1 or below).
#
# Usage: bench/zebconv/run.sh [ZEBCONV] [RUNS]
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

now() { date +%s.%N; }
run_zebconv() {
  "$zebconv" "$movie" "$work/out.zeb" -FPS10 -HSIZE128 -VSIZE106 >/dev/null 2>&1
}
run_unscaled() {
  "$zebconv" "$movie" "$work/cut.zeb" -FPS10 >/dev/null 2>&1
}
run_ffmpeg() {
  ffmpeg -nostdin -v error -y -i "$movie" \
    -map 0:v -vf scale=128:106:flags=area -r 10 -f rawvideo -pix_fmt bgr24 "$work/video.raw" \
    -map 0:a -ar 15750 -ac 1 -f u8 "$work/sound.raw"
}

zeb_times=()
ff_times=()
cut_times=()
for ((i = 0; i < runs; i++)); do
  t0=$(now); run_zebconv; t1=$(now); run_ffmpeg; t2=$(now); run_unscaled; t3=$(now)
  zeb_times+=("$(echo "$t1 - $t0" | bc -l)")
  ff_times+=("$(echo "$t2 - $t1" | bc -l)")
  cut_times+=("$(echo "$t3 - $t2" | bc -l)")
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
zm=$(median "${zeb_times[@]}")
fm=$(median "${ff_times[@]}")
cm=$(median "${cut_times[@]}")
frames=$(( $(stat -c %s "$work/out.zeb") / 15360 ))
printf 'zebconv: %d frames, median %.3f s over %d runs\n' "$frames" "$zm" "$runs"
printf 'ffmpeg:  median %.3f s over %d runs\n' "$fm" "$runs"
printf 'zebconv unscaled (centre cut): median %.3f s over %d runs\n' "$cm" "$runs"
printf 'ratio zebconv/ffmpeg: %.2f (target 0.40 or below)\n' "$(echo "$zm / $fm" | bc -l)"
printf 'ratio unscaled/scaled zebconv: %.2f (target 1.10 or below)\n' "$(echo "$cm / $zm" | bc -l)"
