/*
 * Computes picture placement, zoom factors, status texts and popup positions from plain numbers,
 * keeping no state and touching no window. Rates pass through UsableRateH and UsableRateV before
 * they divide anything, and picture sizes are worked out in 128 bits, then clamped to int.
 * ZoomUnit supplies the unit width that RecognizeZoom can measure a picture against.
 */
#include "zebview/app/player/layout.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

namespace zebview {

namespace {

// Products of a rate from the settings file and a size can pass 64 bits.
using Wide = __int128;

int Clamp(Wide v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace

// Only zero is replaced, because either rate can end up as a divisor.
int UsableRateH(int rateH) { return rateH == 0 ? kDefaultRateH : rateH; }
int UsableRateV(int rateV) { return rateV == 0 ? kDefaultRateV : rateV; }

PicRect FitPicture(int aspect, int W, int H, int rateH, int rateV) {
  rateH = UsableRateH(rateH);
  rateV = UsableRateV(rateV);
  Wide w = W, h = H;
  if (aspect == 0) {
    // The width that goes with the full height; if it does not fit, the full width is used and the
    // height derived instead.
    Wide w0 = (Wide{kPicWidth} * rateH * H) / (Wide{kPicHeight} * rateV);
    if (W >= w0) {
      w = w0;
      h = H;
    } else {
      w = W;
      h = (Wide{kPicHeight} * W * rateV) / (Wide{kPicWidth} * rateH);
    }
  } else if (aspect == 1) {
    Wide h1 = (Wide{kPicHeight} * W) / kPicWidth;
    if (H >= h1) {
      w = W;
      h = h1;
    } else {
      w = (Wide{kPicWidth} * H) / kPicHeight;
      h = H;
    }
  }
  PicRect r;
  r.w = Clamp(w);
  r.h = Clamp(h);
  r.x = Clamp((Wide{W} - w) / 2);
  r.y = Clamp((Wide{H} - h) / 2);
  return r;
}

int ZoomUnit(int aspect, int rateH, int rateV) {
  if (aspect != 0) return kPicWidth;
  return Clamp((Wide{UsableRateH(rateH)} * kPicWidth) / UsableRateV(rateV));
}

// Both directions must give the same whole factor from 1 to 4: with unit 600, W 1200 and F twice
// kPicHeight give 2, while W 1201 gives 0.
int RecognizeZoom(int W, int F, int unit) {
  int zx = (unit != 0 && W % unit == 0) ? W / unit : 0;
  int zy = (F % kPicHeight == 0) ? F / kPicHeight : 0;
  return (zx == zy && zx >= 1 && zx <= 4) ? zx : 0;
}

// Cuts to one decimal without rounding: 29970 becomes 29.9[FPS].
std::string FormatRate(int rate) {
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d[FPS]", rate / 1000, (rate / 100) % 10);
  return text;
}

std::string FormatPosition(int now, int length) {
  char text[64];
  std::snprintf(text, sizeof text, "%d/%d Frames/Total", now, length);
  return text;
}

std::string FormatRateShort(int rate) {
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d fps", rate / 1000, (rate / 100) % 10);
  return text;
}

std::string FormatPositionShort(int now, int length) {
  char text[64];
  std::snprintf(text, sizeof text, "%d/%d", now, length);
  return text;
}

std::string FormatPositionShorter(int now) { return std::to_string(now); }

std::vector<int> FitStatusParts(std::vector<int> edges, const std::vector<int>& needs, int width) {
  const size_t n = std::min(edges.size(), needs.size());
  if (n == 0) return edges;
  edges[n - 1] = width;
  long long total = 0;
  for (size_t i = 0; i < n; ++i) total += std::max(needs[i], 0);
  // Needs that cannot all fit leave the edges alone, except the last. Otherwise, with width 300,
  // edges 100, 250, 300 and needs 150, 50, 80, the first pass moves 100 to 150 and the second
  // moves 250 to 220.
  if (total > width) return edges;
  // Left to right: each edge at least where its part needs it, then back so
  // that every later part keeps its need.
  int left = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    edges[i] = std::clamp(edges[i], left, width);
    if (edges[i] - left < needs[i]) edges[i] = left + needs[i];
    left = edges[i];
  }
  int right = width;
  for (size_t i = n - 1; i > 0; --i) {
    if (right - edges[i - 1] < needs[i]) edges[i - 1] = right - needs[i];
    right = edges[i - 1];
  }
  return edges;
}

Point VolumePopupPosition(int toolLeft, int toolTop, int buttonRight, int buttonBottom,
                          Area screen) {
  Point p;
  p.x = toolLeft + buttonRight - 24;
  p.y = toolTop + buttonBottom - 48;
  if (toolTop + buttonBottom + 48 >= screen.bottom) p.y = screen.bottom - kVolumeHeight;
  return KeepInside(p.x, p.y, kVolumeWidth, kVolumeHeight, screen);
}

// Left and top are checked last, so an area larger than the screen keeps its top left corner
// visible.
Point KeepInside(int x, int y, int w, int h, Area screen) {
  if (x + w > screen.right) x = screen.right - w;
  if (y + h > screen.bottom) y = screen.bottom - h;
  if (x < screen.left) x = screen.left;
  if (y < screen.top) y = screen.top;
  return {x, y};
}

}  // namespace zebview
