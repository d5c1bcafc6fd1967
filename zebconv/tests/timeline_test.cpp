// Following the time line where stamps restart: which packets start a jump,
// the offsets that follow, and files whose time cannot be followed.
#include "zebconv/timeline.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zebconv
