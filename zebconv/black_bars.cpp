/*
 * Trims dark lines off the four sides of a picture: rows first, then columns over the kept rows
 * only, both through one bright-pixel count that walks by a byte step.
 */
#include "zebconv/black_bars.h"

#include <algorithm>

#include "zebconv/scale.h"

namespace zebconv {

namespace {

// Pixels of a bar are no brighter than this grey.
constexpr int kDark = 40;

bool Bright(const uint8_t* p) { return GreyValue(p[0], p[1], p[2]) > kDark; }

// Whether a line of `n` pixels, `step` bytes apart, is part of the picture.
bool Content(const uint8_t* p, size_t step, int n) {
  // A row of 1920 pixels may hold 38 bright ones and still count as bar; the 39th makes it
  // picture.
  const int allowed = std::max(2, n / 50);
  int bright = 0;
  for (int i = 0; i < n; ++i, p += step) {
    if (Bright(p) && ++bright > allowed) return true;
  }
  return false;
}

}  // namespace

CropRect PictureContent(const uint8_t* top, size_t stride, int w, int h) {
  if (w <= 0 || h <= 0) return {};
  const auto row = [&](int y) { return Content(top + static_cast<size_t>(y) * stride, 3, w); };
  int y0 = 0, y1 = h;
  while (y0 < h && !row(y0)) ++y0;
  // Past this check some row has content, so the scan up from the bottom stops without a bound of
  // its own.
  if (y0 == h) return {};
  while (!row(y1 - 1)) --y1;
  const auto column = [&](int x) {
    return Content(top + static_cast<size_t>(y0) * stride + static_cast<size_t>(x) * 3, stride,
                   y1 - y0);
  };
  int x0 = 0, x1 = w;
  while (x0 < w && !column(x0)) ++x0;
  // A single bright row ends here: each column then holds one bright pixel, within the allowance
  // of 2.
  if (x0 == w) return {};
  while (!column(x1 - 1)) --x1;
  return {x0, y0, x1 - x0, y1 - y0};
}

CropRect Union(const CropRect& a, const CropRect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace zebconv
