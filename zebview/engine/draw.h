// Composing a frame's picture: the YJK decoder, the smoothing filter and
// the contrast, brightness and grey adjustments in the order the player
// draws them. The control draws into its picture buffer with it
// (DrawFrame, control_work.h); zebtool and the converter's quality
// measures use it alone.
#pragma once

#include <cstdint>

// The look of a drawn picture: contrast and brightness steps (-31..31),
// grey and smoothing on or off.
struct PictureLook {
  int contrast = 0;
  int bright = 0;
  int mono = 0;
  int filter = 0;
};

// The pure core of DrawFrame: decodes the YJK picture (13568 bytes) into
// `bits` (128 x 106 pixels 0x00RRGGBB, bottom row first), smoothed and
// adjusted as `look` says.
void ComposePicture(uint32_t* bits, const uint8_t* yjk, const PictureLook& look);
