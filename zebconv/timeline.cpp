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
// A stream stepping forward by more than this, ahead of the others, may be
// late alone.
constexpr int64_t kAhead = kSecond;
// A stream alone stepping back by no more than this overlaps itself.
constexpr int64_t kOverlap = kSecond;
// Stamps beyond this (a few hundred thousand years) are no time.
constexpr int64_t kFar = int64_t{1} << 62;

}  // namespace

bool TimelineScan::Fits(int64_t delta, bool decoding) const {
  const int64_t back = decoding && restarts_ ? kBack : kReorderBack;
  return delta >= -back && (!restarts_ || delta <= kForward);
}

int64_t TimelineScan::OwnAt(int stream, int64_t pos) const {
  return OffsetAt(own_[stream], pos, ownNow_[stream]);
}

bool TimelineScan::SetOwn(int stream, int64_t pos, int64_t offset) {
  std::vector<TimeJump>& own = own_[stream];
  if (!own.empty() && own.back().pos > pos) return false;
  if (!own.empty() && own.back().pos == pos) {
    own.back().offset = offset;
  } else {
    own.push_back({pos, offset});
  }
  return true;
}

int64_t TimelineScan::DueOf(const Stream& s, bool decoding) const {
  if (!decoding && !restarts_ && s.recentCount > 0) {
    return *std::min_element(s.recent, s.recent + s.recentCount);
  }
  return decoding ? s.next : s.highest;
}

