#include "zebconv/limiter.h"

#include <algorithm>
#include <cmath>

namespace zebconv {

PeakLimiter::PeakLimiter(double ceiling, int lookAhead, double release)
    : ceiling_(ceiling),
      lookAhead_(std::max(1, lookAhead)),
      release_(release),
      delayed_(static_cast<size_t>(lookAhead_), 0.0f),
      need_(static_cast<size_t>(lookAhead_), 1.0),
      held_(static_cast<size_t>(lookAhead_), 1.0),
      sum_(lookAhead_),
      inverse_((lookAhead_ & (lookAhead_ - 1)) == 0 ? 1.0 / lookAhead_ : 0.0) {}

float PeakLimiter::Step(float sample) {
  const double magnitude = std::fabs(static_cast<double>(sample));
  const size_t n = static_cast<size_t>(lookAhead_);
  // The oldest sample leaves as this one comes in.
  const size_t oldest = at_ + 1 == n ? 0 : at_ + 1;
  delayed_[at_] = std::isnan(sample) ? 0.0f : sample;
  needing_ -= need_[at_] < 1.0;
  need_[at_] = magnitude > ceiling_ ? ceiling_ / magnitude : 1.0;
  needing_ += need_[at_] < 1.0;
  // Held: the lowest need of the window; released: rising slowly towards 1.
  double hold = 1.0;
  if (needing_ > 0) {
    for (double g : need_) hold = std::min(hold, g);
  }
  // Released all the way (where the rise no longer changes the gain, at 1
  // or just below it), the gain stays as it is while nothing holds it
  // lower: known without the arithmetic, which would otherwise make every
  // sample wait for the one before.
  if (gain_ != released_ || hold < gain_) {
    const double risen = gain_ + release_ * (1.0 - gain_);
    if (risen == gain_) released_ = gain_;
    gain_ = std::min(hold, risen);
  }
  sum_ += gain_ - held_[at_];
  held_[at_] = gain_;
  // The running sum is summed afresh once a window, so that it cannot
  // drift.
  if (oldest == 0) {
    sum_ = 0;
    for (double g : held_) sum_ += g;
  }
  // The mean over the window ramps down before the peak reaches the output.
  // (Over a window of a power of two, by its inverse: exactly the same,
  // without a division per sample.)
  const double mean = inverse_ > 0 ? sum_ * inverse_ : sum_ / static_cast<double>(n);
  const double gain = std::min(1.0, mean);
  lowest_ = std::min(lowest_, gain);
  const float out = static_cast<float>(delayed_[oldest] * gain);
  at_ = oldest;
  return out;
}

}  // namespace zebconv
