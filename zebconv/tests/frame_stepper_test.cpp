// The output frames' steps through the source: which source frame and part
// of a frame each output frame shows, and where the steps end.
#include "zebconv/frame_stepper.h"

#include <gtest/gtest.h>

#include <vector>

namespace zebconv {
namespace {

struct Step {
  int64_t source;
  double within;
};

struct StepCase {
  const char* name;
  FrameSequence frames;
  std::vector<Step> steps;
  bool pastEnd;
};

TEST(FrameStepperTest, StepsAsTheOutputRateAsks) {
  const StepCase cases[] = {
      // 25 fps source (rate 25, scale 1) at 10 fps: stepUnit 10.
      {"SlowerOutput", {0, 6, 25, 10, 0}, {{0, 0}, {2, 0.5}, {5, 0}}, true},
      // 10 fps source at 25 fps: pictures repeat.
      {"FasterOutput", {1, 3, 10, 25, 0}, {{1, 0}, {1, 0.4}, {1, 0.8}, {2, 0.2}, {2, 0.6}}, true},
      {"Limited", {0, 100, 25, 10, 2}, {{0, 0}, {2, 0.5}}, false},
      // A negative limit makes one frame.
      {"NegativeLimit", {3, 100, 25, 10, -1}, {{3, 0}}, false},
      {"StartPastTheEnd", {7, 7, 1, 1, 0}, {}, true},
      // The source ends inside its frame 2 (at 1.6): the frame at 1.5 is the
      // last (10 fps source, 25 fps output).
      {"EndInsideAFrame", {1, 2, 10, 25, 0, 0, 2, 5}, {{1, 0}, {1, 0.4}}, true},
  };
  for (const StepCase& c : cases) {
    FrameStepper step(c.frames);
    std::vector<Step> got;
    for (; step.Ongoing() && got.size() < 100; step.Advance()) {
      EXPECT_EQ(step.made(), static_cast<int64_t>(got.size())) << c.name;
      got.push_back({step.source(), step.within()});
    }
    ASSERT_EQ(got.size(), c.steps.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].source, c.steps[i].source) << c.name << " frame " << i;
      EXPECT_DOUBLE_EQ(got[i].within, c.steps[i].within) << c.name << " frame " << i;
    }
    EXPECT_EQ(step.PastEnd(), c.pastEnd) << c.name;
  }
}

}  // namespace
}  // namespace zebconv
