# Shared by the scripts that convert with zebconv and measure with zebtool
# (sound.sh, stable.sh): sourced after `build` (a build tree) is set. Gives
# `zebconv` and `zebtool` (checked to be built), a folder `work` removed on
# exit, and `ff ARGS...`, the ffmpeg tool without its chatter.
zebconv=$build/zebconv/zebconv
zebtool=$build/zebtool/zebtool
for p in "$zebconv" "$zebtool"; do
  [ -x "$p" ] || { echo "no $p (build it first)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -nostdin -v error -y "$@"; }
