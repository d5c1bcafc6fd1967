// Loudness and peak of a mono sound, measured as programme loudness is:
// K-weighting (a high shelf of +4 dB above about 1.7 kHz after a high pass
// at about 38 Hz, both designed for the sound's own sample rate), the mean
// square over blocks of 400 ms that start every 100 ms, and the integrated
// loudness of the blocks that pass two gates (absolute at -70 LUFS, then
// relative at 10 LU below the mean of those). A mono sound is one channel
// of weight 1: a full-scale 1 kHz sine reads -3.01 LUFS. The true peak is
// the highest magnitude of the sound oversampled four times.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zebconv {

// A second-order section, direct form I.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double Step(double x) {
    double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // What decays after sound stops would become subnormal, which the
    // processor computes a hundred times slower; it is 500 dB down. (A
    // selection, not a branch: the sign of sound changes all the time.)
    y = std::fabs(y) < 1e-25 ? 0.0 : y;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// The integrated loudness, fed sample by sample.
class LoudnessMeter {
 public:
  explicit LoudnessMeter(int sampleRate);
  void Add(const float* samples, size_t n);
  void Add(float sample);
  // In LUFS; -HUGE_VAL where no block passes the gates (silence, or less
  // than 400 ms of sound).
  double Integrated() const;

 private:
  void CompleteStep();  // current_ is the sum of a whole step
  Biquad shelf_, highPass_;
  int blockSamples_;  // 400 ms
  int stepSamples_;   // 100 ms
  // The squares of the last four steps and of the step being filled.
  double steps_[4] = {0, 0, 0, 0};
  int stepsFilled_ = 0;
  double current_ = 0;
  int inStep_ = 0;
  std::vector<double> blocks_;  // mean squares of the blocks
};

// The true peak (linear, 1 = full scale), fed sample by sample.
class TruePeakMeter {
 public:
  TruePeakMeter();
  void Add(const float* samples, size_t n);
  void Add(float sample);
  // The highest magnitude of the samples and between them.
  double Peak() const { return peak_; }
  // The highest magnitude of the samples alone.
  double SamplePeak() const { return samplePeak_; }

 private:
  static constexpr int kTaps = 12;  // per phase
  // For each tap, its weight in the phases a quarter, a half and three
  // quarters on (and a fourth of 0, so that the phases go in one vector).
  float coeff_[kTaps][4] = {};
  // The most the interpolation makes of the window's highest magnitude: a
  // window whose highest magnitude times this stays at or below the peak
  // found cannot raise it, and is not interpolated.
  double reach_ = 0;
  // The last kTaps samples, twice over, so that every window of them,
  // oldest first, lies in one piece.
  float history_[2 * kTaps] = {};
  int at_ = 0;
  double peak_ = 0;
  double samplePeak_ = 0;
};

// Linear to decibels (-HUGE_VAL for 0).
double Decibels(double linear);

}  // namespace zebconv
