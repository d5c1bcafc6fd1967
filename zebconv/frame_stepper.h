// The output frames of a run and the source pictures they show. Output
// frame k shows the picture at source frame start + k * rate / stepUnit
// (stepUnit = fps * scale of the source: a whole frame number and a part
// of one), while that is below `end`, for at most `limit` frames (0: no
// limit; a negative limit means one frame). The converter's loop, its
// picture feed and zebtool's comparison all step this way.
#pragma once

#include <cstdint>

namespace zebconv {

struct FrameSequence {
  int64_t start = 0;
  int64_t end = 0;
  int64_t rate = 1;
  int64_t stepUnit = 1;
  int64_t limit = 0;
  // Where in the start frame output frame 0 lies, in units of stepUnit
  // (0..stepUnit - 1): a start between two frames' times.
  int64_t startPart = 0;
};

class FrameStepper {
 public:
  explicit FrameStepper(const FrameSequence& frames)
      : frames_(frames), src_(frames.start), timeAcc_(frames.startPart) {}

  // Whether there is an output frame to make.
  bool Ongoing() const { return !limited_ && src_ < frames_.end; }
  // Whether the steps ran past the source's end (not into the limit).
  bool PastEnd() const { return !limited_ && src_ >= frames_.end; }
  // The source frame of the present output frame, and the part of a frame
  // (0..1) where its time lies.
  int64_t source() const { return src_; }
  double within() const {
    return static_cast<double>(timeAcc_) / static_cast<double>(frames_.stepUnit);
  }
  // Output frames made so far.
  int64_t made() const { return made_; }

  // Counts the present output frame as made and steps to the next one.
  void Advance() {
    ++made_;
    if (frames_.limit != 0 && made_ >= frames_.limit) {
      limited_ = true;
      return;
    }
    timeAcc_ += frames_.rate;
    if (timeAcc_ >= frames_.stepUnit) {
      src_ += timeAcc_ / frames_.stepUnit;
      timeAcc_ %= frames_.stepUnit;
    }
  }

 private:
  FrameSequence frames_;
  int64_t src_ = 0;
  int64_t timeAcc_ = 0;
  int64_t made_ = 0;
  bool limited_ = false;
};

}  // namespace zebconv
