// From sound in floating point (1 = full scale) to the 8-bit unsigned
// samples of a ZEB frame: rounded to the nearest step (no offset of half a
// step), with triangular dither of one step each way (the sum of two
// uniform draws), so that the error of quiet sound is a steady hiss that
// does not follow the signal. Sound exactly on a step (digital silence
// among others) has no error to spread and is taken as it is, so silence
// stays exactly 128. Samples beyond the range are clamped to 0 and 255.
// The draws come from a fixed sequence: a conversion gives the same bytes
// every time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zebconv {

class DitherQuantizer {
 public:
  // `amount` scales the dither (1: one step each way; 0: plain rounding).
  explicit DitherQuantizer(double amount = 1.0) : amount_(amount) {}
  uint8_t Quantize(float sample);
  // The same as sample by sample.
  void Quantize(const float* in, uint8_t* out, size_t n);
  // Samples clamped so far (their rounded value lay outside 0..255).
  int64_t Clamped() const { return clamped_; }

 private:
  // The sum of two uniform draws, -1 .. 1, from the generator's `state`.
  static double Triangular(uint64_t& state);
  static uint8_t Quantize(float sample, double amount, uint64_t& state, int64_t& clamped);
  double amount_;
  uint64_t state_ = 0x9E3779B97F4A7C15ull;
  int64_t clamped_ = 0;
};

}  // namespace zebconv
