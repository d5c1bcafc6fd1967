// Following a movie's time where its stamps restart: files joined from
// several recordings (MPEG transport and program streams), whose stamps
// begin again in the middle. As a player does, the time line goes on: from
// the first packet after such a jump (in file order) every packet of every
// stream is moved by one offset, so that this packet follows on the one
// before it in its own stream, and the streams keep their places against
// each other (where the others ended a little earlier or later, their
// sound overlaps or leaves a gap, which the sound's reader settles). A jump
// is a step back of more than a tenth of a second or forward of more than
// ten seconds.
//
// One pass over the packets finds the jumps and where in the file they
// are; the readers of the movie then move each packet by the offset that
// holds at its byte position.
#pragma once

#include <cstdint>
#include <vector>

namespace zebconv {

inline constexpr int64_t kNoTime = INT64_MIN;

struct TimeJump {
  int64_t pos = 0;     // byte position of the first packet after the jump
  int64_t offset = 0;  // added to every stamp from there on, microseconds
};

class TimelineScan {
 public:
  // `restarts`: whether the format's stamps may restart (otherwise a big
  // step back means the time cannot be followed).
  // `wrap`: the period after which the format's stamps wrap (33 bits of
  // 90 kHz in MPEG streams), microseconds; 0 none.
  explicit TimelineScan(bool restarts, int64_t wrap = 0) : restarts_(restarts), wrap_(wrap) {}
  // One packet, in file order: its stream (a small number), its byte
  // position (-1 unknown), its decoding stamp, or its presentation stamp
  // when it has none (`decoding` false), and its duration (0 unknown), in
  // microseconds. False when the time cannot be followed from here.
  bool Add(int stream, int64_t pos, int64_t stamp, bool decoding, int64_t duration);
  // The jumps of every stream's time line.
  const std::vector<TimeJump>& jumps() const { return jumps_; }
  // The offsets of one stream: the jumps of all with its own (its stamps'
  // wraps, and jumps found to be its alone: a stream whose stamps jump
  // while the others' go on, one packet's stray stamp).
  std::vector<TimeJump> JumpsFor(int stream) const;

 private:
  // Presentation stamps of the last packets judged by them, for formats
  // whose stamps never restart: a picture comes after the pictures a few
  // packets before it whatever the codec reorders, also where pictures are
  // seconds apart (slide shows).
  static constexpr int kRecent = 16;
  struct Stream {
    int64_t next = kNoTime;     // where the next decoding stamp is due (moved)
    int64_t highest = kNoTime;  // the highest presentation stamp (moved)
    int64_t recent[kRecent] = {};
    int recentCount = 0, recentNext = 0;
    // The last step forward of more than a tenth of a second: its byte
    // position (-1 none) and size.
    int64_t forwardPos = -1;
    int64_t forwardDelta = 0;
  };
  bool Fits(int64_t delta, bool decoding) const;
  int64_t DueOf(const Stream& s, bool decoding) const;
  int64_t OwnAt(int stream, int64_t pos) const;
  bool SetOwn(int stream, int64_t pos, int64_t offset);
  bool BackFromStray(int stream, int64_t pos, int64_t moved, int64_t due, int64_t delta);
  int64_t OthersNow(int stream) const;

  bool restarts_;
  int64_t wrap_;
  int64_t offset_ = 0;
  // Each stream's own offsets, and the one its last packet had.
  std::vector<std::vector<TimeJump>> own_;
  std::vector<int64_t> ownNow_;
  // Each stream's turns of the stamps' wrap so far, and its last stamp
  // with them.
  std::vector<int64_t> wrapped_, lastRaw_;
  // The last jump, until the other streams' next packets tell whether it
  // was the recording's or the jumping stream's alone.
  bool pending_ = false;
  int pendingStream_ = 0;
  int64_t pendingPos_ = 0;
  int64_t pendingDelta_ = 0;
  // A jump found to be one stream's own, until its next packet tells
  // whether it was one stray stamp: its own offset and state before.
  bool stray_ = false;
  int strayStream_ = 0;
  int64_t strayOwn_ = 0;
  // The highest byte position handed in so far; at the last jump: the
  // streams as they were, the offset before it and the highest position.
  int64_t seen_ = -1;
  std::vector<Stream> before_;
  int64_t offsetBefore_ = 0;
  int64_t seenBefore_ = -1;
  std::vector<Stream> streams_;
  std::vector<TimeJump> jumps_;
  Stream strayState_;
  // A stream's step well ahead of the others, until another stream's next
  // packet tells whether it stepped alone: where, by how much, and the
  // stream as it was before.
  bool ahead_ = false;
  int aheadStream_ = 0;
  int64_t aheadPos_ = 0;
  int64_t aheadDelta_ = 0;
  Stream aheadState_;
};

// Whether a time line `span` long (microseconds) is one that streams
// lasting `lasts` in all can have: gaps and stamps that round make it no
// more than twice as long and ten seconds.
bool WithinDurations(int64_t span, int64_t lasts);

// The offset that holds at byte position `pos` (none before the first
// jump); `pos` -1 (unknown) takes `previous`, the offset of the packet
// before it.
int64_t OffsetAt(const std::vector<TimeJump>& jumps, int64_t pos, int64_t previous);

}  // namespace zebconv
