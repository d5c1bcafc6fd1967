#include "zebconv/loudness.h"

#include <algorithm>
#include <cmath>

namespace zebconv {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The offset of the loudness scale: a full-scale 1 kHz sine in one channel
// reads -3.01 LUFS.
constexpr double kOffset = -0.691;
constexpr double kAbsoluteGate = -70.0;
constexpr double kRelativeGate = -10.0;

// The two stages of the K-weighting, from their analogue prototypes by the
// bilinear transform at `rate`: the high shelf (the head's effect) ...
Biquad Shelf(int rate) {
  const double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
  const double k = std::tan(kPi * f0 / rate);
  const double vh = std::pow(10.0, gain / 20.0);
  const double vb = std::pow(vh, 0.4996667741545416);
  const double a0 = 1.0 + k / q + k * k;
  Biquad s;
  s.b0 = (vh + vb * k / q + k * k) / a0;
  s.b1 = 2.0 * (k * k - vh) / a0;
  s.b2 = (vh - vb * k / q + k * k) / a0;
  s.a1 = 2.0 * (k * k - 1.0) / a0;
  s.a2 = (1.0 - k / q + k * k) / a0;
  return s;
}

// ... and the high pass.
Biquad HighPass(int rate) {
  const double f0 = 38.13547087602444, q = 0.5003270373238773;
  const double k = std::tan(kPi * f0 / rate);
  const double a0 = 1.0 + k / q + k * k;
  Biquad s;
  s.b0 = 1.0;
  s.b1 = -2.0;
  s.b2 = 1.0;
  s.a1 = 2.0 * (k * k - 1.0) / a0;
  s.a2 = (1.0 - k / q + k * k) / a0;
  return s;
}

double Lufs(double meanSquare) {
  return meanSquare > 0 ? kOffset + 10.0 * std::log10(meanSquare) : -HUGE_VAL;
}

}  // namespace

double Decibels(double linear) { return linear > 0 ? 20.0 * std::log10(linear) : -HUGE_VAL; }

LoudnessMeter::LoudnessMeter(int sampleRate)
    : shelf_(Shelf(sampleRate)),
      highPass_(HighPass(sampleRate)),
      blockSamples_(4 * std::max(1, (sampleRate + 5) / 10)),
      stepSamples_(std::max(1, (sampleRate + 5) / 10)) {}

void LoudnessMeter::Add(float sample) {
  const double y = highPass_.Step(shelf_.Step(sample));
  current_ += y * y;
  if (++inStep_ < stepSamples_) return;
  CompleteStep();
}

void LoudnessMeter::CompleteStep() {
  // A step of 100 ms is complete: the block of the last four ends here.
  std::rotate(steps_, steps_ + 1, steps_ + 4);
  steps_[3] = current_;
  current_ = 0;
  inStep_ = 0;
  if (stepsFilled_ < 4) ++stepsFilled_;
  if (stepsFilled_ == 4) {
    blocks_.push_back((steps_[0] + steps_[1] + steps_[2] + steps_[3]) / blockSamples_);
  }
}

void LoudnessMeter::Add(const float* samples, size_t n) {
  // The same sums as sample by sample, in the same order, with the
  // filters' state in local copies: kept in registers, not stored and
  // loaded again between one sample and the next.
  Biquad shelf = shelf_, highPass = highPass_;
  double current = current_;
  for (size_t i = 0; i < n;) {
    const size_t run = std::min(n - i, static_cast<size_t>(stepSamples_ - inStep_));
    for (const float* x = samples + i; x != samples + i + run; ++x) {
      const double y = highPass.Step(shelf.Step(*x));
      current += y * y;
    }
    i += run;
    inStep_ += static_cast<int>(run);
    if (inStep_ < stepSamples_) break;
    current_ = current;
    shelf_ = shelf;
    highPass_ = highPass;
    CompleteStep();
    current = 0;
  }
  current_ = current;
  shelf_ = shelf;
  highPass_ = highPass;
}

