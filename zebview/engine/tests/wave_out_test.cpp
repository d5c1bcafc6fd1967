// Wave output: the block queue both devices share, volume scaling, queuing
// blocks, and opening and closing the device with its events and threads,
// including every way that can fail.
#include "zebview/engine/wave_out.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "zebview/engine/auto_reset_event.h"
#include "zebview/engine/playback.h"
#include "zebview/engine/control_work.h"
#include "zebview/engine/wave_device_test.h"
#include "zebview/engine/wave_queue.h"

namespace {

using zeb::AutoResetEvent;
using zeb::WaveHeader;
using zeb::WaveQueue;

TEST(ScaleSample, FollowsTheVolumeTable) {
  struct Case {
    int volume;
    int in;
    int out;
  };
  const Case cases[] = {
      {256, 0, 0},     {256, 255, 255}, {300, 17, 17},    {1000, 200, 200}, {0, 0, 128},
      {0, 255, 128},   {0, 128, 128},   {128, 0, 64},     {128, 1, 65},     {128, 64, 96},
      {128, 127, 128}, {128, 129, 128}, {128, 200, 164},  {128, 255, 191},  {255, 0, 1},
      {255, 255, 254}, {255, 128, 128}, {1, 0, 128},      {1, 255, 128},
      // Out of range from a settings file: silence below 0, never overflow.
      {-1, 0, 128},    {-1, 255, 128},  {-16777216, 255, 128}, {INT_MIN, 0, 128},
      {INT_MAX, 3, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScaleSample(static_cast<uint8_t>(c.in), c.volume), c.out) << "volume " << c.volume << " sample " << c.in;
}

WaveHeader* Block(WaveHeader* header, std::vector<uint8_t>* bytes) {
  header->lpData = bytes->data();
  header->dwBufferLength = static_cast<uint32_t>(bytes->size());
  return header;
}

TEST(WaveQueue, PullsBlocksInOrderAndMarksEachDoneWhenItsLastByteIsTaken) {
  AutoResetEvent done;
  WaveQueue queue(&done);
  std::vector<uint8_t> a{1, 2, 3}, b{4, 5, 6, 7, 8};
  WaveHeader ha, hb;
  for (auto [h, bytes] : {std::pair{&ha, &a}, std::pair{&hb, &b}}) {
    Block(h, bytes);
    ASSERT_EQ(queue.Prepare(h), 0);
    ASSERT_EQ(queue.Write(h), 0);
  }
  EXPECT_EQ(queue.QueuedBlocks(), 2u);
  EXPECT_EQ(queue.Unprepare(&ha), zeb::WAVERR_STILLPLAYING);

  uint8_t out[8] = {};
  EXPECT_EQ(queue.Pull(out, 2, false), 2u);
  EXPECT_FALSE(ha.dwFlags & zeb::WHDR_DONE);
  EXPECT_FALSE(done.TryWait());
  EXPECT_EQ(queue.Pull(out + 2, 2, false), 2u);  // the rest of a, the start of b
  EXPECT_TRUE(ha.dwFlags & zeb::WHDR_DONE);
  EXPECT_FALSE(ha.dwFlags & zeb::WHDR_INQUEUE);
  EXPECT_TRUE(done.TryWait());
  EXPECT_EQ(queue.Pull(out + 4, 8, false), 4u);  // takes what is there
  EXPECT_TRUE(hb.dwFlags & zeb::WHDR_DONE);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(queue.Unprepare(&ha), 0);
  EXPECT_FALSE(ha.dwFlags & zeb::WHDR_PREPARED);
}

TEST(WaveQueue, ResetHandsEveryQueuedBlockBackAsDone) {
  AutoResetEvent done;
  WaveQueue queue(&done);
  std::vector<uint8_t> bytes(10, 9);
  WaveHeader headers[3];
  for (WaveHeader& h : headers) {
    Block(&h, &bytes);
    queue.Prepare(&h);
    queue.Write(&h);
  }
  uint8_t out[4];
  queue.Pull(out, 4, false);  // the first block is half played
  queue.Pause();
  EXPECT_EQ(queue.Pull(out, 4, false), 0u);  // nothing while paused
  queue.Reset();
  EXPECT_TRUE(done.TryWait());
  EXPECT_EQ(queue.QueuedBlocks(), 0u);
  for (WaveHeader& h : headers) {
    EXPECT_EQ(h.dwFlags.load(), zeb::WHDR_DONE | zeb::WHDR_PREPARED);
    EXPECT_EQ(queue.Unprepare(&h), 0);
  }
}

TEST(WaveQueue, RefusesUnpreparedAndDoubleWritesAndWritesAfterShutdown) {
  AutoResetEvent done;
  WaveQueue queue(&done);
  std::vector<uint8_t> bytes(4, 1);
  WaveHeader h;
  Block(&h, &bytes);
  EXPECT_EQ(queue.Write(&h), zeb::WAVERR_UNPREPARED);
  queue.Prepare(&h);
  EXPECT_EQ(queue.Write(&h), 0);
  EXPECT_EQ(queue.Write(&h), zeb::WAVERR_STILLPLAYING);
  EXPECT_EQ(queue.QueuedBlocks(), 1u);
  queue.Shutdown();
  uint8_t out[4];
  EXPECT_EQ(queue.Pull(out, 4, true), 0u);  // never waits once shut down
  queue.Reset();
  WaveHeader h2;
  Block(&h2, &bytes);
  queue.Prepare(&h2);
  EXPECT_EQ(queue.Write(&h2), zeb::WAVERR_CLOSED);
}

TEST(WaveQueue, FinishEndsWholeBlocksWithOneSignal) {
  AutoResetEvent done;
  WaveQueue queue(&done);
  std::vector<uint8_t> a{1, 2}, b{3}, c{4, 5};
  WaveHeader ha, hb, hc;
  for (auto [h, bytes] : {std::pair{&ha, &a}, std::pair{&hb, &b}, std::pair{&hc, &c}}) {
    Block(h, bytes);
    queue.Prepare(h);
    queue.Write(h);
  }
  std::vector<uint8_t> played;
  EXPECT_EQ(queue.Finish(2, &played), 2u);
  EXPECT_EQ(played, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(done.TryWait());
  EXPECT_FALSE(done.TryWait());
  EXPECT_TRUE((ha.dwFlags & zeb::WHDR_DONE) && (hb.dwFlags & zeb::WHDR_DONE));
  EXPECT_FALSE(hc.dwFlags & zeb::WHDR_DONE);
  EXPECT_EQ(queue.Finish(5, &played), 1u);
  EXPECT_EQ(queue.Finish(1, &played), 0u);
}

// The SDL device's pull: blocks are done one pull after the one that took
// their last byte, a dry queue waits for more (marking what it took done
// first, so the writer can queue more), and after the last block the pull
// returns short so the end is played out and marked at the next pull.
TEST(WaveQueue, PullPlayedLaterMarksBlocksDoneAtTheNextPull) {
  AutoResetEvent done;
  WaveQueue queue(&done);
  std::vector<uint8_t> a{1, 2, 3}, b{4, 5, 6, 7, 8}, c{9, 10};
  WaveHeader ha, hb, hc;
  for (auto [h, bytes] : {std::pair{&ha, &a}, std::pair{&hb, &b}}) {
    Block(h, bytes);
    queue.Prepare(h);
    ASSERT_EQ(queue.Write(h), 0);
  }
  uint8_t out[16] = {};
  EXPECT_EQ(queue.PullPlayedLater(out, 4), 4u);  // all of a, the start of b
  EXPECT_FALSE(ha.dwFlags & zeb::WHDR_DONE);
  EXPECT_FALSE(done.TryWait());
  EXPECT_EQ(queue.Unprepare(&ha), zeb::WAVERR_STILLPLAYING);  // taken, not yet played
  EXPECT_EQ(queue.PullPlayedLater(out + 4, 2), 2u);
  EXPECT_TRUE(ha.dwFlags & zeb::WHDR_DONE);
  EXPECT_TRUE(done.TryWait());
  EXPECT_FALSE(hb.dwFlags & zeb::WHDR_DONE);

  // The rest of b runs the queue dry: b is marked done before the pull
  // waits, and the block written meanwhile (the last) completes the pull.
  std::thread writer([&] {
    done.Wait();
    Block(&hc, &c);
    queue.Prepare(&hc);
    queue.WriteLast(&hc);
  });
  EXPECT_EQ(queue.PullPlayedLater(out + 6, 10), 4u);  // 7, 8, 9, 10, then the end
  writer.join();
  EXPECT_TRUE(hb.dwFlags & zeb::WHDR_DONE);
  EXPECT_FALSE(hc.dwFlags & zeb::WHDR_DONE);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 10), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // The next pull marks the last block done; with nothing left it would
  // wait, so the queue is shut down first.
  queue.Shutdown();
  EXPECT_EQ(queue.PullPlayedLater(out, 4), 0u);
  EXPECT_TRUE(hc.dwFlags & zeb::WHDR_DONE);
  EXPECT_TRUE(done.TryWait());
}

TEST(WaveQueue, ResetAlsoHandsBackBlocksPulledButNotYetMarked) {
  AutoResetEvent done;
  WaveQueue queue(&done);
  std::vector<uint8_t> a{1, 2}, b{3, 4, 5};
  WaveHeader ha, hb;
  for (auto [h, bytes] : {std::pair{&ha, &a}, std::pair{&hb, &b}}) {
    Block(h, bytes);
    queue.Prepare(h);
    queue.Write(h);
  }
  uint8_t out[3];
  EXPECT_EQ(queue.PullPlayedLater(out, 3), 3u);
  queue.Pause();
  queue.Reset();
  EXPECT_TRUE(done.TryWait());
  for (WaveHeader* h : {&ha, &hb}) EXPECT_EQ(h->dwFlags.load(), zeb::WHDR_DONE | zeb::WHDR_PREPARED);
}

LRESULT PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

// A bare work record beside a plain window, with recorded message boxes.
class WaveOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterClass("WaveOutTestWindow", PlainProc);
    hwnd_ = CreateWindow("WaveOutTestWindow");
    work_ = std::make_unique<ZEBCTRLWORK>();
    work_->hWnd = hwnd_;
    zeb::SetMessageBoxHook([this](HWND owner, const std::string& text, const std::string& caption) {
      boxes_.push_back(text);
      EXPECT_EQ(owner, hwnd_);
      EXPECT_EQ(caption, "ZEB CONTROL");
    });
  }
  void TearDown() override {
    CloseWave(work_.get());
    SetPlaybackThreadGate(nullptr);
    zeb::SetMessageBoxHook(nullptr);
    DestroyWindow(hwnd_);
  }
  // All released: what a failed OpenWave and a CloseWave leave.
  void ExpectClosed() {
    EXPECT_EQ(work_->hWaveOut, nullptr);
    EXPECT_EQ(work_->hAudioEvent, nullptr);
    EXPECT_EQ(work_->hVideoEvent, nullptr);
    EXPECT_FALSE(work_->hAudioThread.joinable());
    EXPECT_FALSE(work_->hVideoThread.joinable());
    EXPECT_EQ(devices_.Opens(), devices_.Closes());
  }

