#include "zebconv/timeline.h"

#include <algorithm>

namespace zebconv {

namespace {

constexpr int64_t kSecond = 1000000;
// A step back this large restarts the time line; the stamps of a stream
// stepping forward by more than kForward do too (a recording paused for
// long is no gap to wait through).
constexpr int64_t kBack = kSecond / 10;
constexpr int64_t kForward = 10 * kSecond;
// Presentation stamps of pictures come out of order by a few pictures; a
// step back by this much from the highest is more than reordering.
constexpr int64_t kReorderBack = kSecond;
// Stamps beyond this (a few hundred thousand years) are no time.
constexpr int64_t kFar = int64_t{1} << 62;

}  // namespace

bool TimelineScan::Add(int stream, int64_t pos, int64_t stamp, bool decoding, int64_t duration) {
  if (stamp == kNoTime || stream < 0 || stamp < -kFar || stamp > kFar) return true;
  if (static_cast<size_t>(stream) >= streams_.size()) streams_.resize(stream + 1);
  Stream& s = streams_[stream];
  // A packet from before the last jump in the file (demuxers hand some out
  // late) has the offset of its own place there and tells nothing new;
  // unless it jumped too, the first of its stream to come after the jump in
  // time (a packet of one stream may begin in the file before one of
  // another that the demuxer hands out first): then the jump begins with
  // it, where no packet handed out before the jump lies between.
  if (!jumps_.empty() && pos >= 0 && pos < jumps_.back().pos) {
    if (pos <= seenBefore_ || static_cast<size_t>(stream) >= before_.size()) return true;
    const Stream& b = before_[stream];
    const int64_t due = decoding ? b.next : b.highest;
    if (due == kNoTime) return true;
    const int64_t delta = stamp + offsetBefore_ - due;
    const int64_t back = decoding ? kBack : kReorderBack;
    if (delta >= -back && delta <= kForward) return true;
    jumps_.back().pos = pos;
  }
  const int64_t seenBefore = seen_;
  if (pos > seen_) seen_ = pos;
  const int64_t offset = OffsetAt(jumps_, pos, offset_);
  int64_t moved = stamp + offset;
  if (moved < -kFar || moved > kFar) return false;
  // Where this packet is due, and how far from there it is: decoding
  // stamps follow the decoding stamps before them; presentation stamps
  // (packets without a decoding stamp) the highest one, or, where stamps
  // never restart, the earliest of the last few.
  int64_t due = decoding ? s.next : s.highest;
  if (!decoding && !restarts_ && s.recentCount > 0) {
    due = *std::min_element(s.recent, s.recent + s.recentCount);
  }
  if (due != kNoTime) {
    const int64_t delta = moved - due;
    const int64_t back = decoding && restarts_ ? kBack : kReorderBack;
    if (delta < -back || (restarts_ && delta > kForward)) {
      if (!restarts_ || pos < 0) return false;
      if (!jumps_.empty() && pos <= jumps_.back().pos) return false;
      before_ = streams_;
      offsetBefore_ = offset;
      seenBefore_ = seenBefore;
      offset_ = offset - delta;
      moved = due;
      jumps_.push_back({pos, offset_});
      // The other streams go on from wherever the offset puts them: where
      // one ended a little before or after another is no new jump.
      for (Stream& other : streams_) other = Stream();
    }
  }
  if (decoding) {
    s.next = moved + std::max<int64_t>(duration, 0);
  } else {
    s.recent[s.recentNext] = moved;
    s.recentNext = (s.recentNext + 1) % kRecent;
    s.recentCount = std::min(s.recentCount + 1, kRecent);
  }
  s.highest = s.highest == kNoTime ? moved : std::max(s.highest, moved);
  return true;
}

bool WithinDurations(int64_t span, int64_t lasts) {
  if (lasts <= 0) return true;
  return span <= 2 * std::min(lasts, kFar) + kForward;
}

int64_t OffsetAt(const std::vector<TimeJump>& jumps, int64_t pos, int64_t previous) {
  if (pos < 0) return previous;
  auto after = std::upper_bound(jumps.begin(), jumps.end(), pos,
                                [](int64_t p, const TimeJump& j) { return p < j.pos; });
  return after == jumps.begin() ? 0 : std::prev(after)->offset;
}

}  // namespace zebconv
