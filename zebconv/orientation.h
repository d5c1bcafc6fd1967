// Turning pictures upright: a movie may store its pictures on their side
// (every portrait phone movie) with a display matrix that says how to show
// them. Only right angles and mirror images are taken; other matrices
// (free angles, shears) leave the picture as coded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zebconv {

// Where coded pixel (x, y) of a w x h picture is shown, y counted down:
// X = a x + c y and Y = b x + d y, moved to start at 0. Each of a, b, c, d
// is -1, 0 or 1, and the four make a turn by quarters, maybe mirrored.
struct Orientation {
  int a = 1, b = 0, c = 0, d = 1;
  bool Upright() const { return a == 1 && b == 0 && c == 0 && d == 1; }
  // The size of the picture shown.
  int ShownWidth(int w, int h) const { return a != 0 ? w : h; }
  int ShownHeight(int w, int h) const { return a != 0 ? h : w; }
};

// The orientation of a display matrix (nine 32-bit numbers, the first two
// columns in 16.16 fixed point, as movies store them).
Orientation OrientationOfMatrix(const int32_t matrix[9]);

// Copies the w x h picture of 3-byte pixels at `src` (rows `srcStride`
// apart, top line first) into `dst` as shown (rows `dstStride` apart).
void TurnPicture(const Orientation& o, const uint8_t* src, size_t srcStride, int w, int h,
                 uint8_t* dst, size_t dstStride);

}  // namespace zebconv
