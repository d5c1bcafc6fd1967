#include "zebview/engine/yjk.h"

#include "zebformat/frame.h"

namespace {

// A raw 6-bit two's-complement field as -32..31.
inline int SignExtend6(int field) { return (field & 0x20) ? field - 64 : field; }

// 5-bit component, clamped to 0..31, widened to 8 bits with its top bits
// repeated below (0 -> 0, 16 -> 132, 31 -> 255).
inline uint32_t Widen5(int v) {
  v = v < 0 ? 0 : (v > 31 ? 31 : v);
  return static_cast<uint32_t>((v << 3) | (v >> 2));
}

// The pixel for luminance y given the group's signed J, K and its blue
// offset q(K, 4) + q(J, 2) (C++ division truncates toward zero).
inline uint32_t Pixel(int y, int j, int k, int blueOffset) {
  uint32_t r = Widen5(y + j);
  uint32_t g = Widen5(y + k);
  uint32_t b = Widen5(((5 * y) >> 2) - blueOffset);  // y >= 0: shift == q(5y, 4)
  return (r << 16) | (g << 8) | b;
}

}  // namespace

uint32_t YJK24(int y, int j, int k) {
  int sj = SignExtend6(j & 0x3f);
  int sk = SignExtend6(k & 0x3f);
  return Pixel(y, sj, sk, sk / 4 + sj / 2);
}

int DecodeYJK32(uint32_t* dest, const uint8_t* src) {
  using zebformat::kPictureHeight;
  using zebformat::kPictureWidth;
  for (int line = 0; line < kPictureHeight; ++line) {
    // The picture's top line is the last row of the bottom-up bitmap.
    uint32_t* row = dest + (kPictureHeight - 1 - line) * kPictureWidth;
    const uint8_t* in = src + line * kPictureWidth;
    for (int x = 0; x < kPictureWidth; x += 4) {
      const uint8_t b0 = in[x], b1 = in[x + 1], b2 = in[x + 2], b3 = in[x + 3];
      int k = SignExtend6(((b1 & 7) << 3) | (b0 & 7));
      int j = SignExtend6(((b3 & 7) << 3) | (b2 & 7));
      int blueOffset = k / 4 + j / 2;
      row[x] = Pixel(b0 >> 3, j, k, blueOffset);
      row[x + 1] = Pixel(b1 >> 3, j, k, blueOffset);
      row[x + 2] = Pixel(b2 >> 3, j, k, blueOffset);
      row[x + 3] = Pixel(b3 >> 3, j, k, blueOffset);
    }
  }
  return 1;
}
