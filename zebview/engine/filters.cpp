#include "zebview/engine/filters.h"

#include "zebview/engine/filters_detail.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>

#include "zebformat/frame.h"

namespace {

using zebformat::kPictureHeight;
using zebformat::kPictureWidth;
using zebformat::kPixelCount;

using zeb::filters::kChromaLimit;
using zeb::filters::kLumaLimit;
using zeb::filters::kOutsideLuma;
using zeb::filters::kPadCount;
using zeb::filters::kPadWidth;

constexpr int kCentreWeight = 6;
constexpr int kNeighbourWeight = 4;

// Weight sums are 6 + 4n for n = 0..8 neighbours used. Dividing by them is
// a multiply and a shift: with m = floor(2^40 / w) + 1 the quotient
// (a * m) >> 40 is exact for 0 <= a < 2^30 / w, far above what the sums
// reach (255 * 38 * 1024 < 2^24).
constexpr int kRecipShift = 40;
struct Reciprocals {
  uint64_t m[9];
  constexpr Reciprocals() : m{} {
    for (int n = 0; n <= 8; ++n) {
      uint64_t w = kCentreWeight + kNeighbourWeight * n;
      m[n] = (uint64_t{1} << kRecipShift) / w + 1;
    }
  }
};
constexpr Reciprocals kRecip;

// q(a, w), truncated toward zero, for a weight sum w = 6 + 4n.
// The sign is taken off and put back without a branch, as colour
// differences are as often negative as not.
inline int DivideByWeight(int a, int n) {
  const int sign = a >> 31;  // 0 or -1
  const uint64_t magnitude = static_cast<uint32_t>((a ^ sign) - sign);
  const int q = static_cast<int>((magnitude * kRecip.m[n]) >> kRecipShift);
  return (q ^ sign) - sign;
}

// q(v, 1024) clamped to 0..255. A negative v clamps to 0 whichever way it
// is rounded, so an arithmetic shift serves.
inline uint32_t Clamp8(int v) {
  v >>= 10;
  return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// |a - b| <= limit, for 16-bit values, without branches.
inline int16_t Near(int16_t a, int16_t b, int limit) {
  return static_cast<int16_t>(static_cast<uint16_t>(a - b + limit) <= 2 * limit);
}

// Sums over the used neighbours of one line's pixels (centre left out).
struct LineSums {
  int16_t used[kPictureWidth];
  int16_t luma[kPictureWidth];
  int16_t cb[kPictureWidth];
  int16_t cr[kPictureWidth];
};

void SumNeighbours(const int16_t* __restrict lumaPlane, const int16_t* __restrict cbPlane,
                   const int16_t* __restrict crPlane, int base, LineSums* __restrict sums) {
  static constexpr int kOffsets[8] = {
      -kPadWidth - 1, -kPadWidth, -kPadWidth + 1, -1, 1, kPadWidth - 1, kPadWidth, kPadWidth + 1};
  for (int x = 0; x < kPictureWidth; ++x) {
    sums->used[x] = 0;
    sums->luma[x] = 0;
    sums->cb[x] = 0;
    sums->cr[x] = 0;
  }
  for (int o : kOffsets) {
    const int16_t* yc = lumaPlane + base;
    const int16_t* cbc = cbPlane + base;
    const int16_t* crc = crPlane + base;
    const int16_t* yn = lumaPlane + base + o;
    const int16_t* cbn = cbPlane + base + o;
    const int16_t* crn = crPlane + base + o;
    for (int x = 0; x < kPictureWidth; ++x) {
      const int16_t use = static_cast<int16_t>(Near(yn[x], yc[x], kLumaLimit) & Near(cbn[x], cbc[x], kChromaLimit) &
                                               Near(crn[x], crc[x], kChromaLimit));
      const int16_t mask = static_cast<int16_t>(-use);
      sums->used[x] = static_cast<int16_t>(sums->used[x] + use);
      sums->luma[x] = static_cast<int16_t>(sums->luma[x] + (yn[x] & mask));
      sums->cb[x] = static_cast<int16_t>(sums->cb[x] + (cbn[x] & mask));
      sums->cr[x] = static_cast<int16_t>(sums->cr[x] + (crn[x] & mask));
    }
  }
}

}  // namespace

namespace zeb::filters {

void LPFPlain(uint32_t* dst, const uint32_t* src) {
  int16_t lumaPlane[kPadCount];
  int16_t cbPlane[kPadCount];
  int16_t crPlane[kPadCount];

  for (int i = 0; i < kPadCount; ++i) {
    lumaPlane[i] = kOutsideLuma;
    cbPlane[i] = 0;
    crPlane[i] = 0;
  }
  for (int y = 0; y < kPictureHeight; ++y) {
    const uint32_t* in = src + y * kPictureWidth;
    const int base = (y + 1) * kPadWidth + 1;
    for (int x = 0; x < kPictureWidth; ++x) {
      const int r = static_cast<int>((in[x] >> 16) & 0xff);
      const int g = static_cast<int>((in[x] >> 8) & 0xff);
      const int b = static_cast<int>(in[x] & 0xff);
      lumaPlane[base + x] = static_cast<int16_t>((306 * r + 601 * g + 117 * b) >> 10);
      cbPlane[base + x] = static_cast<int16_t>((-172 * r - 340 * g + 512 * b) / 1024);
      crPlane[base + x] = static_cast<int16_t>((512 * r - 428 * g - 84 * b) / 1024);
    }
  }

  LineSums sums;
  for (int y = 0; y < kPictureHeight; ++y) {
    const int base = (y + 1) * kPadWidth + 1;
    SumNeighbours(lumaPlane, cbPlane, crPlane, base, &sums);
    uint32_t* out = dst + y * kPictureWidth;
    for (int x = 0; x < kPictureWidth; ++x) {
      const int p = base + x;
      const int used = sums.used[x];
      const int sy = kCentreWeight * lumaPlane[p] + kNeighbourWeight * sums.luma[x];
      const int scb = kCentreWeight * cbPlane[p] + kNeighbourWeight * sums.cb[x];
      const int scr = kCentreWeight * crPlane[p] + kNeighbourWeight * sums.cr[x];
      const int luma = DivideByWeight(sy * 1024, used);  // ten fraction bits
      const int cb = DivideByWeight(scb, used);
      const int cr = DivideByWeight(scr, used);
      const uint32_t blue = Clamp8(luma + 1815 * cb);
      const uint32_t red = Clamp8(luma + 1436 * cr);
      const uint32_t green = Clamp8(luma - 731 * cr - 352 * cb);
      out[x] = blue | (green << 8) | (red << 16);
    }
  }
}

void MakeCurve(uint8_t curve[256], int contrast, int bright) {
  // Steps outside -31..31 would divide by zero at 32; keep to the range.
  contrast = Clamp(contrast, -31, 31);
  bright = Clamp(bright, -31, 31);
  const int a = 8 * contrast;
  const int b = 255 * bright / 31;
  const int offset = a > 0 ? b - 255 * a / (2 * (255 - a)) : b - a / 2;
  for (int v = 0; v < 256; ++v) {
    int out;
    if (a == 0) {
      out = v + b;
    } else if (a > 0) {
      out = 255 * v / (256 - a) + offset;
    } else {
      out = (a + 255) * v / 255 + offset;
    }
    curve[v] = static_cast<uint8_t>(Clamp(out, 0, 255));
  }
}

void AdjustPlain(uint32_t* dst, const uint32_t* src, int contrast, int bright, int mono) {
  // The same curve applies to every component: work it out once per call.
  uint8_t curve[256];
  MakeCurve(curve, contrast, bright);

  if (mono) {
    for (int i = 0; i < kPixelCount; ++i) {
      const uint32_t p = src[i];
      const uint32_t r = curve[(p >> 16) & 0xff], g = curve[(p >> 8) & 0xff], bl = curve[p & 0xff];
      const uint32_t grey = (4 * r + 9 * g + 2 * bl) >> 4;
      dst[i] = grey | (grey << 8) | (grey << 16);
    }
  } else {
    for (int i = 0; i < kPixelCount; ++i) {
      const uint32_t p = src[i];
      dst[i] = curve[p & 0xff] | (uint32_t{curve[(p >> 8) & 0xff]} << 8) |
               (uint32_t{curve[(p >> 16) & 0xff]} << 16);
    }
  }
}

}  // namespace zeb::filters

void LPF(uint32_t* dst, const uint32_t* src) {
#if ZEB_FILTERS_SSE2
  zeb::filters::LPFSse2(dst, src);
#else
  zeb::filters::LPFPlain(dst, src);
#endif
}

void Adjust(uint32_t* dst, const uint32_t* src, int contrast, int bright, int mono) {
#if ZEB_FILTERS_SSE2
  zeb::filters::AdjustSse2(dst, src, contrast, bright, mono);
#else
  zeb::filters::AdjustPlain(dst, src, contrast, bright, mono);
#endif
}
