#include "zebconv/dither.h"

#include <algorithm>
#include <cmath>

#include "zebformat/frame.h"

namespace zebconv {

double DitherQuantizer::Uniform() {
  // xorshift64*: the top 53 bits as a fraction.
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  const uint64_t r = state_ * 0x2545F4914F6CDD1Dull;
  return static_cast<double>(r >> 11) * (1.0 / 9007199254740992.0) - 0.5;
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
  // A sample on a step is exact already (silence above all).
  if (v != Floor(v) && amount_ > 0) v += amount_ * (Uniform() + Uniform());
  const double q = Floor(v + 0.5) + zebformat::kSilence;
  if (q < 0 || q > 255) {
    ++clamped_;
    return q < 0 ? 0 : 255;
  }
  return static_cast<uint8_t>(q);
}

}  // namespace zebconv
