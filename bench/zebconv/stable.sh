#!/usr/bin/env bash
# What -STABLE does to flicker, sharpness and speed (not a test; run by hand).
#
# Makes, with ffmpeg's lavfi sources (lossless FFV1, 256 x 212, 25 fps):
# - still: one picture held for 5 s under camera-like noise
#   (noise=alls=6:allf=t), and the same without the noise; two pictures
#   (testsrc, mandelbrot);
# - pan: a slow pan over a still picture (0.4 pixel a source frame);
# - zoom: a slow zoom into a test pattern;
# - cuts: five 1 s clips of different sources one after the other;
# and converts each with -HSIZE128 -VSIZE106 by the default encoder,
# -QUALITY, -DIFFUSE and -MONO, each without and with -STABLE, measured by
# `zebtool flicker` and `zebtool psnr`. Prints per encoder:
# - still: the groups changed a frame (mean and most) and the PSNR against
#   the noiseless scene, without and with -STABLE;
# - pan, zoom, cuts: the largest drop of a frame's PSNR with -STABLE below
#   the frame without it, and the temporal PSNR of both;
# - cuts: whether the first frame after each cut is byte-identical;
# - speed: wall and CPU time of the conversion of a 30 s noisy 640 x 480
#   movie without and with -STABLE, in alternation (RUNS each), pinned to
#   two cores with taskset where it exists.
# Targets: changed groups at most 5 % a frame (-STABLE, -STABLE -QUALITY)
# and 10 % (-STABLE -DIFFUSE) with a PSNR against the noiseless scene no
# lower than without -STABLE; no frame of pan, zoom and cuts more than
# 0.3 dB below; the frames after cuts identical; speed within 1.2 x.
#
# Usage: bench/zebconv/stable.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/normal}
runs=${2:-5}
# shellcheck source=tools_common.sh
source "$(dirname "$0")/tools_common.sh"
held='trim=end_frame=1,loop=loop=124:size=1,setpts=N/25/TB'
ff -f lavfi -i "testsrc=s=256x212:rate=25,$held" -c:v ffv1 "$work/still1-clean.mkv"
ff -f lavfi -i "mandelbrot=s=256x212:rate=25,$held" -c:v ffv1 "$work/still2-clean.mkv"
for s in still1 still2; do
  ff -i "$work/$s-clean.mkv" -vf noise=alls=6:allf=t -c:v ffv1 "$work/$s.mkv"
done
ff -f lavfi -i "mandelbrot=s=800x600:rate=25,$held,crop=256:212:x='n*0.4':y='n*0.2'" \
  -c:v ffv1 "$work/pan.mkv"
ff -f lavfi -i "testsrc=s=800x600:rate=25,$held,zoompan=z='1+on*0.004':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':d=1:s=256x212:fps=25" \
  -c:v ffv1 "$work/zoom.mkv"
ff -f lavfi -i "testsrc=s=256x212:rate=25:d=1" -f lavfi -i "smptebars=s=256x212:rate=25:d=1" \
  -f lavfi -i "mandelbrot=s=256x212:rate=25,trim=end_frame=25,setpts=N/25/TB" \
  -f lavfi -i "testsrc2=s=256x212:rate=25:d=1" -f lavfi -i "rgbtestsrc=s=256x212:rate=25:d=1" \
  -filter_complex "[0:v][1:v][2:v][3:v][4:v]concat=n=5:v=1,format=yuv420p" -c:v ffv1 "$work/cuts.mkv"
# The cuts fall on source frames 25, 50, 75, 100: output frames 10, 20, 30, 40.
cuts="10 20 30 40"

size=(-HSIZE128 -VSIZE106)
encoders=(default -QUALITY -DIFFUSE -MONO)
# convert MOVIE OUT ENCODER [-STABLE]
convert() {
  local movie=$1 out=$2 enc=$3; shift 3
  local opt=(); [ "$enc" = default ] || opt=("$enc")
  "$zebconv" "$movie" "$out" "${size[@]}" "${opt[@]}" "$@" >/dev/null 2>&1
}
flicker() {  # ZEB MOVIE ENCODER: zebtool flicker's output
  local opt=(); [ "$3" = default ] || opt=("$3")
  "$zebtool" flicker "$1" "$2" "${size[@]}" "${opt[@]}"
}
frame_psnr() { awk '/^ *[0-9]+  /{print $2 == "exact" ? 99 : $2}'; }

