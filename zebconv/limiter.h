// A peak limiter that looks ahead: every sample comes out `Delay()`
// samples late, no louder than the ceiling, its gain reduced smoothly
// before a peak (a ramp over the look-ahead) and released slowly after it.
// The gain at each sample is the mean, over the look-ahead, of a gain that
// holds the lowest need of the look-ahead window and rises only slowly, so
// it never exceeds what any sample in the window needs.
#pragma once

#include <cstddef>
#include <vector>

namespace zebconv {

class PeakLimiter {
 public:
  // `ceiling` the highest magnitude let out (linear), `lookAhead` samples
  // (at least 1), `release` the share of the way back to unity gain taken
  // at each sample.
  PeakLimiter(double ceiling, int lookAhead, double release);
  // Takes one sample and gives the one `Delay()` samples before it (0
  // while the delay fills).
  float Step(float sample);
  int Delay() const { return lookAhead_ - 1; }
  // The lowest gain applied so far.
  double LowestGain() const { return lowest_; }

 private:
  double ceiling_;
  int lookAhead_;
  double release_;
  std::vector<float> delayed_;  // the last lookAhead samples
  std::vector<double> need_;    // the gain each of them needs
  std::vector<double> held_;    // the held and released gain, last lookAhead
  size_t at_ = 0;
  int needing_ = 0;    // samples of the window that need less than unity
  double sum_ = 0;     // of held_
  double inverse_;     // 1 / lookAhead_ where that is a power of two, else 0
  double gain_ = 1.0;
  double released_ = 1.0;  // a gain the release leaves as it is
  double lowest_ = 1.0;
};

}  // namespace zebconv
