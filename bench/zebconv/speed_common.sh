# Shared by the scripts that time whole conversions against each other
# (quality_speed.sh, adjust_speed.sh): sourced after `zebconv` and `runs` are
# set. Makes the 30 s 640x480 MJPEG movie with 44.1 kHz PCM stereo sound of
# run.sh in a folder removed on exit, and gives
#   one OPTIONS...   one run: "wall cpu" in seconds (cpu = user + system),
#                    pinned with $TASKSET when set (e.g. "taskset -c 2,3")
#   median N...      the median of the numbers
[ -x "$zebconv" ] || { echo "no zebconv at $zebconv (build it first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
movie=$work/movie.avi
ffmpeg -nostdin -v error -y \
  -f lavfi -i testsrc2=size=640x480:rate=30:duration=30 \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=30" \
  -ac 2 -c:v mjpeg -q:v 3 -c:a pcm_s16le "$movie"

one() {
  local TIMEFORMAT='%R %U %S'
  # shellcheck disable=SC2086
  { time ${TASKSET:-} "$zebconv" "$movie" "$work/out.zeb" -HSIZE128 -VSIZE106 "$@" >/dev/null 2>&1; } 2>&1 |
    awk '{printf "%s %.3f\n", $1, $2 + $3}'
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
