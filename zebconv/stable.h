// Pictures that hold still (-STABLE): each frame's YJK codes are those of
// the encoder, except in the groups of four pixels whose source has not
// really changed since their codes were made, where the codes of the
// frame before are kept, as long as they are not much worse than the
// encoder's. Camera and compression noise then no longer make still parts
// shimmer; moving parts and cuts get the encoder's codes.
//
// The encoder runs first and alone (so frames may be encoded side by side);
// the stabilizer then takes the frames one after the other, in their order,
// and is cheap. At a scene cut, at the first frame and after a jump, a
// frame is the encoder's own, byte for byte.
#pragma once

#include <cstdint>
#include <vector>

namespace zebconv {

// What decides between keeping a group's codes and taking the encoder's.
// The defaults are the measured ones (docs/PERFORMANCE.md).
struct StableTuning {
  // A group is within the noise of the source its codes were made from
  // when the sum of the absolute differences of its twelve channel values
  // is at most `noiseSum` and none differs by more than `noiseMax` (8-bit).
  int noiseSum = 96;
  int noiseMax = 24;
  // Kept codes may be worse than the encoder's by this share of the
  // encoder's squared error of the group, plus `marginFlat` (8-bit units
  // squared), ...
  int marginPercent = 30;
  int marginFlat = 600;
  // ... and all the kept groups together by at most this share (in
  // thousandths) of the encoder's squared error of the whole picture
  // (0.25 dB is 59): the worst kept groups are encoded afresh until they
  // fit.
  int budgetPermille = 59;
  // The part of a group's excess that the noise explains and the budget
  // does not count: this share of the squared change from the frame
  // before of the groups that changed least (the lowest tenth).
  int noisePercent = 100;
  // Where the scene stands still the budget grows by up to this much
  // (thousandths of the encoder's error): the noise itself, not the
  // scene, is what kept codes do not follow.
  int stillPermille = 100;
  // A scene cut: the mean absolute difference of the channel values
  // against the frame before, in sixteenths of an 8-bit step, above this.
  int cutMad16 = 20 * 16;
};

// What the stabilizer did with one frame.
struct StableOutcome {
  bool afresh = true;   // the encoder's frame whole (first, cut or jump)
  int kept = 0;         // groups whose codes were kept from the frame before
  int groups = 0;       // groups carrying picture
};

// The codes and source pictures of the frames before, carried from frame
// to frame. Used by one thread at a time, on the frames in their order.
class StableCodes {
 public:
  explicit StableCodes(const StableTuning& tuning = StableTuning());

  // The next frame starts afresh.
  void Reset();
  // The most source pictures one frame may step over from the one before;
  // a frame further on (or back) starts afresh. 0: no limit.
  void SetMaxStep(int64_t step) { maxStep_ = step; }

  // `codes`: bytes 0..13567 of a frame as the encoder made them from
  // `picture` (w x h, as the encoders take it; with `mono` the grey value
  // in each pixel's first byte). Replaced where the frame before's codes
  // still serve; the result is what the next frame is compared with.
  // `source`: the number of the source picture, for jumps.
  StableOutcome Stabilize(uint8_t* codes, const uint8_t* picture, int w, int h, bool mono,
                          int64_t source);

 private:
  StableTuning tuning_;
  bool have_ = false;
  int64_t lastSource_ = 0;
  int64_t maxStep_ = 0;
  std::vector<uint8_t> codes_;  // the frame before's codes (13568 bytes)
  // Per pixel (blue, green, red): the source its group's codes were made
  // from, the frame before's, the one before that, and this frame's.
  std::vector<uint8_t> made_;
  std::vector<uint8_t> last_;
  std::vector<uint8_t> before_;
  std::vector<uint8_t> now_;
  bool haveBefore_ = false;  // before_ holds the frame before the last
  std::vector<uint8_t> shown_;  // per group: carries picture
  struct Candidate {
    int64_t excess;
    int group;
  };
  std::vector<Candidate> candidates_;
  std::vector<int> changes_;
};

}  // namespace zebconv
