// The size arithmetic of the player's windows, free of any toolkit: how the
// picture fits the frame in each aspect mode, the width of one zoom step,
// which zoom a frame size shows, the status-bar texts and where the volume
// pop-up goes. All divisions truncate; intermediate products are 64-bit, so
// odd settings give odd sizes but never overflow or divide by zero.
#pragma once

#include <string>
#include <vector>

namespace zebview {

inline constexpr int kPicWidth = 128;
inline constexpr int kPicHeight = 106;
inline constexpr int kDefaultRateH = 10;
inline constexpr int kDefaultRateV = 8;

struct PicRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PicRect&) const = default;
};

// The picture's place in a frame of W x H: mode 0 keeps the MSX pixel
// proportion (128 * rateH) : (106 * rateV), mode 1 the proportion 128 : 106,
// any other mode fills the frame. Centred; the rest shows as black bands.
PicRect FitPicture(int aspect, int W, int H, int rateH, int rateV);

// Width of one zoom step: (rateH * 128) / rateV in mode 0, else 128.
int ZoomUnit(int aspect, int rateH, int rateV);

// The zoom factor 1..4 a frame of W x F shows with the given unit, 0 for none.
int RecognizeZoom(int W, int F, int unit);

// Guards a rate factor read from the settings: 0 would divide by zero.
int UsableRateH(int rateH);
int UsableRateV(int rateV);

// "%d.%d[FPS]" of a rate in thousandths of frames per second, cut, not rounded.
std::string FormatRate(int rate);
// "%d/%d Frames/Total".
std::string FormatPosition(int now, int length);
// The forms shown when those do not fit their part of the status bar:
// "%d.%d fps" and "%d/%d".
std::string FormatRateShort(int rate);
std::string FormatPositionShort(int now, int length);
// Shorter still, where the rate's short text would not fit beside it: the
// position alone ("1234").
std::string FormatPositionShorter(int now);

// Right edges of the status bar's parts in a bar `width` wide, moved from
// the asked `edges` only as far as it takes for each part to get the width
// it `needs` while its neighbour keeps what it needs; the last edge is the
// bar's width. Parts that cannot all fit keep the asked edges.
std::vector<int> FitStatusParts(std::vector<int> edges, const std::vector<int>& needs, int width);

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
// A rectangle of the screen: left and top inside, right and bottom outside.
struct Area {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Top-left corner of the volume pop-up (32 x 96) for a toolbar whose screen
// rectangle starts at (toolLeft, toolTop) and whose volume button's
// rectangle inside it ends at (buttonRight, buttonBottom): beside the
// button, and wholly inside the screen area.
inline constexpr int kVolumeWidth = 32;
inline constexpr int kVolumeHeight = 96;
Point VolumePopupPosition(int toolLeft, int toolTop, int buttonRight, int buttonBottom,
                          Area screen);

// Where a window of w x h placed at (x, y) goes so that it lies inside the
// screen area (its top-left corner kept inside when it is larger).
Point KeepInside(int x, int y, int w, int h, Area screen);

// The smallest picture size a size read from the settings file restores.
inline constexpr int kMinRestoreWidth = kPicWidth / 2;
inline constexpr int kMinRestoreHeight = kPicHeight / 2;

}  // namespace zebview
