#!/usr/bin/env bash
# Two builds of zebconv on a table of movies and options, output against
# output byte for byte (not a test; run by hand before and after a change
# to the conversion that must keep every byte).
#
# Movies (made with the ffmpeg tool, with sound): MJPEG in AVI, H.264 with
# B-frames in MP4, MP4s whose display matrix turns them by 90, 180 and 270
# degrees, mirrors them and mirrors them across the diagonal (written into
# the track header here, as the tool cannot), a 3840x2160 H.264, a phone-like
# 1920x1080 H.264 turned upright, and one of odd size turned; H.264 in
# fragments, at a varying rate, cut by an edit list, with PCM and MP3
# sound, and HEVC.
# Each is converted with a list of options by both builds; any difference
# is printed and makes the exit status 1.
#
# Usage: bench/zebconv/same_bytes.sh OLD_ZEBCONV [NEW_ZEBCONV]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
old=${1:?usage: same_bytes.sh OLD_ZEBCONV [NEW_ZEBCONV]}
new=${2:-$root/build/normal/zebconv/zebconv}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

movie() {  # name size seconds video-options...
  local name=$1 size=$2 seconds=$3
  shift 3
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$size:rate=30:duration=$seconds" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds" -ac 2 "$@" "$work/$name"
}
turn() {  # file a b c d: the first track's display matrix
  python3 - "$@" <<'PY'
import struct, sys
path, a, b, c, d = sys.argv[1], *map(int, sys.argv[2:])
data = bytearray(open(path, 'rb').read())
at = data.find(b'tkhd')
assert data[at + 4] == 0
m = at + 4 + 4 + 4 * 5 + 8 + 2 * 4
vals = [a << 16, b << 16, 0, c << 16, d << 16, 0, 0, 0, 1 << 30]
data[m:m + 36] = b''.join(struct.pack('>i', v) for v in vals)
open(path, 'wb').write(data)
PY
}
echo "making the movies..." >&2
movie mjpeg.avi 640x480 4 -c:v mjpeg -q:v 3 -c:a pcm_s16le
movie bframes.mp4 1280x720 4 -c:v libx264 -preset veryfast -bf 3 -g 30 -pix_fmt yuv420p -c:a aac
movie 4k.mkv 3840x2160 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a pcm_s16le
turned=()
for t in "r90 0 1 -1 0" "r180 -1 0 0 -1" "r270 0 -1 1 0" "mirror -1 0 0 1" "vmirror 1 0 0 -1" \
         "diag 0 1 1 0" "anti 0 -1 -1 0"; do
  set -- $t
  movie "$1.mp4" 640x360 3 -c:v libx264 -preset veryfast -bf 2 -pix_fmt yuv420p -c:a aac
  turn "$work/$1.mp4" "$2" "$3" "$4" "$5"
  turned+=("$1.mp4")
done
movie phone.mp4 1920x1080 3 -c:v libx264 -preset veryfast -bf 2 -pix_fmt yuv420p -c:a aac
turn "$work/phone.mp4" 0 1 -1 0
movie odd.mp4 334x190 3 -c:v libx264 -preset veryfast -pix_fmt yuv444p -c:a aac
turn "$work/odd.mp4" 0 -1 1 0
turned+=(phone.mp4 odd.mp4)

optionsets=(
  "-FPS10 -HSIZE128 -VSIZE106"
  ""
  "-FPS10 -HSIZE128 -VSIZE106 -QUALITY"
  "-FPS10 -HSIZE128 -VSIZE106 -DIFFUSE"
  "-FPS10 -HSIZE128 -VSIZE106 -MONO"
  "-FPS10 -HSIZE128 -VSIZE106 -DITHER"
  "-FPS10 -HSIZE128 -VSIZE106 -STABLE"
  "-FPS10 -HSIZE128 -VSIZE106 -FROM1.3"
  "-FPS10 -HSIZE100 -VSIZE90 -CROP200:150:17:9"
  "-FPS10 -HSIZE128 -VSIZE106 -CROP150:200:13:21"
  "-FPS15 -HSIZE128 -NOROTATE"
  "-FPS12 -HSIZE61 -VSIZE77"
)
fail=0 count=0
check() {  # movie options
  local m=$1 o=$2
  # The same output name for both: the messages name it.
  "$old" "$work/$m" "$work/out.zeb" $o >"$work/old.txt" 2>&1 || echo "exit $?" >>"$work/old.txt"
  mv -f "$work/out.zeb" "$work/old.zeb" 2>/dev/null || true
  "$new" "$work/$m" "$work/out.zeb" $o >"$work/new.txt" 2>&1 || echo "exit $?" >>"$work/new.txt"
  mv -f "$work/out.zeb" "$work/new.zeb" 2>/dev/null || true
  count=$((count + 1))
  # No output from either (a refused option) counts as the same.
  [ -e "$work/old.zeb" ] || [ -e "$work/new.zeb" ] || touch "$work/old.zeb" "$work/new.zeb"
  if ! cmp -s "$work/old.zeb" "$work/new.zeb" || ! cmp -s "$work/old.txt" "$work/new.txt"; then
    echo "DIFFERENT: $m $o"
    fail=1
  fi
  rm -f "$work/old.zeb" "$work/new.zeb"
}
for m in mjpeg.avi bframes.mp4 "${turned[@]}"; do
  for o in "${optionsets[@]}"; do check "$m" "$o"; done
done
for o in "-FPS10 -HSIZE128 -VSIZE106" "-FPS10 -HSIZE128 -VSIZE106 -QUALITY" ""; do check 4k.mkv "$o"; done
# The frame count's pass reads H.264 in MP4 and MOV only as far as its
# header parser looks: fragments without an index at the start, a varying
# rate, an edit list, PCM and MP3 sound, HEVC.
movie frag.mp4 640x360 3 -c:v libx264 -preset veryfast -bf 2 -c:a aac -movflags frag_keyframe+empty_moov
movie vfr.mp4 640x360 3 -vf "setpts=N/(30*TB)+if(gt(N\,40)\,N*N/(9000*TB)\,0)" -fps_mode passthrough \
  -c:v libx264 -preset veryfast -bf 2 -c:a aac
ffmpeg -nostdin -v error -y -ss 0.5 -i "$work/bframes.mp4" -c copy "$work/cut.mp4"
movie pcm.mov 640x360 3 -c:v libx264 -preset veryfast -x264-params open-gop=1:keyint=20 -c:a pcm_s16le
movie mp3.mp4 640x360 3 -c:v libx264 -preset veryfast -bf 3 -c:a libmp3lame
movie hevc.mp4 640x360 3 -c:v libx265 -preset ultrafast -x265-params log-level=error:bframes=3 -c:a aac
for m in frag.mp4 vfr.mp4 cut.mp4 pcm.mov mp3.mp4 hevc.mp4; do
  for o in "-FPS10 -HSIZE128 -VSIZE106" "" "-FPS12 -HSIZE61 -VSIZE77 -FROM0.7"; do check "$m" "$o"; done
done
echo "$count runs compared: $([ $fail = 0 ] && echo 'all the same' || echo 'some differ')"
exit $fail
