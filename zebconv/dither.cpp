#include "zebconv/dither.h"

#include <algorithm>
#include <cmath>

#include "zebformat/frame.h"

namespace zebconv {

double DitherQuantizer::Triangular() {
  // xorshift64*; its two halves are the two uniform draws (converted as
  // signed numbers, which the processor does in one step).
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  const uint64_t r = state_ * 0x2545F4914F6CDD1Dull;
  const double a = static_cast<double>(static_cast<int64_t>(r & 0xFFFFFFFFu));
  const double b = static_cast<double>(static_cast<int64_t>(r >> 32));
  return (a + b) * (1.0 / 4294967296.0) - 1.0;
}

namespace {

// floor() without a call into the library (the baseline instruction set
// has no rounding instruction); |x| below 2^31.
double Floor(double x) {
  const double t = static_cast<double>(static_cast<int64_t>(x));
  return t > x ? t - 1.0 : t;
}

}  // namespace

uint8_t DitherQuantizer::Quantize(float sample) {
  // NaN counts as silence; far beyond the range is beyond it.
  double v = std::isnan(sample) ? 0.0 : std::clamp(static_cast<double>(sample), -4.0, 4.0) * 128.0;
  // One draw for every sample, so that the sequence does not depend on
  // the sound; a sample on a step is exact already (silence above all).
  const double d = Triangular();
  if (v != Floor(v)) v += amount_ * d;
  const double q = Floor(v + 0.5) + zebformat::kSilence;
  if (q < 0 || q > 255) {
    ++clamped_;
    return q < 0 ? 0 : 255;
  }
  return static_cast<uint8_t>(q);
}

}  // namespace zebconv
