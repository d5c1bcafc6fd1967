// Scaling source pictures by exact whole-number area averaging, and turning
// them grey.
//
// Pictures here are 24-bit (blue, green, red) with the bottom line first.
// Source rows are padded to a multiple of 4 bytes; the scaled picture's rows
// are packed (w * 3 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zebconv/simd.h"

namespace zebconv {

// Row stride of a source picture sw pixels wide: sw * 3 rounded up to 4.
inline size_t SourceStride(int sw) { return (static_cast<size_t>(sw) * 3 + 3) & ~size_t{3}; }

// Exact division of sums 0..255 * d by the fixed divisor d, as a multiply
// and a shift: q = (n * m) >> 40 with m = 2^40 / d + 1 is exact while
// n * d < 2^40, which holds for every divisor below 65660.
class SumDivider {
 public:
  explicit SumDivider(int d = 1)
      : d_(d), m_(d < kLimit ? (uint64_t{1} << 40) / static_cast<uint64_t>(d) + 1 : 0) {}
  int operator()(int n) const {
    return m_ != 0 ? static_cast<int>((static_cast<uint64_t>(n) * m_) >> 40) : n / d_;
  }

 private:
  static constexpr int kLimit = 65660;
  int d_;
  uint64_t m_;
};

// Resampling n samples to m: each source sample is worth a units, each
// output sample covers b units (n * a == m * b). One step of the walk adds
// `units` times the source sample `source` to the output sample it belongs to.
struct ResampleStep {
  int source;
  int units;
};
struct ResamplePlan {
  int n = 0, m = 0, a = 1, b = 1;
  // For output sample i: steps[first[i] .. first[i + 1]).
  std::vector<int> first;
  std::vector<ResampleStep> steps;
  SumDivider divide;  // by b
  // Also by b, for sums of at most 255 * b (bytes times the units of one
  // output sample): (n * magic16) >> 16 >> shift16, the SSE2 code's
  // multiply, where a 16-bit multiplier does it; magic16 0 where none does.
  uint16_t magic16 = 0;
  int shift16 = 0;
};
ResamplePlan MakeResamplePlan(int n, int m);

// Resamples one line of `plan.n` samples of `channels` bytes each (source
// samples `srcStep` bytes apart) to `plan.m` samples `dstStep` bytes apart.
void ResampleLine(const ResamplePlan& plan, const uint8_t* src, size_t srcStep, uint8_t* dst,
                  size_t dstStep, int channels);

// The row reduction by a whole factor (plan.a == 1, plan.b > 1) over packed
// pixels: output pixels i0..i1 - 1 of the row `src` (plan.n pixels), written
// packed from `dst` on. ReduceRow takes the SSE2 code where there is one
// (every x86-64 processor has SSE2); the plain code is kept in step with it
// and both are tested for the same bytes.
// ZEBCONV_PLAIN_ONLY builds the plain code alone (to test it on x86-64).
#define ZEBCONV_SCALE_SSE2 ZEBCONV_SSE2
void ReduceRowPlain(const ResamplePlan& plan, const uint8_t* src, uint8_t* dst, int i0, int i1);
#if ZEBCONV_SCALE_SSE2
void ReduceRowSse2(const ResamplePlan& plan, const uint8_t* src, uint8_t* dst, int i0, int i1);
#endif
void ReduceRow(const ResamplePlan& plan, const uint8_t* src, uint8_t* dst, int i0, int i1);

// A rectangle of the scaled picture: columns x0..x1 - 1 and rows r0..r1 - 1
// of the picture buffer (rows counted from the bottom line, as stored).
struct PictureRegion {
  int x0 = 0, x1 = 0, r0 = 0, r1 = 0;
};
// The part of a w x h picture that lands in the 128 x 106 picture area, as
// the encoders place it (PlacePicture).
PictureRegion VisibleRegion(int w, int h);

// The scaled size, the gcd-reduced ratios against the source size, the part
// of the scaled picture that is computed, and the scaler's work memory
// (kept from frame to frame).
struct ImageScale {
  int sw = 0, sh = 0;  // source
  int w = 0, h = 0;    // scaled
  ResamplePlan across, down;
  PictureRegion region;
  std::vector<uint8_t> temp;
  std::vector<int> sums;
  // The source rows (from the bottom) that feed the region, as StartScale
  // found them.
  int sFirst = 0, sLast = -1;
};
// With `visibleOnly` only VisibleRegion(w, h) of the scaled picture is
// computed (the rest of the picture buffer is left as it is); otherwise the
// whole picture.
ImageScale MakeImageScale(int sw, int sh, int w, int h, bool visibleOnly = false);

// Scales the source rows (bottom line first, SourceStride(sw) apart) into the
// packed picture of w * h pixels. False only when the temporary buffer
// cannot be had.
bool ScaleImage(ImageScale& scale, uint8_t* picture, const uint8_t* rows);
// The same with the bottom line at `bottomRow` and each line `upStep` bytes
// from the one below it (negative for rows stored top line first).
bool ScaleImage(ImageScale& scale, uint8_t* picture, const uint8_t* bottomRow,
                ptrdiff_t upStep);

// ScaleImage in steps, for source rows that come one at a time, so that the
// whole source picture need never be held: StartScale makes room (false
// when it cannot be had), ScaleSourceRow reduces one source row across
// (row `fromTop` of sh, top line first; rows the region does not use are
// passed over), and once every row has come FinishScale reduces down into
// the picture. The bytes are those of ScaleImage.
bool StartScale(ImageScale& scale);
void ScaleSourceRow(ImageScale& scale, const uint8_t* row, int fromTop);
void FinishScale(ImageScale& scale, uint8_t* picture);
// FinishScale's down pass as plain code, and in SSE2 (sums of 16 bytes at a
// time: 16-bit ones divided by a multiply, 32-bit ones where a sum could
// pass 16 bits divided in float lanes), which FinishScale takes where there
// is one. The same bytes.
void FinishScalePlain(ImageScale& scale, uint8_t* picture);
#if ZEBCONV_SCALE_SSE2
void FinishScaleSse2(ImageScale& scale, uint8_t* picture);
#endif

// Grey value of a pixel from its blue, green and red bytes.
inline int GreyValue(int b, int g, int r) { return (27 * b + 153 * g + 76 * r) / 256; }

// Replaces every pixel by its grey value in all three bytes. Always true.
bool MonoImage(uint8_t* picture, int w, int h);
// The same for the pixels of `region` only.
void MonoRegion(uint8_t* picture, int w, const PictureRegion& region);

}  // namespace zebconv