echo "== still scene under noise (noise=alls=6:allf=t), 50 frames"
printf '%-9s %-7s %28s %28s\n' encoder picture "groups changed, mean (most)" "PSNR vs noiseless"
for enc in "${encoders[@]}"; do
  for s in still1 still2; do
    convert "$work/$s.mkv" "$work/a.zeb" "$enc"
    convert "$work/$s.mkv" "$work/b.zeb" "$enc" -STABLE
    row=()
    for z in a b; do
      f=$(flicker "$work/$z.zeb" "$work/$s.mkv" "$enc")
      row+=("$(echo "$f" | awk '/^changed/{gsub(/[()]/, ""); printf "%.2f %% (%.2f %%)", $2, $10}')")
      p=$(flicker "$work/$z.zeb" "$work/$s-clean.mkv" "$enc" | awk '/^whole/{print $2}')
      row+=("$p")
    done
    printf '%-9s %-7s %12s -> %-19s %6s -> %s dB\n' "$enc" "$s" "${row[0]}" "${row[2]}" "${row[1]}" "${row[3]}"
  done
done

echo
echo "== moving pictures: worst frame PSNR drop with -STABLE (target 0.3 dB); temporal PSNR"
for m in pan zoom cuts; do
  for enc in "${encoders[@]}"; do
    convert "$work/$m.mkv" "$work/a.zeb" "$enc"
    convert "$work/$m.mkv" "$work/b.zeb" "$enc" -STABLE
    flicker "$work/a.zeb" "$work/$m.mkv" "$enc" >"$work/fa"
    flicker "$work/b.zeb" "$work/$m.mkv" "$enc" >"$work/fb"
    drop=$(paste <(frame_psnr <"$work/fa") <(frame_psnr <"$work/fb") |
      awk 'BEGIN {w = -99} {d = $1 - $2; if (d > w) {w = d; f = NR - 1}} END {printf "%.2f dB (frame %d)", w, f}')
    ta=$(awk '/^tPSNR/{print $2}' "$work/fa"); tb=$(awk '/^tPSNR/{print $2}' "$work/fb")
    ca=$(awk '/^changed/{print $2}' "$work/fa"); cb=$(awk '/^changed/{print $2}' "$work/fb")
    line=$(printf '%-5s %-9s drop %-18s tPSNR %s -> %s dB  changed %s -> %s %%' "$m" "$enc" "$drop" "$ta" "$tb" "$ca" "$cb")
    if [ "$m" = cuts ]; then
      same=0
      for k in $cuts; do
        cmp -s <(tail -c +$((k * 15360 + 1)) "$work/a.zeb" | head -c 13568) \
               <(tail -c +$((k * 15360 + 1)) "$work/b.zeb" | head -c 13568) && same=$((same + 1))
      done
      line+="  frames after cuts identical: $same of 4"
    fi
    echo "$line"
  done
done

echo
echo "== speed: 30 s of noisy 640 x 480 at 25 fps, medians of $runs alternating runs"
ff -f lavfi -i "testsrc2=s=640x480:rate=25:d=30,noise=alls=6:allf=t" -c:v mjpeg -q:v 3 "$work/long.avi"
pin=(); command -v taskset >/dev/null && pin=(taskset -c 2,3)
one() {
  local TIMEFORMAT='%R %U %S'
  { time "${pin[@]}" "$zebconv" "$work/long.avi" "$work/s.zeb" "${size[@]}" "$@" >/dev/null 2>&1; } 2>&1 |
    awk '{printf "%s %.3f\n", $1, $2 + $3}'
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for enc in default -QUALITY -DIFFUSE; do
  opt=(); [ "$enc" = default ] || opt=("$enc")
  wa=(); ca=(); wb=(); cb=()
  for ((i = 0; i < runs; i++)); do
    read -r w c < <(one "${opt[@]}"); wa+=("$w"); ca+=("$c")
    read -r w c < <(one "${opt[@]}" -STABLE); wb+=("$w"); cb+=("$c")
  done
  a=$(median "${wa[@]}"); b=$(median "${wb[@]}"); x=$(median "${ca[@]}"); y=$(median "${cb[@]}")
  printf '%-9s wall %.3f -> %.3f s (x %.2f)   cpu %.3f -> %.3f s (x %.2f)\n' "$enc" "$a" "$b" \
    "$(echo "$b / $a" | bc -l)" "$x" "$y" "$(echo "$y / $x" | bc -l)"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
