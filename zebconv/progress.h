// The progress line of a run: "\r%d/%d(%d)" before every output frame (the
// source frame, the last source frame and the output frame being made).
// When standard output is a terminal the line also says how far the run
// is (a percentage of the frames it will make), its speed (seconds of
// output made per second of real time) and the time left, and is written
// at most 10 times a second; otherwise it is written for every frame and
// is that text alone.
#pragma once

#include <cstdint>
#include <functional>

#include "zebconv/console.h"
#include "zebconv/frame_stepper.h"

namespace zebconv {

// The output frames a run of `frames` makes (its limit counted).
int64_t ExpectedFrames(const FrameSequence& frames);

class ProgressLine {
 public:
  // Milliseconds of a steady clock.
  using Clock = std::function<int64_t()>;
  static int64_t SteadyMs();

  // `total` output frames at `fps` are expected (0: not known); the run
  // starts now. `terminal`: standard output is a terminal.
  ProgressLine(Console& console, bool terminal, int64_t total, int fps, Clock now = SteadyMs);

  // Before the output frame after the `made` made so far, which shows
  // source frame `source` (of 0..last).
  void Before(int64_t source, int last, int64_t made);
  // The line as the run ends, before its "\n" or its failure line (then
  // the frame last given was not made): on a terminal the last state is
  // written; otherwise nothing.
  void Finish(bool allMade);

 private:
  void Write(int64_t made, int64_t now);

  Console& console_;
  const bool terminal_;
  const int64_t total_;
  const int fps_;
  const Clock now_;
  const int64_t started_;
  int64_t written_ = -1;  // when the line was last written (terminal)
  // The line's frame numbers as last given.
  int64_t source_ = 0;
  int last_ = 0;
  int64_t frame_ = 0;
  bool given_ = false;
};

}  // namespace zebconv
