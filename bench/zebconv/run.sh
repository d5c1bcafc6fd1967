#!/usr/bin/env bash
# zebconv against ffmpeg doing the same job (not a test; run by hand).
#
# Makes three movies with 44.1 kHz PCM sound:
#   mjpeg: 30 s, 640x480 MJPEG at 30 frames per second;
#   h264:  30 s, 1280x720 H.264 at 30 frames per second with B-frames;
#   4k:    10 s, 3840x2160 H.264 at 30 frames per second (x264 ultrafast,
#          one slice a picture);
#   phone: 10 s, 1920x1080 H.264 with B-frames and AAC sound, stored on its
#          side with a display matrix that turns it a quarter (a portrait
#          phone movie: shown 1080x1920).
# Then times, in alternation over several runs, on mjpeg, h264, phone and 4k:
#   zebconv at 10 frames per second, pictures scaled to 128x106;
#   ffmpeg doing the same job: pictures at 10 frames per second (fps
#   filter, so only those are scaled) scaled by area averaging to 128x106
#   raw BGR24, the sound to 15750 Hz 8-bit mono;
#   ffmpeg decoding the movie alone (-threads 2, to the null muxer): the
#   floor for anything that decodes every picture;
# and on mjpeg also zebconv without size options (a centre cut of the
# unscaled picture), zebconv -QUALITY and zebconv -DIFFUSE, and on phone
# zebconv -NOROTATE (the same pictures as coded). Every job runs pinned to
# the same two cores (taskset -c CORES, or $ZEB_CORES, 2,3 unless set), so that jobs
# of one round meet the same machine.
# Prints the medians and the ratios of wall time and of CPU time (user +
# system; the figure to compare on a loaded machine), then the peak memory (maximum resident
# set size by /usr/bin/time -v) of zebconv and of ffmpeg on the 4k movie.
#
# With ZEB_BEFORE set to another build of zebconv, each round also times
# that build's default job on mjpeg, and the ratio of the two is printed
# (a change measured before and after in one run).
#
# Usage: bench/zebconv/run.sh [ZEBCONV] [RUNS] [CORES]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
zebconv=${1:-$root/build/normal/zebconv/zebconv}
runs=${2:-7}
cores=${3:-${ZEB_CORES:-2,3}}
[ -x "$zebconv" ] || { echo "no zebconv at $zebconv (build it first)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "no /usr/bin/time (GNU time) for the memory figure" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_movie() {  # name size seconds video-codec-options...
  local name=$1 size=$2 seconds=$3
  shift 3
  ffmpeg -nostdin -v error -y \
    -f lavfi -i "testsrc2=size=$size:rate=30:duration=$seconds" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds" \
    -ac 2 "$@" -c:a pcm_s16le "$work/$name"
}
echo "making the movies..." >&2
make_movie mjpeg.avi 640x480 30 -c:v mjpeg -q:v 3
make_movie h264.mkv 1280x720 30 -c:v libx264 -preset veryfast -bf 3 -g 60 -pix_fmt yuv420p
make_movie 4k.mkv 3840x2160 10 -c:v libx264 -preset ultrafast -pix_fmt yuv420p
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=10" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=10" -ac 2 \
  -c:v libx264 -preset veryfast -bf 3 -g 60 -pix_fmt yuv420p -c:a aac "$work/phone.mp4"
# The first track's display matrix (in its track header) turned a quarter.
python3 - "$work/phone.mp4" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
at = data.find(b'tkhd')
m = at + 4 + 4 + 4 * 5 + 8 + 2 * 4
data[m:m + 36] = b''.join(struct.pack('>i', v) for v in [0, 1 << 16, 0, -(1 << 16), 0, 0, 0, 0, 1 << 30])
open(sys.argv[1], 'wb').write(data)
PY

timed() {  # prints the wall time and the CPU time (user + system) of the command
  # (bash's own timing, to the millisecond: GNU time's wall time has steps
  # of 10 ms, a twentieth of the MJPEG job)
  local TIMEFORMAT='%3R %3U %3S'
  { time taskset -c "$cores" "$@" >/dev/null 2>&1; } 2>"$work/time"
  awk '{printf "%s %s", $1, $2 + $3}' "$work/time"
}
# The jobs as commands (so that /usr/bin/time can run them).
job_zebconv() { echo "$zebconv $1 $work/out.zeb -FPS10 -HSIZE128 -VSIZE106 ${2:-}"; }
job_unscaled() { echo "$zebconv $1 $work/cut.zeb -FPS10"; }
job_ffmpeg() {
  echo "ffmpeg -nostdin -v error -y -i $1" \
    "-map 0:v -vf fps=10,scale=128:106:flags=area -f rawvideo -pix_fmt bgr24 $work/video.raw" \
    "-map 0:a -ar 15750 -ac 1 -f u8 $work/sound.raw"
}
job_decode() { echo "ffmpeg -nostdin -v error -threads 2 -i $1 -f null -"; }