  zeb::TestWaveDevices devices_;
  HWND hwnd_ = nullptr;
  std::unique_ptr<ZEBCTRLWORK> work_;
  std::vector<std::string> boxes_;
};

TEST_F(WaveOutTest, StopAndCloseWithoutDeviceReturnFalseAndChangeNothing) {
  work_->bQuit = 0;
  EXPECT_FALSE(StopWave(work_.get()));
  EXPECT_FALSE(CloseWave(work_.get()));
  EXPECT_EQ(work_->bQuit, 0);
  EXPECT_FALSE(OutputWave(work_.get(), reinterpret_cast<const uint8_t*>("abc"), 3, 256));
  EXPECT_EQ(devices_.Opens(), 0);
}

TEST_F(WaveOutTest, OpenStartsEverythingAndCloseEndsIt) {
  ASSERT_TRUE(OpenWave(work_.get(), &AudioThread, &VideoThread));
  EXPECT_TRUE(devices_.IsOpen());
  EXPECT_TRUE(work_->hAudioThread.joinable());
  EXPECT_TRUE(work_->hVideoThread.joinable());
  EXPECT_EQ(work_->bQuit, 0);
  EXPECT_TRUE(CloseWave(work_.get()));
  EXPECT_EQ(work_->bQuit, 1);
  ExpectClosed();
  EXPECT_FALSE(CloseWave(work_.get()));  // closing twice is harmless
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(WaveOutTest, OutputQueuesScaledBlocksAndStopReleasesThemAll) {
  ASSERT_TRUE(OpenWave(work_.get(), &AudioThread, &VideoThread));
  const uint8_t samples[] = {0, 64, 127, 129, 200, 255};
  EXPECT_FALSE(OutputWave(work_.get(), samples, 0, 256));  // no empty block
  {
    std::lock_guard<std::mutex> lock(work_->waveLock);
    ASSERT_TRUE(OutputWave(work_.get(), samples, 6, 128));
    ASSERT_TRUE(OutputWave(work_.get(), samples, 2, 256));
  }
  EXPECT_EQ(work_->nNextHeader, 2);
  EXPECT_EQ(devices_.Queued(), 2u);
  const WaveHeader& first = work_->WaveHdr[0];
  EXPECT_EQ(first.dwBufferLength, 6u);
  EXPECT_EQ(first.dwBytesRecorded, 6u);
  EXPECT_EQ(first.dwUser, 0u);
  EXPECT_EQ(work_->WaveHdr[1].dwUser, 1u);
  EXPECT_TRUE(first.dwFlags & zeb::WHDR_PREPARED);
  EXPECT_EQ(devices_.Finish(1), 1u);
  EXPECT_EQ(devices_.Played(), (std::vector<uint8_t>{64, 96, 128, 128, 164, 191}));

  EXPECT_TRUE(StopWave(work_.get()));
  for (const WaveHeader& h : work_->WaveHdr) {
    EXPECT_EQ(h.dwFlags.load(), 0u);
    EXPECT_EQ(h.lpData, nullptr);
  }
  EXPECT_EQ(devices_.Queued(), 0u);
}

TEST_F(WaveOutTest, FailedWriteFreesTheBlockAndLeavesTheHeaderFree) {
  ASSERT_TRUE(OpenWave(work_.get(), &AudioThread, &VideoThread));
  devices_.FailWriteAfter(0);
  const uint8_t samples[] = {1, 2, 3};
  std::lock_guard<std::mutex> lock(work_->waveLock);
  EXPECT_FALSE(OutputWave(work_.get(), samples, 3, 256));
  EXPECT_EQ(work_->nNextHeader, 0);
  EXPECT_EQ(work_->WaveHdr[0].dwFlags.load(), 0u);
  EXPECT_EQ(work_->WaveHdr[0].lpData, nullptr);
  EXPECT_TRUE(OutputWave(work_.get(), samples, 3, 256));  // the next write goes through
}

TEST_F(WaveOutTest, DeviceFailureShowsTheDevicesOwnTextCutTo256) {
  devices_.FailNextOpen("no audio here");
  EXPECT_FALSE(OpenWave(work_.get(), &AudioThread, &VideoThread));
  ExpectClosed();
  devices_.FailNextOpen(std::string(300, 'x'));
  EXPECT_FALSE(OpenWave(work_.get(), &AudioThread, &VideoThread));
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0], "no audio here");
  EXPECT_EQ(boxes_[1], std::string(256, 'x'));
  ExpectClosed();
}

