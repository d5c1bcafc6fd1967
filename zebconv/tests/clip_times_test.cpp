// Cutting by time: the times the command line takes, and the output frames
// and sound a clip selects.
#include "zebconv/clip_times.h"

#include <gtest/gtest.h>

#include <vector>

#include "zebconv/options.h"

namespace zebconv {
namespace {

TEST(ClipTimesTest, ReadsSecondsAndClockTimes) {
  struct Case {
    const char* text;
    int64_t ms;  // -1: not a time
  } cases[] = {
      {"12.5", 12500},      {"90", 90000},        {"0", 0},           {"0.001", 1},
      {"1.2345", 1234},     {"02:03", 123000},    {"75:00", 4500000}, {"1:02:03.5", 3723500},
      {"00:00:00.250", 250}, {"", -1},            {"abc", -1},        {"-1", -1},
      {"1:60", -1},         {"1:60:00", -1},      {"1:2:3:4", -1},    {"12.", -1},
      {".5", -1},           {"1:", -1},           {"12s", -1},        {" 12", -1},
      {"1.5:00", -1},       {"99999999999999", -1},
  };
  for (const Case& c : cases) {
    int64_t ms = -7;
    EXPECT_EQ(ReadClipTime(c.text, &ms), c.ms >= 0) << c.text;
    if (c.ms >= 0) {
      EXPECT_EQ(ms, c.ms) << c.text;
    }
  }
}

// The source frame and part of a frame each output frame shows.
std::vector<std::pair<int64_t, double>> Steps(const FrameSequence& frames, size_t most = 1000) {
  std::vector<std::pair<int64_t, double>> steps;
  for (FrameStepper step(frames); step.Ongoing() && steps.size() < most; step.Advance()) {
    steps.emplace_back(step.source(), step.within());
  }
  return steps;
}

ConvertOptions Clip(int64_t from, int64_t to, int64_t length, int frame = 0, int fps = 10) {
  ConvertOptions o;
  o.fromMs = from;
  o.toMs = to;
  o.lengthMs = length;
  o.frame = frame;
  o.fps = fps;
  return o;
}

TEST(ClipTimesTest, FramesOfAClip) {
  // A 30 frame/s video of 40 s (rate 30, scale 1).
  constexpr int64_t kEnd = 1200;
  // 30 s at 10 frame/s: exactly 300 frames, from the picture on screen at
  // the start time.
  std::vector<std::pair<int64_t, double>> steps = Steps(ClipFrames(Clip(1500, -1, 30000), kEnd, 30, 1));
  ASSERT_EQ(steps.size(), 300u);
  EXPECT_EQ(steps.front().first, 45);
  EXPECT_EQ(steps.back().first, 45 + 299 * 3);
  // Between two pictures' times: 1.25 s is 37.5 pictures in; the end is
  // 2.25 s later, 22.5 frames: the frame that starts before it is made too.
  steps = Steps(ClipFrames(Clip(1250, 3500, -1), kEnd, 30, 1));
  ASSERT_EQ(steps.size(), 23u);
  EXPECT_EQ(steps[0].first, 37);
  EXPECT_DOUBLE_EQ(steps[0].second, 0.5);
  EXPECT_EQ(steps[1].first, 40);
  EXPECT_EQ(steps.back().first, 103);
  // -FRAME still limits; the end of the video ends a clip that runs on.
  EXPECT_EQ(Steps(ClipFrames(Clip(0, -1, 30000, 5), kEnd, 30, 1)).size(), 5u);
  EXPECT_EQ(Steps(ClipFrames(Clip(0, -1, 30000, -1), kEnd, 30, 1)).size(), 1u);
  EXPECT_EQ(Steps(ClipFrames(Clip(39000, -1, 30000), kEnd, 30, 1)).size(), 10u);
  // NTSC rates: 29.97 frame/s (30000 / 1001) from 10 s.
  steps = Steps(ClipFrames(Clip(10000, 11000, -1), 1000, 30000, 1001));
  ASSERT_EQ(steps.size(), 10u);
  EXPECT_EQ(steps[0].first, 299);  // 10 s is 299.7 pictures in
  // Without times the steps are those of -START and -FRAME as before.
  ConvertOptions plain;
  plain.start = 4;
  plain.frame = 3;
  const FrameSequence frames = ClipFrames(plain, kEnd, 30, 1);
  EXPECT_EQ(frames.start, 4);
  EXPECT_EQ(frames.rate, 30);
  EXPECT_EQ(frames.stepUnit, 10);
  EXPECT_EQ(frames.limit, 3);
  EXPECT_EQ(frames.startPart, 0);
  // From 0 the steps are the same as without a time.
  EXPECT_EQ(Steps(ClipFrames(Clip(0, -1, -1, 0, 12), kEnd, 30, 1)),
            Steps(ClipFrames(Clip(-1, -1, -1, 0, 12), kEnd, 30, 1)));
}

TEST(ClipTimesTest, SoundStartsAtTheStartTime) {
  EXPECT_EQ(ClipSoundSkip(Clip(-1, -1, -1)), 0);
  EXPECT_EQ(ClipSoundSkip(Clip(1500, -1, -1)), 23625);
  EXPECT_EQ(ClipSoundSkip(Clip(1, -1, -1)), 15);  // 15.75 samples
}

TEST(ClipTimesTest, TimesPastTheEndAreRefused) {
  // 30 pictures a second for 40 s.
  EXPECT_EQ(ClipPastEnd(Clip(39999, -1, -1), 1200, 30, 1), "");
  EXPECT_EQ(ClipPastEnd(Clip(-1, 40000, -1), 1200, 30, 1), "");
  EXPECT_EQ(ClipPastEnd(Clip(0, -1, 99000), 1200, 30, 1), "");  // a length runs to the end
  EXPECT_EQ(ClipPastEnd(Clip(40000, -1, -1), 1200, 30, 1),
            "the start time 40.000 s is past the end of the movie (40.000 s)\n");
  EXPECT_EQ(ClipPastEnd(Clip(-1, 40001, -1), 1200, 30, 1),
            "the end time 40.001 s is past the end of the movie (40.000 s)\n");
  EXPECT_EQ(ClipPastEnd(ConvertOptions{}, 0, 30, 1), "");
}

}  // namespace
}  // namespace zebconv
