#!/usr/bin/env bash
# Draws the player's icon and toolbar images with ImageMagick. The PNGs are
# kept in the repository; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")"
ink='#202830'

# Toolbar strip: six 16 x 16 images side by side (play, pause, stop, rewind,
# forward, loudspeaker), transparent background.
convert -size 96x16 xc:none \
  -fill "$ink" -stroke none \
  -draw "polygon 4,2 13,8 4,14" \
  -draw "rectangle 20,3 22,13" -draw "rectangle 26,3 28,13" \
  -draw "rectangle 35,3 44,12" \
  -draw "polygon 55,3 49,8 55,13" -draw "polygon 61,3 55,8 61,13" \
  -draw "polygon 66,3 72,8 66,13" -draw "polygon 72,3 78,8 72,13" \
  -draw "rectangle 81,6 83,10" -draw "polygon 83,6 87,2 87,14 83,10" \
  -fill none -stroke "$ink" -strokewidth 1 \
  -draw "arc 85,5 91,11 -60,60" -draw "arc 84,2 94,14 -60,60" \
  -colors 16 PNG32:toolbar.png

# Icon "MAIN": a screen showing colour bars with a play mark, 32 and 16 px.
draw_icon() {  # size file
  local s=$1 f=$2
  convert -size 32x32 xc:none \
    -fill '#1c2330' -stroke '#0c1018' -strokewidth 1 -draw "roundrectangle 1,3 30,28 4,4" \
    -stroke none \
    -fill '#e04040' -draw "rectangle 4,6 8,25" \
    -fill '#f0c030' -draw "rectangle 9,6 13,25" \
    -fill '#40c060' -draw "rectangle 14,6 18,25" \
    -fill '#3090e0' -draw "rectangle 19,6 23,25" \
    -fill '#a050d0' -draw "rectangle 24,6 27,25" \
    -fill '#ffffff' -stroke '#0c1018' -strokewidth 1 -draw "polygon 11,10 23,16 11,22" \
    -resize "${s}x${s}" -colors 16 PNG32:"$f"
}
draw_icon 32 main.png
draw_icon 16 main16.png
