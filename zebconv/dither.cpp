#include "zebconv/dither.h"

#include <algorithm>
#include <cmath>

#include "zebformat/frame.h"

namespace zebconv {

inline double DitherQuantizer::Triangular(uint64_t& state) {
  // xorshift64*; its two halves are the two uniform draws (converted as
  // signed numbers, which the processor does in one step).
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  const uint64_t r = state * 0x2545F4914F6CDD1Dull;
  // Their sum below 2^33 is exact in either form, so it is converted once.
  const int64_t sum = static_cast<int64_t>(r & 0xFFFFFFFFu) + static_cast<int64_t>(r >> 32);
  return static_cast<double>(sum) * (1.0 / 4294967296.0) - 1.0;
}

namespace {

// floor() without a call into the library (the baseline instruction set
// has no rounding instruction); |x| below 2^31. Without a branch: which
// way it goes follows the sign of the sound, which no prediction follows.
int64_t Floor(double x) {
  const int64_t i = static_cast<int64_t>(x);
  return i - static_cast<int64_t>(static_cast<double>(i) > x);
}

}  // namespace

inline uint8_t DitherQuantizer::Quantize(float sample, double amount, uint64_t& state,
                                         int64_t& clamped) {
  // NaN counts as silence; far beyond the range is beyond it.
  double v = std::isnan(sample) ? 0.0 : std::clamp(static_cast<double>(sample), -4.0, 4.0) * 128.0;
  // One draw for every sample, so that the sequence does not depend on
  // the sound; a sample on a step is exact already (silence above all).
  const double d = Triangular(state);
  if (v != static_cast<double>(Floor(v))) v += amount * d;
  // Rounded, in whole steps from 0 (exact as integers).
  const int64_t q = Floor(v + 0.5) + zebformat::kSilence;
  if (q < 0 || q > 255) {
    ++clamped;
    return q < 0 ? 0 : 255;
  }
  return static_cast<uint8_t>(q);
}

uint8_t DitherQuantizer::Quantize(float sample) {
  return Quantize(sample, amount_, state_, clamped_);
}

void DitherQuantizer::Quantize(const float* in, uint8_t* out, size_t n) {
  // The generator's state in a local copy: the bytes written could alias
  // the members, which would be stored and loaded again every sample.
  uint64_t state = state_;
  int64_t clamped = clamped_;
  for (size_t i = 0; i < n; ++i) out[i] = Quantize(in[i], amount_, state, clamped);
  state_ = state;
  clamped_ = clamped;
}

}  // namespace zebconv