TEST_F(WaveOutTest, TheProgramChoosesTheDeviceAndWithoutOneNothingPlays) {
  // The test devices stand aside: the program's device is used, and a
  // program that chose none gets a clear refusal.
  zeb::SetWaveDeviceOpener(nullptr);
  EXPECT_FALSE(OpenWave(work_.get(), &AudioThread, &VideoThread));
  ExpectClosed();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "no sound device");

  // The program's device (here a test device, taken as the program's own)
  // serves when nothing else is put in.
  zeb::TestWaveDevices programs;
  zeb::SetDefaultWaveDeviceOpener(zeb::GetWaveDeviceOpener());
  zeb::SetWaveDeviceOpener(nullptr);
  EXPECT_TRUE(OpenWave(work_.get(), &AudioThread, &VideoThread));
  EXPECT_TRUE(programs.IsOpen());
  EXPECT_TRUE(CloseWave(work_.get()));
  zeb::SetDefaultWaveDeviceOpener(nullptr);
}

TEST_F(WaveOutTest, ThreadFailuresReleaseWhatWasTaken) {
  struct Case {
    const char* failing;
    const char* message;
  };
  for (Case c : {Case{"audio", "can not create audio thread"}, Case{"video", "can not create video thread"}}) {
    SCOPED_TRACE(c.failing);
    boxes_.clear();
    std::string failing = c.failing;
    SetPlaybackThreadGate([failing](const char* thread) { return failing != thread; });
    EXPECT_FALSE(OpenWave(work_.get(), &AudioThread, &VideoThread));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], c.message);
    ExpectClosed();
    EXPECT_FALSE(CloseWave(work_.get()));
  }
  // And the record opens normally afterwards.
  SetPlaybackThreadGate(nullptr);
  EXPECT_TRUE(OpenWave(work_.get(), &AudioThread, &VideoThread));
  EXPECT_TRUE(CloseWave(work_.get()));
}

}  // namespace
