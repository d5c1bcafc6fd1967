// Many controls played, sought, stopped, reconfigured, closed and
// destroyed at random while their threads run, for a bounded time. Run
// under ThreadSanitizer in CI; here it checks that nothing hangs, crashes
// or leaks a device, and that the answers stay in range.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "zebview/engine/control_work.h"
#include "zebview/engine/tests/control_harness.h"
#include "zebview/engine/wave_device_test.h"

namespace {

using namespace zeb::testing;
using Clock = std::chrono::steady_clock;

// Sends random messages to several controls from the test's own thread while their audio and video
// threads run. The tests open the controls, set the device clock, hand them to Run and then
// destroy them, so that device opens and closes can be compared. Run checks after a step that the
// position lies between 0 and the length.
class Stress : public ControlTest {
 protected:
  // Random steps on `controls` until `duration` has passed; returns the
  // number of steps.
  int Run(std::vector<HWND>& controls, const std::vector<std::string>& files, std::chrono::milliseconds duration,
          unsigned seed) {
    // A fixed seed repeats the same draws, but the number of steps still depends on the time they
    // take.
    std::mt19937 rng(seed);
    // Gives 0 to n - 1, so n must be above zero.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const auto end = Clock::now() + duration;
    int steps = 0;
    while (Clock::now() < end) {
      ++steps;
      size_t which = static_cast<size_t>(pick(static_cast<int>(controls.size())));
      HWND c = controls[which];
      // Of sixteen draws, three play and two seek; 14 and 15 reach the default and sleep, which
      // gives the workers time to advance.
      switch (pick(16)) {
        case 0:
        case 1:
        case 2:
          SendMessage(c, ZEB_PLAY, 0, 0);
          break;
        case 3:
          SendMessage(c, ZEB_STOP, 0, 0);
          break;
        case 4:
        case 5:
          // Targets run from -2 to 27, so they fall before the start and past the end of the
          // 20-frame file too.
          SendMessage(c, ZEB_SEEK, 0, pick(30) - 2);
          break;
        case 6:
          SendMessage(c, ZEB_SETVOL, static_cast<WPARAM>(pick(300)), 0);
          break;
        case 7:
          // 0 to 9 reaches past both ends of the range of 2 to 8 that the control clamps to.
          SendMessage(c, ZEB_SETWAVEBUFFERCOUNT, static_cast<WPARAM>(pick(10)), 0);
          break;
        case 8:
          SendMessage(c, ZEB_ADJUST, static_cast<WPARAM>(pick(9) - 4), pick(9) - 4);
          break;
        case 9:
          SendMessage(c, pick(2) ? ZEB_SETMONO : ZEB_SETRGB, 0, pick(2));
          break;
        case 10:
          SendMessage(c, ZEB_ENABLEFILTER, static_cast<WPARAM>(pick(2)), 0);
          break;
        case 11: {
          const std::string& file = files[static_cast<size_t>(pick(static_cast<int>(files.size())))];
          SendMessage(c, ZEB_OPEN, 0, reinterpret_cast<LPARAM>(file.c_str()));
          break;
        }
        case 12:
          SendMessage(c, pick(4) ? WM_PAINT : ZEB_CLOSE, 0, 0);
          break;
        case 13:
          if (pick(3) == 0) {
            DestroyWindow(c);
            // The new handle takes the old one's place in the caller's vector, so later steps and
            // the final cleanup use a live control.
            controls[which] = CreateControl();
            if (!controls[which]) return steps;
          } else {
            SetClientSize(c, 64 + pick(300), 53 + pick(200));
          }
          break;
        default:
          std::this_thread::sleep_for(std::chrono::microseconds(pick(2000)));
          break;
      }
      DrainPostedMessages();
      int now = static_cast<int>(SendMessage(c, ZEB_GETNOWFRAME, 0, 0));
      int length = static_cast<int>(SendMessage(c, ZEB_GETLENGTH, 0, 0));
      // After a destroy step c is still the old handle, whose answers mean nothing.
      if (IsWindow(c)) {
        EXPECT_GE(now, 0);
        EXPECT_LE(now, length);
      }
    }
    return steps;
  }

  std::vector<std::string> Files() {
    std::vector<Frame> bad = Frames(12);
    // 1791 samples are too many for a frame, so playing this movie ends in the error path at frame
    // 9.
    bad[9] = TestFrame(9, 1791);
    std::vector<Frame> interleaved;
    for (int k = 0; k < 16; ++k) interleaved.push_back(ToInterleaved(TestFrame(k, 600 + 10 * k)));
    return {MakeFile(Frames(20), 0, "a.zeb"), MakeFile(Frames(6, 300), 77, "b.zeb"),
            MakeFile(bad, 0, "bad.zeb"), MakeFile(interleaved, 0, "i.zeb"), MakeFile({}, 1000, "empty.zeb")};
  }
};

TEST_F(Stress, ControlsSurviveRandomUseWhileTheirThreadsRun) {
  zeb::TestWaveDevices devices;
  // Run never finishes a block itself, so playback advances by this clock.
  devices.SetClock(std::chrono::microseconds(300));
  std::vector<std::string> files = Files();
  std::vector<HWND> controls{control_, CreateControl(), CreateControl()};
  for (HWND c : controls) {
    ASSERT_NE(c, nullptr);
    SendMessage(c, ZEB_OPEN, 0, reinterpret_cast<LPARAM>(files[0].c_str()));
  }
  int steps = Run(controls, files, std::chrono::milliseconds(1500), 20240611);
  // The devices are a local of the test and go away before the fixture's TearDown, so the controls
  // must release theirs here.
  for (HWND c : controls) DestroyWindow(c);
  DrainPostedMessages();
  devices.SetClock(std::chrono::microseconds(0));
  EXPECT_GT(steps, 50);
  EXPECT_GT(devices.Opens(), 10);
  EXPECT_EQ(devices.Opens(), devices.Closes());
  std::printf("%d steps, %d devices opened\n", steps, devices.Opens());
}

TEST_F(Stress, TinyQueueMakesTheThreadsRepeatTheirPosts) {
  // With room for two posted messages the workers often find the queue
  // full and must repeat, also while the window thread waits in CloseWave.
  zeb::TestWaveDevices devices;
  devices.SetClock(std::chrono::microseconds(200));
  SetPostQueueLimit(2);
  std::vector<std::string> files = Files();
  std::vector<HWND> controls{control_, CreateControl()};
  // The movie with the bad frame makes error posts compete for the two places as well.
  for (HWND c : controls) SendMessage(c, ZEB_OPEN, 0, reinterpret_cast<LPARAM>(files[2].c_str()));
  int steps = Run(controls, files, std::chrono::milliseconds(800), 7);
  for (HWND c : controls) DestroyWindow(c);
  DrainPostedMessages();
  devices.SetClock(std::chrono::microseconds(0));
  EXPECT_GT(steps, 20);
  EXPECT_EQ(devices.Opens(), devices.Closes());
}

}  // namespace