double LoudnessMeter::Integrated() const {
  double sum = 0;
  size_t count = 0;
  for (double z : blocks_) {
    if (Lufs(z) > kAbsoluteGate) {
      sum += z;
      ++count;
    }
  }
  if (count == 0) return -HUGE_VAL;
  const double relative = Lufs(sum / count) + kRelativeGate;
  sum = 0;
  count = 0;
  for (double z : blocks_) {
    const double l = Lufs(z);
    if (l > kAbsoluteGate && l > relative) {
      sum += z;
      ++count;
    }
  }
  return count == 0 ? -HUGE_VAL : Lufs(sum / count);
}

namespace {

// The interpolation between samples at a quarter, a half and three
// quarters of a sample: a windowed sinc over 12 samples.
double Interpolation(int phase, int tap, int taps) {
  const double u = (tap - (taps / 2 - 1)) - phase / 4.0;
  const double half = taps / 2 + 0.5;
  const double window = 0.5 * (1.0 + std::cos(kPi * u / half));
  const double sinc = u == 0 ? 1.0 : std::sin(kPi * u) / (kPi * u);
  return sinc * window;
}

}  // namespace

TruePeakMeter::TruePeakMeter() {
  for (int phase = 1; phase < 4; ++phase) {
    double sum = 0;
    for (int k = 0; k < kTaps; ++k) {
      coeff_[k][phase - 1] = static_cast<float>(Interpolation(phase, k, kTaps));
      sum += std::fabs(coeff_[k][phase - 1]);
    }
    // A little over, for the rounding of the sums in float.
    reach_ = std::max(reach_, sum * 1.001);
  }
}

void TruePeakMeter::Add(float sample) {
  history_[at_] = history_[at_ + kTaps] = sample;
  at_ = (at_ + 1) % kTaps;
  samplePeak_ = std::max(samplePeak_, static_cast<double>(std::fabs(sample)));
  peak_ = std::max(peak_, samplePeak_);
  const float* window = history_ + at_;  // oldest first
  float highest = 0;
  for (int k = 0; k < kTaps; ++k) highest = std::max(highest, std::fabs(window[k]));
  if (highest * reach_ <= peak_) return;
  float y[4] = {0, 0, 0, 0};
  for (int k = 0; k < kTaps; ++k) {
    for (int p = 0; p < 4; ++p) y[p] += window[k] * coeff_[k][p];
  }
  for (int p = 0; p < 3; ++p) peak_ = std::max(peak_, static_cast<double>(std::fabs(y[p])));
}

void TruePeakMeter::Add(const float* samples, size_t n) {
  // Runs of samples whose windows all lie below what could raise the peak
  // (their highest magnitude, times the reach, at or below the peak found
  // before the run) are only taken into the sample peak and the history:
  // sample by sample, each of those windows would be passed over. A
  // window reaches kTaps - 1 samples back, so the first of those come
  // sample by sample.
  constexpr size_t kRun = 16;
  size_t i = 0;
  for (; i < n && i < kTaps - 1; ++i) Add(samples[i]);
  for (; i + kRun <= n; i += kRun) {
    float highest = 0;
    for (const float* x = samples + i - (kTaps - 1); x != samples + i + kRun; ++x) {
      highest = std::max(highest, std::fabs(*x));
    }
    if (highest * reach_ > peak_) {
      for (size_t k = i; k < i + kRun; ++k) Add(samples[k]);
      continue;
    }
    samplePeak_ = std::max(samplePeak_, static_cast<double>(highest));
    peak_ = std::max(peak_, samplePeak_);
    const float* last = samples + i + kRun - kTaps;
    for (int k = 0; k < kTaps; ++k) history_[k] = history_[k + kTaps] = last[k];
    at_ = 0;
  }
  for (; i < n; ++i) Add(samples[i]);
}

}  // namespace zebconv
