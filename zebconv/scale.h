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
};
ResamplePlan MakeResamplePlan(int n, int m);

// Resamples one line of `plan.n` samples of `channels` bytes each (source
// samples `srcStep` bytes apart) to `plan.m` samples `dstStep` bytes apart.
void ResampleLine(const ResamplePlan& plan, const uint8_t* src, size_t srcStep, uint8_t* dst,
                  size_t dstStep, int channels);

// The scaled size and the gcd-reduced ratios against the source size.
struct ImageScale {
  int sw = 0, sh = 0;  // source
  int w = 0, h = 0;    // scaled
  ResamplePlan across, down;
};
ImageScale MakeImageScale(int sw, int sh, int w, int h);

// Scales the source rows (bottom line first, SourceStride(sw) apart) into the
// packed picture of w * h pixels. False only when the temporary buffer
// cannot be had.
bool ScaleImage(const ImageScale& scale, uint8_t* picture, const uint8_t* rows);

// Grey value of a pixel from its blue, green and red bytes.
inline int GreyValue(int b, int g, int r) { return (27 * b + 153 * g + 76 * r) / 256; }

// Replaces every pixel by its grey value in all three bytes. Always true.
bool MonoImage(uint8_t* picture, int w, int h);

}  // namespace zebconv