declare -A wall cpu
record() {  # key command...: runs it and keeps its times
  local key=$1 t
  shift
  t=$(timed "$@")
  wall[$key]+=" ${t% *}"
  cpu[$key]+=" ${t#* }"
}
for ((i = 0; i < runs; i++)); do
  for m in mjpeg.avi h264.mkv phone.mp4 4k.mkv; do
    record "$m.zeb" $(job_zebconv "$work/$m")
    record "$m.ff" $(job_ffmpeg "$work/$m")
    record "$m.dec" $(job_decode "$work/$m")
  done
  if [ -n "${ZEB_BEFORE:-}" ]; then
    record before $(zebconv=$ZEB_BEFORE job_zebconv "$work/mjpeg.avi")
  fi
  record cut $(job_unscaled "$work/mjpeg.avi")
  record quality $(job_zebconv "$work/mjpeg.avi" -QUALITY)
  record diffuse $(job_zebconv "$work/mjpeg.avi" -DIFFUSE)
  record norotate $(job_zebconv "$work/phone.mp4" -NOROTATE)
done
median() { printf '%s\n' $1 | sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }

# One line per measure: the medians and ratios of wall time, then of CPU time.
for kind in wall cpu; do
  declare -n t=$kind
  printf '%s: medians over %d runs (seconds)\n' "$kind" "$runs"
  for m in mjpeg.avi h264.mkv phone.mp4 4k.mkv; do
    z=$(median "${t[$m.zeb]}")
    f=$(median "${t[$m.ff]}")
    d=$(median "${t[$m.dec]}")
    printf '  %-10s zebconv %.3f  ffmpeg %.3f  ffmpeg decoding alone %.3f  zebconv/ffmpeg %s  zebconv/decoding %s  ffmpeg/decoding %s\n' \
      "$m" "$z" "$f" "$d" "$(ratio "$z" "$f")" "$(ratio "$z" "$d")" "$(ratio "$f" "$d")"
  done
  zm=$(median "${t[mjpeg.avi.zeb]}")
  cm=$(median "${t[cut]}")
  dm=$(median "${t[diffuse]}")
  qm=$(median "${t[quality]}")
  printf '  mjpeg.avi  -QUALITY %.3f  -QUALITY/default %s\n' "$qm" "$(ratio "$qm" "$zm")"
  if [ -n "${ZEB_BEFORE:-}" ]; then
    bm=$(median "${t[before]}")
    fm=$(median "${t[mjpeg.avi.ff]}")
    printf '  mjpeg.avi  before (%s) %.3f  before/ffmpeg %s  zebconv/before %s\n' "$ZEB_BEFORE" "$bm" \
      "$(ratio "$bm" "$fm")" "$(ratio "$zm" "$bm")"
  fi
  printf '  mjpeg.avi  unscaled (centre cut) %.3f  unscaled/scaled %s\n' "$cm" "$(ratio "$cm" "$zm")"
  printf '  mjpeg.avi  -DIFFUSE %.3f  -DIFFUSE/default %s\n' "$dm" "$(ratio "$dm" "$zm")"
  zp=$(median "${t[phone.mp4.zeb]}")
  np=$(median "${t[norotate]}")
  printf '  phone.mp4  turned %.3f  -NOROTATE %.3f  turned/-NOROTATE %s\n' "$zp" "$np" "$(ratio "$zp" "$np")"
  unset -n t
done

peak() {  # maximum resident set size of the command, in MB
  /usr/bin/time -v taskset -c "$cores" "$@" 2>&1 >/dev/null | awk '/Maximum resident set size/ {printf "%.0f", $NF / 1024}'
}
zp=$(peak $(job_zebconv "$work/4k.mkv"))
fp=$(peak $(job_ffmpeg "$work/4k.mkv"))
printf '4k.mkv     peak memory: zebconv %s MB  ffmpeg %s MB\n' "$zp" "$fp"
printf 'cores %s; load average at the end: %s\n' "$cores" "$(cut -d' ' -f1-3 /proc/loadavg)"
