// The progress line: the converter's own text for every frame when standard
// output is not a terminal; on a terminal also the percentage, the speed
// and the time left, at most 10 times a second (a clock of the test's own).
#include "zebconv/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace zebconv {
namespace {

TEST(ProgressLineTest, ExpectedFramesOfASequence) {
  struct Case {
    FrameSequence frames;
    int64_t count;
  } cases[] = {
      {{0, 6, 25, 10, 0}, 3},      // 0, 2.5, 5
      {{1, 3, 10, 25, 0}, 5},      // pictures repeated
      {{0, 100, 25, 10, 2}, 2},    // the limit
      {{3, 100, 25, 10, -1}, 1},   // a negative limit is one frame
      {{7, 7, 1, 1, 0}, 0},        // start at the end
      {{0, 10, 30000, 10000, 0, 5000}, 4},  // from half a frame: 0.5, 3.5, 6.5, 9.5
  };
  for (const Case& c : cases) {
    int64_t stepped = 0;
    for (FrameStepper step(c.frames); step.Ongoing(); step.Advance()) ++stepped;
    EXPECT_EQ(stepped, c.count);
    EXPECT_EQ(ExpectedFrames(c.frames), c.count);
  }
}

struct Lines {
  Console console;
  std::string out;
  int64_t now = 1000;
  Lines() {
    console.SetSink([this](bool error, const char* text) {
      if (!error) out += text;
    });
  }
  std::string Take() { return std::exchange(out, ""); }
};

TEST(ProgressLineTest, NotATerminalGetsTheTextAloneForEveryFrame) {
  Lines l;
  ProgressLine progress(l.console, false, 100, 10, [&l] { return l.now; });
  progress.Before(0, 99, 0);
  progress.Before(3, 99, 1);
  l.now += 5000;
  progress.Before(6, 99, 2);
  progress.Finish(true);
  EXPECT_EQ(l.Take(), "\r0/99(1)\r3/99(2)\r6/99(3)");
}

TEST(ProgressLineTest, ATerminalGetsHowFarHowFastAndTheTimeLeft) {
  Lines l;
  ProgressLine progress(l.console, true, 100, 10, [&l] { return l.now; });
  progress.Before(0, 299, 0);
  EXPECT_EQ(l.Take(), "\r0/299(1)    0%     --x  --:-- left\033[K");
  // Within a tenth of a second of the last line: nothing.
  l.now += 99;
  progress.Before(3, 299, 1);
  EXPECT_EQ(l.Take(), "");
  // 50 frames of 0.1 s made in 2 s: 2.5 times real time, 2 s left.
  l.now = 3000;
  progress.Before(150, 299, 50);
  EXPECT_EQ(l.Take(), "\r150/299(51)   50%    2.5x  0:02 left\033[K");
  l.now = 3050;
  progress.Before(297, 299, 99);
  EXPECT_EQ(l.Take(), "");
  // The end says the last frame, made.
  l.now = 5000;
  progress.Finish(true);
  EXPECT_EQ(l.Take(), "\r297/299(100)  100%    2.5x  0:00 left\033[K");
  // Hours, and a failure: the frame last given was not made.
  ProgressLine longer(l.console, true, 36001, 1, [&l] { return l.now; });
  l.now += 1000;
  longer.Before(0, 36000, 0);
  l.Take();
  l.now += 1000;
  longer.Before(1, 36000, 1);
  const std::string line = "\r1/36000(2)    0%    0.5x  20:00:00 left\033[K";
  EXPECT_EQ(l.Take(), line);
  longer.Finish(false);
  EXPECT_EQ(l.Take(), line);
}

}  // namespace
}  // namespace zebconv