bool TimelineScan::Add(int stream, int64_t pos, int64_t stamp, bool decoding, int64_t duration) {
  if (stamp == kNoTime || stream < 0 || stamp < -kFar || stamp > kFar) return true;
  if (static_cast<size_t>(stream) >= streams_.size()) {
    streams_.resize(stream + 1);
    own_.resize(stream + 1);
    ownNow_.resize(stream + 1, 0);
    wrapped_.resize(stream + 1, 0);
    lastRaw_.resize(stream + 1, kNoTime);
  }
  // A stream whose 33-bit stamps wrap goes on from where it was, whatever
  // the time line does: each stream's stamps are unwrapped on their own.
  if (wrap_ > 0 && pos >= 0) {
    const int64_t raw = stamp + wrapped_[stream];
    const int64_t last = lastRaw_[stream];
    if (last != kNoTime && (raw - last < -wrap_ / 2 || raw - last > wrap_ / 2)) {
      const int64_t delta = raw - last;
      const int64_t turns = (delta + (delta < 0 ? -wrap_ / 2 : wrap_ / 2)) / wrap_;
      wrapped_[stream] -= turns * wrap_;
      if (!SetOwn(stream, pos, OwnAt(stream, pos) - turns * wrap_)) return false;
    }
    lastRaw_[stream] = stamp + wrapped_[stream];
  }
  // A packet from before the last jump in the file (demuxers hand some out
  // late) has the offset of its own place there and tells nothing new;
  // unless it jumped too, the first of its stream to come after the jump in
  // time (a packet of one stream may begin in the file before one of
  // another that the demuxer hands out first): then the jump begins with
  // it, where no packet handed out before the jump lies between.
  if (!jumps_.empty() && pos >= 0 && pos < jumps_.back().pos) {
    if (pos <= seenBefore_ || static_cast<size_t>(stream) >= before_.size()) return true;
    const int64_t due = DueOf(before_[stream], decoding);
    if (due == kNoTime || Fits(stamp + offsetBefore_ + OwnAt(stream, pos) - due, decoding)) {
      return true;
    }
    jumps_.back().pos = pos;
    if (pending_) {
      pendingPos_ = pos;
      // Another stream jumped with it: the jump is the recording's.
      if (stream != pendingStream_) pending_ = false;
    }
  }
  const int64_t seenBefore = seen_;
  if (pos > seen_) seen_ = pos;
  const auto due = [&]() { return DueOf(streams_[stream], decoding); };
  const auto ownBefore = [&]() { return OwnAt(stream, pos); };

  // A jump of one stream is judged against the others: where the next
  // packet of another stream is still on the old time line, the jump was
  // the jumping stream's alone, and where the jumping stream's own next
  // packet is back on it, that one packet's stamp was stray.
  if (pending_ && pos > pendingPos_) {
    const bool same = stream == pendingStream_;
    const bool known = static_cast<size_t>(stream) < before_.size() &&
                       DueOf(before_[stream], decoding) != kNoTime;
    if (known) {
      const int64_t old = stamp + offsetBefore_ + ownBefore() - DueOf(before_[stream], decoding);
      if (Fits(old, decoding)) {
        const int64_t strayOwn = OwnAt(pendingStream_, pendingPos_) - pendingDelta_;
        const int64_t ownThen = OwnAt(pendingStream_, pendingPos_ - 1);
        jumps_.pop_back();
        offset_ = offsetBefore_;
        // A stream stepping back a little while the others go on overlaps
        // itself (sound that outlasted the pictures of a recording joined
        // to the next with continuous stamps): its packets keep their
        // stamps, and its reader drops what overlaps.
        const bool overlap = !same && pendingDelta_ < 0 && pendingDelta_ >= -kOverlap;
        if (!overlap && !SetOwn(pendingStream_, pendingPos_, strayOwn)) return false;
        for (size_t i = 0; i < streams_.size(); ++i) {
          if (static_cast<int>(i) == pendingStream_ && !same) continue;
          streams_[i] = i < before_.size() ? before_[i] : Stream();
        }
        if (same) {
          if (!SetOwn(stream, pos, ownThen)) return false;
        } else if (overlap) {
          streams_[pendingStream_] = Stream();
        } else {
          stray_ = true;
          strayStream_ = pendingStream_;
          strayOwn_ = ownThen;
          strayState_ = before_[pendingStream_];
        }
      } else if (!same) {
        // It jumped too: the jump is the recording's.
      } else {
        // The jumping stream went on from its jump: still to be judged.
        goto judged;
      }
      pending_ = false;
    }
  }
  // The stream whose own stamps jumped, back on its old time line: that
  // one packet's stamp was stray.
  if (stray_ && stream == strayStream_ && pos > pendingPos_) {
    const int64_t dueOld = DueOf(strayState_, decoding);
    const int64_t back = stamp + OffsetAt(jumps_, pos, offset_) + strayOwn_ - dueOld;
    if (dueOld != kNoTime && back >= -kBack && back <= kBack) {
      if (!SetOwn(stream, pos, strayOwn_)) return false;
      streams_[stream] = strayState_;
    }
    stray_ = false;
  }
  // A stream stepping ahead of the others, judged by another stream's
  // next packet: where that one goes on as before, the step was the
  // stepping stream's alone (its stamps from there on a few seconds late),
  // and it goes back by it; where that one stepped too, all streams have a
  // gap.
  if (ahead_ && stream != aheadStream_ && pos > aheadPos_) {
    const int64_t at = due();
    if (at != kNoTime) {
      const int64_t step = stamp + OffsetAt(jumps_, pos, offset_) + ownBefore() - at;
      if (Fits(step, decoding) && step < aheadDelta_ / 2) {
        const int64_t base = OwnAt(aheadStream_, aheadPos_);
        if (own_[aheadStream_].empty() || own_[aheadStream_].back().pos <= aheadPos_) {
          if (!SetOwn(aheadStream_, aheadPos_, base - aheadDelta_)) return false;
          Stream& a = streams_[aheadStream_];
          if (a.next != kNoTime) a.next -= aheadDelta_;
          if (a.highest != kNoTime) a.highest -= aheadDelta_;
          for (int i = 0; i < a.recentCount; ++i) a.recent[i] -= aheadDelta_;
          a.forwardPos = -1;
          // Its next packet tells whether only the one packet was stray.
          stray_ = true;
          strayStream_ = aheadStream_;
          strayOwn_ = base;
          strayState_ = aheadState_;
          pendingPos_ = aheadPos_;
        }
      }
      ahead_ = false;
    }
  }
judged:
  Stream& s = streams_[stream];
  const int64_t offset = OffsetAt(jumps_, pos, offset_) + ownBefore();
  ownNow_[stream] = ownBefore();
  int64_t moved = stamp + offset;
  if (moved < -kFar || moved > kFar) return false;
  // Where this packet is due, and how far from there it is: decoding
  // stamps follow the decoding stamps before them; presentation stamps
  // (packets without a decoding stamp) the highest one, or, where stamps
  // never restart, the earliest of the last few.
  const int64_t at = due();
  if (at != kNoTime) {
    const int64_t delta = moved - at;
    if (!Fits(delta, decoding) && restarts_ && delta < 0 && pos >= 0 &&
        BackFromStray(stream, pos, moved, at, delta)) {
      // The packets since the step forward were stray; this one is on time.
    } else if (!Fits(delta, decoding)) {
      if (!restarts_ || pos < 0) return false;
      if (!jumps_.empty() && pos <= jumps_.back().pos) return false;
      before_ = streams_;
      offsetBefore_ = OffsetAt(jumps_, pos, offset_);
      seenBefore_ = seenBefore;
      offset_ = offsetBefore_ - delta;
      moved = at;
      jumps_.push_back({pos, offset_});
      pending_ = true;
      stray_ = false;
      ahead_ = false;
      pendingStream_ = stream;
      pendingPos_ = pos;
      pendingDelta_ = delta;
      // The other streams go on from wherever the offset puts them: where
      // one ended a little before or after another is no new jump.
      for (Stream& other : streams_) other = Stream();
    } else if (delta > kBack && pos >= 0) {
      s.forwardPos = pos;
      s.forwardDelta = delta;
      // Stepping well ahead of where the other streams are.
      const int64_t others = OthersNow(stream);
      if (restarts_ && !pending_ && !ahead_ && delta > kAhead && others != kNoTime &&
          moved - others > delta / 2) {
        ahead_ = true;
        aheadStream_ = stream;
        aheadPos_ = pos;
        aheadDelta_ = delta;
        aheadState_ = s;
      }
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

// A stream stepping back by about what it stepped forward a little before,
// back to where the other streams are: the packets since the step forward
// had stray stamps (one picture stamped 3 s late), and only they move.
bool TimelineScan::BackFromStray(int stream, int64_t pos, int64_t moved, int64_t due,
                                 int64_t delta) {
  Stream& s = streams_[stream];
  if (s.forwardPos < 0 || s.forwardPos >= pos) return false;
  const int64_t undone = s.forwardDelta + delta;
  if (undone < -kBack || undone > kBack) return false;
  const int64_t others = OthersNow(stream);
  const auto distance = [](int64_t a, int64_t b) { return a > b ? a - b : b - a; };
  if (others != kNoTime && distance(moved, others) >= distance(due, others)) return false;
  const int64_t base = OwnAt(stream, s.forwardPos - 1);
  if (!own_[stream].empty() && own_[stream].back().pos >= s.forwardPos) return false;
  if (!SetOwn(stream, s.forwardPos, base - s.forwardDelta) || !SetOwn(stream, pos, base)) {
    return false;
  }
  s.forwardPos = -1;
  if (ahead_ && aheadStream_ == stream) ahead_ = false;
  return true;
}

// The latest time the streams other than `stream` have reached.
int64_t TimelineScan::OthersNow(int stream) const {
  int64_t others = kNoTime;
  for (size_t i = 0; i < streams_.size(); ++i) {
    if (static_cast<int>(i) != stream && streams_[i].highest != kNoTime) {
      others = others == kNoTime ? streams_[i].highest : std::max(others, streams_[i].highest);
    }
  }
  return others;
}

std::vector<TimeJump> TimelineScan::JumpsFor(int stream) const {
  std::vector<TimeJump> all;
  const std::vector<TimeJump> none;
  const std::vector<TimeJump>& own =
      static_cast<size_t>(stream) < own_.size() && stream >= 0 ? own_[stream] : none;
  std::vector<int64_t> places;
  for (const TimeJump& j : jumps_) places.push_back(j.pos);
  for (const TimeJump& j : own) places.push_back(j.pos);
  std::sort(places.begin(), places.end());
  places.erase(std::unique(places.begin(), places.end()), places.end());
  for (int64_t p : places) all.push_back({p, OffsetAt(jumps_, p, 0) + OffsetAt(own, p, 0)});
  return all;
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
