// The picture buffer of a control and drawing a frame into it.
#pragma once

#include <cstdint>

#include "zebview/engine/messages.h"

struct ZEBCTRLWORK;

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

// ComposePicture into the record's picture buffer with its current
// settings, then shows it stretched
// over rcClient through the control window's surface. Returns 1. Safe on the
// video thread: it holds pictureLock while it writes and shows the buffer
// (and reads rcClient under it, so write rcClient under the lock too).
int DrawFrame(ZEBCTRLWORK* work, const uint8_t* yjk);

// Shows the picture buffer stretched over rcClient on the window's surface
// (nothing without a surface). The caller holds pictureLock.
void BlitPicture(ZEBCTRLWORK* work);

// Creates the 128 x 106 picture buffer (hDIB, pBits), black, replacing any
// buffer there was. True on success. `hwnd` may be null (a record drawn
// without a window). Takes pictureLock itself: do not call while holding it.
bool CreateDIB(HWND hwnd, ZEBCTRLWORK* work);
// Releases the picture buffer if there is one (safe to repeat). Takes
// pictureLock itself. Without a buffer DrawFrame draws nothing.
void DeleteDIB(ZEBCTRLWORK* work);
