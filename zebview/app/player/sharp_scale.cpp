/*
 * Scales a picture in two passes built on the same table: Taps works out the source pixels and
 * weight for each destination column and row, then SharpScale blends across into row buffers and
 * down between two of them.
 */
#include "zebview/app/player/sharp_scale.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zebview {
namespace {

// Along one axis, for each destination pixel: the two source pixels it
// takes from and the weight of the second in 1/65536.
struct Tap {
  int first = 0, second = 0;
  uint32_t weight = 0;
};

// For source 2 and dest 5, k is 2 and the scaled picture is 4 wide. Pixels 0 and 1 take source 0,
// pixels 3 and 4 take source 1, and pixel 2 falls at 1.5, giving a blend of both with weight
// 32768.
std::vector<Tap> Taps(int source, int dest) {
  std::vector<Tap> taps(static_cast<size_t>(dest));
  const int k = std::max(dest / source, 1);
  const int64_t scaled = int64_t{source} * k;  // the picture scaled by k
  for (int x = 0; x < dest; ++x) {
    // The centre of destination pixel x in the scaled picture, minus half
    // a pixel, in 1/65536: (x + 1/2) * scaled / dest - 1/2.
    int64_t q = ((2 * int64_t{x} + 1) * scaled * 65536) / (2 * int64_t{dest}) - 32768;
    // The outermost pixels can fall outside the picture's first or last pixel centre; clamping
    // keeps their indexes in range.
    q = std::clamp<int64_t>(q, 0, (scaled - 1) * 65536);
    int64_t j = q >> 16;
    uint32_t f = static_cast<uint32_t>(q & 0xffff);
    int64_t j2 = std::min<int64_t>(j + 1, scaled - 1);
    Tap& t = taps[static_cast<size_t>(x)];
    t.first = static_cast<int>(j / k);
    t.second = static_cast<int>(j2 / k);
    // Neighbours within one repeated source pixel need no blending, and weight 0 lets the later
    // steps simply copy.
    t.weight = t.first == t.second ? 0 : f;
  }
  return taps;
}

uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
  if (w == 0) return a;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t ca = (a >> shift) & 0xff, cb = (b >> shift) & 0xff;
    // The weights add up to 65536, and 32768 rounds to nearest; the largest sum still fits in 32
    // bits.
    uint32_t c = (ca * (65536 - w) + cb * w + 32768) >> 16;
    out |= c << shift;
  }
  return out;
}

}  // namespace

void SharpScale(const uint32_t* src, int sw, int sh, uint32_t* dst, int dw, int dh) {
  if (sw < 1 || sh < 1 || dw < 1 || dh < 1) return;
  const std::vector<Tap> across = Taps(sw, dw), down = Taps(sh, dh);
  std::vector<uint32_t> row1(static_cast<size_t>(dw)), row2(static_cast<size_t>(dw));
  auto scaleRow = [&](int y, std::vector<uint32_t>& row) {
    const uint32_t* line = src + static_cast<size_t>(y) * static_cast<size_t>(sw);
    for (int x = 0; x < dw; ++x) {
      const Tap& t = across[static_cast<size_t>(x)];
      row[static_cast<size_t>(x)] = Blend(line[t.first], line[t.second], t.weight);
    }
  };
  int have1 = -1, have2 = -1;
  for (int y = 0; y < dh; ++y) {
    const Tap& t = down[static_cast<size_t>(y)];
    // Source rows only move downwards, so the second row of one step is often the first of the
    // next; swapping saves scaling it again.
    if (have1 != t.first) {
      if (have2 == t.first) {
        std::swap(row1, row2);
        std::swap(have1, have2);
      } else {
        scaleRow(t.first, row1);
        have1 = t.first;
      }
    }
    uint32_t* out = dst + static_cast<size_t>(y) * static_cast<size_t>(dw);
    if (t.weight == 0) {
      std::copy(row1.begin(), row1.end(), out);
      continue;
    }
    if (have2 != t.second) {
      scaleRow(t.second, row2);
      have2 = t.second;
    }
    for (int x = 0; x < dw; ++x)
      out[x] = Blend(row1[static_cast<size_t>(x)], row2[static_cast<size_t>(x)], t.weight);
  }
}

}  // namespace zebview
