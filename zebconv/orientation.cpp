#include "zebconv/orientation.h"

#include <cstdlib>
#include <cstring>

namespace zebconv {

namespace {

int Sign(int32_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

}  // namespace

Orientation OrientationOfMatrix(const int32_t m[9]) {
  Orientation o;
  // Entries of a turn by quarters are 0 or ±1 (times any scale): the
  // larger pair of the diagonal and the cross says which family it is.
  const int64_t straight = std::llabs(int64_t{m[0]}) + std::llabs(int64_t{m[4]});
  const int64_t crossed = std::llabs(int64_t{m[1]}) + std::llabs(int64_t{m[3]});
  Orientation t;
  if (straight > crossed) {
    t.a = Sign(m[0]);
    t.b = t.c = 0;
    t.d = Sign(m[4]);
    // Anything off the diagonal is a free angle or a shear.
    if (t.a == 0 || t.d == 0 || m[1] != 0 || m[3] != 0) return o;
  } else {
    t.a = t.d = 0;
    t.b = Sign(m[1]);
    t.c = Sign(m[3]);
    if (t.b == 0 || t.c == 0 || m[0] != 0 || m[4] != 0) return o;
  }
  return t;
}

void TurnPicture(const Orientation& o, const uint8_t* src, size_t srcStride, int w, int h,
                 uint8_t* dst, size_t dstStride) {
  // The shown place of (0, 0) and the steps for one pixel right and one
  // line down in the coded picture, in bytes of `dst`.
  const ptrdiff_t col = 3, row = static_cast<ptrdiff_t>(dstStride);
  const int X0 = (o.a < 0 ? w - 1 : 0) + (o.c < 0 ? h - 1 : 0);
  const int Y0 = (o.b < 0 ? w - 1 : 0) + (o.d < 0 ? h - 1 : 0);
  const ptrdiff_t stepX = o.a * col + o.b * row;
  const ptrdiff_t stepY = o.c * col + o.d * row;
  uint8_t* origin = dst + static_cast<ptrdiff_t>(Y0) * row + static_cast<ptrdiff_t>(X0) * col;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * srcStride;
    uint8_t* p = origin + y * stepY;
    for (int x = 0; x < w; ++x, s += 3, p += stepX) std::memcpy(p, s, 3);
  }
}

}  // namespace zebconv
