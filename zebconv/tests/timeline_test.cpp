// Following the time line where stamps restart: which packets start a jump,
// the offsets that follow, and files whose time cannot be followed.
#include "zebconv/timeline.h"

#include <gtest/gtest.h>

#include "zebconv/time_place.h"

#include <vector>

namespace zebconv {
namespace {

constexpr int64_t kMs = 1000;

struct Packet {
  int stream;
  int64_t pos;
  int64_t stamp;  // milliseconds
  bool decoding;
  int64_t duration;  // milliseconds
};

TEST(TimelineTest, JumpsOffsetsAndLostTime) {
  struct Case {
    const char* name;
    bool restarts;
    std::vector<Packet> packets;
    bool followed;
    std::vector<TimeJump> jumps;
  } cases[] = {
      // Two recordings one after the other: the second starts where the
      // stream that comes first in the file left off, and the other stream
      // keeps its place against it.
      {"joined",
       true,
       {{0, 0, 1400, true, 40}, {1, 10, 1390, true, 24}, {0, 20, 1440, true, 40},
        {1, 30, 1414, true, 24}, {0, 40, 1000, true, 40}, {1, 50, 800, true, 24}},
       true,
       {{40, (1480 - 1000) * kMs}}},
      // The last picture of the first recording handed out after the first
      // sound of the second: it keeps its own place.
      {"late packet",
       true,
       {{0, 0, 1400, true, 40}, {1, 10, 1390, true, 24}, {1, 30, 990, true, 24},
        {0, 20, 1440, true, 40}, {0, 40, 1000, true, 40}},
       true,
       {{30, (1414 - 990) * kMs}}},
      // A jump at a key frame whose picture the demuxer hands out after the
      // first sound behind it in the file: the jump begins with the picture.
      {"picture begins before the sound",
       true,
       {{0, 0, 1400, true, 40}, {1, 10, 1390, true, 24}, {1, 30, 12414, true, 24},
        {0, 20, 12440, true, 40}, {0, 40, 12480, true, 40}},
       true,
       {{20, (1440 - 12440) * kMs}}},
      // Small steps are no jump; a step forward of over ten seconds is.
      {"forward",
       true,
       {{0, 0, 0, true, 40}, {0, 1, 90, true, 40}, {0, 2, 20000, true, 40}},
       true,
       {{2, (130 - 20000) * kMs}}},
      // Pictures out of order by their presentation stamps are no jump.
      {"reordered",
       false,
       {{0, 0, 0, false, 40}, {0, 1, 120, false, 40}, {0, 2, 40, false, 40},
        {0, 3, 80, false, 40}},
       true,
       {}},
      // A slide show with reordered pictures a second apart, the first ones
      // without a decoding stamp (as Matroska hands them out): in order.
      {"slide show",
       false,
       {{0, 0, 0, false, 1000}, {0, 1, 4000, false, 1000}, {0, 2, 2000, false, 1000},
        {0, 3, 1000, true, 1000}, {0, 4, 3000, true, 1000}, {0, 5, 7000, false, 1000},
        {0, 6, 5000, true, 1000}},
       true,
       {}},
      {"back in a file that never restarts",
       false,
       {{0, 0, 5000, true, 40}, {0, 1, 1000, true, 40}},
       false,
       {}},
      {"a jump with no place in the file",
       true,
       {{0, 0, 5000, true, 40}, {0, -1, 1000, true, 40}},
       false,
       {}},
  };
  for (const Case& c : cases) {
    TimelineScan scan(c.restarts);
    bool followed = true;
    for (const Packet& p : c.packets) {
      followed = followed && scan.Add(p.stream, p.pos, p.stamp * kMs, p.decoding, p.duration * kMs);
    }
    EXPECT_EQ(followed, c.followed) << c.name;
    if (!c.followed) continue;
    ASSERT_EQ(scan.jumps().size(), c.jumps.size()) << c.name;
    for (size_t i = 0; i < c.jumps.size(); ++i) {
      EXPECT_EQ(scan.jumps()[i].pos, c.jumps[i].pos) << c.name;
      EXPECT_EQ(scan.jumps()[i].offset, c.jumps[i].offset) << c.name;
    }
  }
  // The offsets by byte position: none before the first jump; an unknown
  // position keeps the one before.
  const std::vector<TimeJump> jumps = {{100, 5}, {200, 7}};
  EXPECT_EQ(OffsetAt(jumps, 0, 9), 0);
  EXPECT_EQ(OffsetAt(jumps, 100, 0), 5);
  EXPECT_EQ(OffsetAt(jumps, 250, 0), 7);
  EXPECT_EQ(OffsetAt(jumps, -1, 5), 5);
}

// Streams that go their own way: the offset each stream's packets get at
// a byte position.
TEST(TimelineTest, OneStreamsStampsAreJudgedAgainstTheOthers) {
  constexpr int64_t kWrap = 95443718;  // 2^33 ticks of 90 kHz, in milliseconds
  struct Case {
    const char* name;
    std::vector<Packet> packets;
    std::vector<std::vector<int64_t>> offsets;  // stream, position, offset (ms)
  } cases[] = {
      // The sound's stamps jump by 1000 s while the pictures go on: the
      // sound's alone.
      {"one stream jumps",
       {{0, 0, 1000, true, 40}, {1, 10, 1000, true, 24}, {1, 20, 1001024, true, 24},
        {0, 30, 1040, true, 40}, {1, 40, 1001048, true, 24}, {0, 50, 1080, true, 40}},
       {{0, 50, 0}, {1, 40, -1000000}, {1, 20, -1000000}}},
      // The sound steps back 0.2 s while the pictures go on (a recording's
      // sound outlasting its pictures, joined with continuous stamps): it
      // overlaps itself and nothing moves.
      {"sound overlaps",
       {{0, 0, 1000, true, 40}, {1, 10, 1190, true, 24}, {1, 20, 1014, true, 24},
        {0, 30, 1040, true, 40}, {1, 40, 1038, true, 24}, {0, 50, 1080, true, 40}},
       {{0, 50, 0}, {1, 20, 0}, {1, 40, 0}}},
      // One picture 3 s early: that picture alone is moved onto its place.
      {"one stray stamp",
       {{0, 0, 5000, true, 40}, {1, 10, 5000, true, 24}, {0, 20, 2040, true, 40},
        {1, 30, 5024, true, 24}, {0, 40, 5080, true, 40}, {0, 50, 5120, true, 40}},
       {{0, 20, 3000}, {0, 40, 0}, {0, 50, 0}, {1, 30, 0}}},
      // One picture 3 s late: back with the next one, where the sound is.
      {"one picture late",
       {{0, 0, 5000, true, 40}, {1, 10, 5000, true, 24}, {0, 20, 8040, true, 40},
        {1, 30, 5024, true, 24}, {0, 40, 5080, true, 40}, {0, 50, 5120, true, 40}},
       {{0, 20, -3000}, {0, 40, 0}, {0, 50, 0}, {1, 30, 0}}},
      // The pictures' stamps 3 s late from a point on, the sound's not:
      // the pictures go back by it.
      {"pictures late from here on",
       {{0, 0, 5000, true, 40}, {1, 10, 5000, true, 24}, {0, 20, 8040, true, 40},
        {1, 30, 5024, true, 24}, {0, 40, 8080, true, 40}, {0, 50, 8120, true, 40}},
       {{0, 20, -3000}, {0, 40, -3000}, {0, 50, -3000}, {1, 30, 0}}},
      // The pictures' 33-bit stamps wrap before the sound's: each goes on.
      {"wrap",
       {{0, 0, kWrap - 40, true, 40}, {1, 10, kWrap - 50, true, 24}, {0, 20, 0, true, 40},
        {1, 30, kWrap - 26, true, 24}, {1, 40, -2, true, 24}, {0, 50, 40, true, 40}},
       {{0, 20, kWrap}, {1, 30, 0}, {1, 40, kWrap}, {0, 50, kWrap}}},
  };
  for (const Case& c : cases) {
    TimelineScan scan(true, kWrap * kMs);
    for (const Packet& p : c.packets) {
      EXPECT_TRUE(scan.Add(p.stream, p.pos, p.stamp * kMs, p.decoding, p.duration * kMs))
          << c.name;
    }
    EXPECT_TRUE(scan.jumps().empty()) << c.name;
    for (const std::vector<int64_t>& o : c.offsets) {
      EXPECT_EQ(OffsetAt(scan.JumpsFor(static_cast<int>(o[0])), o[1], 0), o[2] * kMs)
          << c.name << ": stream " << o[0] << " at " << o[1];
    }
  }
}

TEST(TimelineTest, NoTimeLineLongerThanTheStreamsLast) {
  constexpr int64_t kSecond = 1000 * kMs;
  EXPECT_TRUE(WithinDurations(20 * kSecond, 20 * kSecond));
  // A second without pictures, or a recording paused for a while.
  EXPECT_TRUE(WithinDurations(26 * kSecond, 10 * kSecond));
  // A join mistaken for a 33-bit wrap: a day of time line for 20 s.
  EXPECT_FALSE(WithinDurations(95443 * kSecond, 20 * kSecond));
  EXPECT_FALSE(WithinDurations(31 * kSecond, 10 * kSecond));
  // Nothing known: nothing to judge by.
  EXPECT_TRUE(WithinDurations(95443 * kSecond, 0));
}

TEST(TimelineTest, PlacesCompareExactly) {
  // 29.97 fps (rate 30000, scale 1001) in 1/90000 s ticks: a picture at 3003
  // ticks is frame 1 exactly; at 3002 ticks it lies before it.
  EXPECT_FALSE(After(PlaceOfTicks(3003, 1, 90000, 30000, 1001), Place{1, 0, 1}));
  EXPECT_TRUE(After(Place{1, 0, 1}, PlaceOfTicks(3002, 1, 90000, 30000, 1001)));
  // 100 ms in 1/1000 s ticks at 30000/1001 is 2 + 998/1001 frames: the
  // output frame at 0.1 s (frame 2, part 9980 of 10010 at 10 fps) is there.
  const Place at = PlaceOfTicks(100, 1, 1000, 30000, 1001);
  EXPECT_EQ(at.whole, 2);
  EXPECT_FALSE(After(at, Place{2, 9980, 10010}) || After(Place{2, 9980, 10010}, at));
  // Before the start: whole frames round down.
  EXPECT_EQ(PlaceOfTicks(-1, 1, 1000, 25, 1).whole, -1);
  // The end inside a frame: 0.5 of frame 3 ends at 3.5.
  EXPECT_TRUE(BeforeEnd(3, 1, 3, 4, 1, 2));
  EXPECT_FALSE(BeforeEnd(3, 1, 2, 4, 1, 2));
  EXPECT_TRUE(BeforeEnd(3, 9, 10, 4, 0, 1));
  EXPECT_FALSE(BeforeEnd(4, 0, 1, 4, 0, 1));
}

}  // namespace
}  // namespace zebconv
