#include "zebconv/dither.h"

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

uint8_t DitherQuantizer::Quantize(float sample) {
  const double steps = static_cast<double>(sample) * 128.0;
  double v = steps;
  // A sample on a step is exact already (silence above all).
  if (v != std::nearbyint(v) && amount_ > 0) v += amount_ * (Uniform() + Uniform());
  // NaN counts as silence.
  const double level = std::isnan(v) ? 0.0 : std::floor(v + 0.5);
  const double q = level + zebformat::kSilence;
  if (q < 0 || q > 255) {
    ++clamped_;
    return q < 0 ? 0 : 255;
  }
  return static_cast<uint8_t>(q);
}

}  // namespace zebconv
