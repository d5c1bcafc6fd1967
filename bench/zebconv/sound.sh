#!/usr/bin/env bash
# The figures of -HIFI and -LOUD against their targets (not a test; run by
# hand).
#
# Tones, each converted as it is and with -HIFI, measured by `zebtool sound
# --tone` (least-squares fit of the tone, its harmonics 2 to 5 and DC):
#   - 440 Hz at -40 dBFS: strongest harmonic at least 40 dB below the tone,
#     no DC;
#   - 440 Hz at -6 dBFS: the same, for reference; 7 kHz at -6 dBFS: its
#     level (flat to 7 kHz);
#   - 8.5 kHz at -6 dBFS, heard at 7250 Hz: at least 60 dB below -6 dBFS.
# Dialogue-like sound (band-limited pink noise in syllables and words) at
# -30 LUFS, with -LOUD: within 1 LU of -14 LUFS, at most 0.1 % clipped.
# The cost of -LOUD's two passes: the 30 s 640x480 MJPEG movie of run.sh
# with that sound in stereo at 44.1 kHz, and a movie of tiny pictures with
# AAC sound (where the sound is nearly all the work), each converted plain,
# with -HIFI and with -LOUD in alternation, pinned to two cores (`taskset
# -c CORES`); median wall times and their ratios (target for -LOUD: 1.3 or
# below).
#
# Usage: bench/zebconv/sound.sh [BUILD_DIR] [RUNS] [CORES]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/normal}
runs=${2:-7}
cores=${3:-2,3}
# shellcheck source=tools_common.sh
source "$(dirname "$0")/tools_common.sh"
# movie NAME SOUND-GRAPH SECONDS [PICTURES]
movie() {
  ff -f lavfi -i "${4:-color=c=gray:s=64x48:r=10}:d=$3" -f lavfi -i "$2" -t "$3" \
     -c:v "${5:-mpeg4}" -c:a pcm_s16le -shortest "$work/$1"
}
tone() { awk -v hz="$1" -v db="$2" -v d="$3" 'BEGIN {printf "aevalsrc=%.6f*sin(2*PI*%s*t):s=48000:d=%s", 10^(db/20), hz, d}'; }
field() { sed -n "s/.*$1 \([-+0-9.inf]*\).*/\1/p"; }

echo "== tones (4 s, 48 kHz 16-bit source)"
printf '%-22s %-6s %10s %12s %9s\n' source option level harmonic DC
for case_ in "440 -40 440" "440 -6 440" "7000 -6 7000" "8500 -6 7250"; do
  read -r hz db at <<<"$case_"
  movie "t$hz$db.avi" "$(tone "$hz" "$db" 4)" 4
  for opt in plain -HIFI; do
    o=(); [ "$opt" = plain ] || o=("$opt")
    "$zebconv" "$work/t$hz$db.avi" "$work/t.zeb" "${o[@]}" >/dev/null 2>&1
    line=$("$zebtool" sound "$work/t.zeb" --tone "$at" | tail -1)
    level=$(field level <<<"$line"); harm=$(field harmonic <<<"$line"); dc=$(field DC <<<"$line")
    if [ "$at" != "$hz" ]; then
      printf '%-22s %-6s %10s %12s %9s   heard at %s Hz %.1f dB below the tone\n' \
        "$hz Hz at $db dBFS" "$opt" "$level" - "$dc" "$at" "$(echo "$db - ($level)" | bc -l)"
    else
      printf '%-22s %-6s %10s %9s dBc %9s\n' "$hz Hz at $db dBFS" "$opt" "$level" "$harm" "$dc"
    fi
  done
done
echo "targets: -HIFI at -40 dBFS harmonic <= -40 dBc and DC 0; fold-back >= 60 dB below"

echo "== dialogue-like sound at -30 LUFS (20 s), -LOUD"
speech="anoisesrc=c=pink:r=48000:seed=7:a=0.5:d=20,highpass=f=150,lowpass=f=4000,"
speech+="aeval='val(0)*(0.5-0.5*cos(2*PI*4*t))*lt(mod(t\\,1.3)\\,0.8)':c=same,volume=-0.4dB"
movie speech.avi "$speech" 20
ffmpeg -nostdin -hide_banner -nostats -i "$work/speech.avi" -af ebur128 -f null - 2>&1 |
  sed -n 's/^ *I: *\(.*\)/source (FFmpeg ebur128): \1/p' | tail -1
"$zebconv" "$work/speech.avi" "$work/s.zeb" -LOUD 2>/dev/null | tail -1
echo "target: within 1 LU of -14 LUFS, at most 0.1 % of the samples clipped"

# The cost of the passes over two movies: the 30 s MJPEG one of run.sh, and
# one whose pictures cost next to nothing (the worst case: the sound is
# almost the whole conversion).
ff -f lavfi -i testsrc2=size=640x480:rate=30:duration=30 -f lavfi -i "${speech//d=20/d=30}" \
   -ac 2 -ar 44100 -c:v mjpeg -q:v 3 -c:a pcm_s16le -t 30 "$work/movie.avi"
ff -f lavfi -i color=c=gray:s=64x48:r=10:d=60 -f lavfi -i "${speech//d=20/d=60}" \
   -ac 2 -c:v mpeg4 -c:a aac -t 60 "$work/tiny.mkv"
one() {
  local TIMEFORMAT='%R'
  { time taskset -c "$cores" "$zebconv" "$@" >/dev/null 2>&1; } 2>&1
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
names=(plain -HIFI -LOUD)
for m in "movie.avi 30 s 640x480 MJPEG, PCM stereo 44.1 kHz, -HSIZE128 -VSIZE106" \
         "tiny.mkv 60 s 64x48 MPEG-4, AAC stereo 48 kHz"; do
  read -r file desc <<<"$m"
  size=(); [ "$file" = movie.avi ] && size=(-HSIZE128 -VSIZE106)
  echo "== cost of the passes: $desc; taskset -c $cores"
  declare -A wall=()
  for ((i = 0; i < runs; i++)); do
    for name in "${names[@]}"; do
      o=(); [ "$name" = plain ] || o=("$name")
      wall[$name]+="$(one "$work/$file" "$work/out.zeb" "${size[@]}" "${o[@]}") "
    done
  done
  # shellcheck disable=SC2086
  base=$(median ${wall[plain]})
  for name in "${names[@]}"; do
    # shellcheck disable=SC2086
    w=$(median ${wall[$name]})
    printf '%-6s wall %.3f s (x %.2f)\n' "$name" "$w" "$(echo "$w / $base" | bc -l)"
  done
done
echo "target: -LOUD at most x 1.30 of the plain run (medians of $runs alternating runs; load: $(cut -d' ' -f1-3 /proc/loadavg))"
