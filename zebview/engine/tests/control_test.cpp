// The player control driven by messages, with the deterministic test wave
// device: blocks finish only when a test says so.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zebview/engine/control_work.h"
#include "zebview/engine/filters.h"
#include "zebview/engine/tests/control_harness.h"
#include "zebview/engine/wave_device_test.h"
#include "zebview/engine/wave_out.h"

namespace {

using namespace zeb::testing;
using zebformat::kFrameBytes;

class Control : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    // Pictures drawn on the window thread (previews, paints) as opposed to
    // the video thread.
    surface_.SetOnStretch([this] {
      // The hook runs on whichever thread draws, hence the thread test here and the atomic
      // counter.
      if (std::this_thread::get_id() == windowThread_) ++windowDraws_;
    });
  }
  void TearDown() override {
    // The base teardown comes first, so that a device it causes to be closed is counted below.
    ControlTest::TearDown();
    EXPECT_EQ(devices_.Opens(), devices_.Closes()) << "a device was left open";
  }

  // Opens `frames` as the movie, keeping their pictures to recognise them.
  void OpenMovie(const std::vector<Frame>& frames, size_t tail = 0) {
    movie_ = frames;
    pictures_.clear();
    for (const Frame& f : frames) pictures_.push_back(Decoded(f));
    ASSERT_EQ(Open(MakeFile(frames, tail)), 0);
  }
  int Shown() const {
    if (surface_.PictureCount() == 0) return -1;
    auto pixels = surface_.LastPicture().pixels;
    for (size_t k = 0; k < pictures_.size(); ++k)
      if (pictures_[k] == pixels) return static_cast<int>(k);
    return -2;
  }
  bool WaitShown(int frame) {
    return PumpUntil([&] { return Shown() == frame; });
  }
  bool Playing() {
    ZEBCTRLWORK* work = reinterpret_cast<ZEBCTRLWORK*>(GetWindowUserData(control_));
    return work && work->bPlaying;
  }
  // Waits, without draining the window's messages (so a bad frame's error
  // is not handled yet), until the audio thread has stopped playback.
  bool WaitUntilStopped() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Playing() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !Playing();
  }
  bool DeviceOpen() {
    ZEBCTRLWORK* work = reinterpret_cast<ZEBCTRLWORK*>(GetWindowUserData(control_));
    return work && work->hWaveOut != nullptr;
  }
  // Finishes the oldest block and waits until the audio thread has
  // queued what it reads next and the video thread shows `frame`.
  void FinishOne(size_t queuedAfter, int frame) {
    ASSERT_EQ(devices_.Finish(1), 1u);
    ASSERT_TRUE(PumpUntil([&] { return devices_.Queued() == queuedAfter && Shown() == frame; }))
        << "queued " << devices_.Queued() << " shown " << Shown() << " want " << frame;
  }
  bool WaitFor(unsigned code) {
    return PumpUntil([&] { return Has(code); });
  }
  std::vector<unsigned> CodesExcept(unsigned skipped) const {
    std::vector<unsigned> out;
    for (unsigned c : Codes())
      if (c != skipped) out.push_back(c);
    return out;
  }

  zeb::TestWaveDevices devices_;
  // Taken while the fixture is built, on the thread that later runs the test and sends the
  // messages.
  const std::thread::id windowThread_ = std::this_thread::get_id();
  std::atomic<int> windowDraws_{0};
  std::vector<Frame> movie_;
  std::vector<std::vector<uint32_t>> pictures_;
};

TEST_F(Control, WithoutRecordEveryMessageGivesItsNoRecordResult) {
  auto* work = reinterpret_cast<ZEBCTRLWORK*>(GetWindowUserData(control_));
  // The record is only set aside and goes back at the end, so that teardown finds it. The checks
  // in between are EXPECTs, which do not leave the test early and skip that.
  SetWindowUserData(control_, 0);
  struct Case {
    UINT msg;
    LRESULT result;
  };
  const Case cases[] = {
      {ZEB_OPEN, 1},        {ZEB_CLOSE, 1},       {ZEB_PLAY, 1},        {ZEB_STOP, 1},
      {ZEB_SEEK, 1},        {ZEB_GETNOWFRAME, -1}, {ZEB_GETLENGTH, -1}, {ZEB_ADJUST, -1},
      {ZEB_SETMONO, -1},    {ZEB_SETRGB, -1},     {ZEB_GETRATE, -1},    {ZEB_SETVOL, -1},
      {ZEB_SETWAVEBUFFERCOUNT, -1}, {ZEB_ENABLEFILTER, -1}, {ZEB_PLAY_L, 1}, {ZEB_STOP_L, 1},
      {ZEB_PREVIEW_L, 1},   {ZEB_ERROR_L, 1},     {WM_PAINT, 0},
  };
  std::string path = MakeFile(Frames(2));
  for (const Case& c : cases) {
    // ZEB_OPEN gets the path of a real movie, so its result of 1 comes from the absent record and
    // not from a bad path.
    LPARAM l = c.msg == ZEB_OPEN ? reinterpret_cast<LPARAM>(path.c_str()) : 0;
    EXPECT_EQ(Send(c.msg, 0, l), c.result) << "message " << c.msg;
  }
  EXPECT_TRUE(notices_.empty());
  EXPECT_TRUE(Boxes().empty());
  SetWindowUserData(control_, reinterpret_cast<intptr_t>(work));
}

TEST_F(Control, FreshControlAnswersZeroAndPaintsBlack) {
  EXPECT_EQ(Send(ZEB_GETLENGTH), 0);
  EXPECT_EQ(Send(ZEB_GETNOWFRAME), 0);
  EXPECT_EQ(Send(ZEB_GETRATE), 0);
  EXPECT_EQ(Send(WM_PAINT), 0);
  ASSERT_EQ(surface_.Fills().size(), 1u);
  EXPECT_EQ(surface_.Fills()[0], std::make_pair(256, 212));
  EXPECT_EQ(Send(ZEB_PLAY), 1);  // nothing to play
  EXPECT_TRUE(notices_.empty());
  EXPECT_EQ(devices_.Opens(), 0);
}

TEST_F(Control, OpenShowsFrameZeroMeasuresTheRateAndNotifiesNothing) {
  OpenMovie(Frames(5));
  EXPECT_EQ(Send(ZEB_GETLENGTH), 5);
  // The rate is in thousandths of a frame per second: 15750000 / 1575 samples a frame = 10000, or
  // 10 frames per second.
  EXPECT_EQ(Send(ZEB_GETRATE), 10000);
  EXPECT_EQ(Send(ZEB_GETNOWFRAME), 0);
  EXPECT_EQ(Shown(), 0);
  EXPECT_EQ(surface_.LastPicture().width, 256);
  EXPECT_EQ(surface_.LastPicture().height, 212);
  EXPECT_TRUE(notices_.empty());
  EXPECT_TRUE(Boxes().empty());
  // A repaint shows the picture again, not black.
  size_t before = surface_.PictureCount();
  Send(WM_PAINT);
  // Exactly one more picture: the repaint reuses what was decoded and does not go through a black
  // fill first.
  EXPECT_EQ(surface_.PictureCount(), before + 1);
  EXPECT_TRUE(surface_.Fills().empty());
}

TEST_F(Control, OpenFailuresAndFilesWithoutWholeFrames) {
  EXPECT_EQ(Open(dir_.File("missing.zeb")), 1);
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Cannot open file");
  EXPECT_EQ(boxes[0].caption, "ZEB CONTROL");
  EXPECT_EQ(boxes[0].owner, control_);
  EXPECT_EQ(Send(ZEB_OPEN, 0, 0), 1);  // no path at all
  EXPECT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Open(dir_.path().string()), 1);  // a folder is no file
  EXPECT_EQ(Boxes().size(), 3u);
  // A named pipe is no file either, and is refused without waiting for a
  // writer.
  std::string pipe = dir_.File("pipe.zeb");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(Open(pipe), 1);
  EXPECT_EQ(Boxes().size(), 4u);

  // 15359 bytes: opened without a message, but nothing to show.
  std::string shortFile = dir_.File("short.zeb");
  // One byte short of a frame. The open still returns 1, but unlike the failures above it shows no
  // box, so the count stays at 4.
  WriteFrames(shortFile, {}, kFrameBytes - 1);
  EXPECT_EQ(Open(shortFile), 1);
  EXPECT_EQ(Boxes().size(), 4u);
  EXPECT_EQ(Send(ZEB_GETLENGTH), 0);
  EXPECT_EQ(Send(ZEB_GETRATE), 0);
  EXPECT_EQ(surface_.PictureCount(), 0u);
  EXPECT_TRUE(notices_.empty());
}

// A file of 2^31 frames and more (sparse: it takes no room) does not fit an
// int position: refused with "Cannot play this data". One frame less opens,
// and plays to its end.
TEST_F(Control, LengthsBeyondAnIntPositionAreRefused) {
  // Sparse files of 32 TB need a file system that allows them (ext4 stops
  // at 16 TB; tmpfs does not).
  auto sparse = [](const std::string& path, uint64_t frames) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // 2^31 frames of 15360 bytes are 32985348833280 bytes, so off_t must have 64 bits. Only the
    // size is set; the frames read back as zeros.
    const bool made = ::ftruncate(fd, static_cast<off_t>(frames * kFrameBytes)) == 0;
    ::close(fd);
    if (!made) ::unlink(path.c_str());
    return made;
  };
  const uint64_t tooMany = uint64_t{1} << 31;
  std::string path = dir_.File("huge.zeb");
  if (!sparse(path, tooMany)) {
    // The process id keeps test programs that run at the same time from sharing the file.
    path = "/dev/shm/zebtest-huge-" + std::to_string(::getpid()) + ".zeb";
    if (!sparse(path, tooMany)) GTEST_SKIP() << "no file system here holds a sparse file of 2^31 frames";
  }
  struct Remove {
    std::string path;
    // The file may lie outside the test's own folder, so it is removed here, also when an ASSERT
    // leaves the test early.
    ~Remove() { ::unlink(path.c_str()); }
  } remove{path};

  // A good movie is opened first, so that the refused open has a length to leave unchanged.
  OpenMovie(Frames(5));
  EXPECT_EQ(Open(path), 1);
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Cannot play this data");
  EXPECT_EQ(boxes[0].caption, "ZEB CONTROL");
  EXPECT_EQ(Send(ZEB_GETLENGTH), 5);  // the values of the file before
  EXPECT_EQ(Send(ZEB_PLAY), 1);       // no file open
  EXPECT_TRUE(notices_.empty());

  // The helper truncates the old file before it sets the new size, so the same path now holds 2^31
  // - 1 frames, which is INT_MAX.
  ASSERT_TRUE(sparse(path, tooMany - 1));
  EXPECT_EQ(Open(path), 0);
  EXPECT_EQ(Send(ZEB_GETLENGTH), INT_MAX);
  // Two frames before the end, so playing has just frames INT_MAX - 2 and INT_MAX - 1 to queue,
  // and the test need not play through the rest.
  EXPECT_EQ(Send(ZEB_SEEK, 0, INT_MAX - 2), 0);
  EXPECT_EQ(Now(), INT_MAX - 2);
  notices_.clear();
  ASSERT_EQ(Send(ZEB_PLAY), 0);
  EXPECT_EQ(devices_.Queued(), 2u);
  ASSERT_EQ(devices_.Finish(2), 2u);
  ASSERT_TRUE(PumpUntil([&] { return Has(ZEBN_END) && !DeviceOpen(); }));
  // The end position equals the length, the largest value an int holds; counting one step further
  // would overflow.
  EXPECT_EQ(Now(), INT_MAX);
  EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(Control, CloseTurnsBlackAndKeepsTheValues) {
  OpenMovie(Frames(5, 1312));
  int rate = static_cast<int>(Send(ZEB_GETRATE));
  // The rate comes from the samples of the whole file: 78750000 / 6560 = 12004 after the integer
  // division drops the rest.
  EXPECT_EQ(rate, 5 * 15750000 / (5 * 1312));
  Send(ZEB_SEEK, 0, 3);
  // Read after the seek, so that a redraw the seek asks for is not taken for the one of the close.
  int invalidates = surface_.InvalidateCount();
  EXPECT_EQ(Send(ZEB_CLOSE), 0);
  EXPECT_EQ(surface_.InvalidateCount(), invalidates + 1);
  EXPECT_EQ(Send(ZEB_GETLENGTH), 5);
  EXPECT_EQ(Send(ZEB_GETNOWFRAME), 3);
  EXPECT_EQ(Send(ZEB_GETRATE), rate);
  // Closing only invalidates the window; the black fill is drawn when the paint message comes.
  Send(WM_PAINT);
  EXPECT_EQ(surface_.Fills().size(), 1u);
  EXPECT_EQ(Send(ZEB_PLAY), 1);  // no file
}

TEST_F(Control, SeekWhileStoppedShowsTheFrameAndNotifiesThePosition) {
  OpenMovie(Frames(25));
  struct Case {
    LPARAM to;
    int position;
    int shown;
  };
  // The position is clamped to 0 up to the length, and the length itself is allowed. There is no
  // frame 25 in a movie of 25, so at the end the last frame, 24, is shown: 1000 gives position 25
  // and picture 24, -4 gives 0 and 0.
  for (Case c : {Case{3, 3, 3}, Case{1000, 25, 24}, Case{25, 25, 24}, Case{0, 0, 0}, Case{-4, 0, 0}}) {
    notices_.clear();
    EXPECT_EQ(Send(ZEB_SEEK, 0, c.to), 0);
    EXPECT_EQ(Now(), c.position) << "seek to " << c.to;
    EXPECT_EQ(Shown(), c.shown) << "seek to " << c.to;
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].code, ZEBN_POSITION);
    EXPECT_EQ(notices_[0].id, kControlId);
    EXPECT_EQ(notices_[0].from, control_);
    EXPECT_EQ(notices_[0].nowFrame, c.position);
  }
}

TEST_F(Control, PictureSettingsWhileStoppedRedrawAtOnce) {
  OpenMovie(Frames(3));
  const std::vector<uint32_t> plain = pictures_[0];
  // The expected picture is computed from the plain one with the same Adjust function, so this
  // checks that the settings reach it in the right order, not the arithmetic itself.
  auto adjusted = [&](int contrast, int bright, int mono) {
    std::vector<uint32_t> out(plain.size());
    Adjust(out.data(), plain.data(), contrast, bright, mono);
    return out;
  };
  size_t count = surface_.PictureCount();
  EXPECT_EQ(Send(ZEB_ADJUST, 4, -3), 0);
  EXPECT_EQ(surface_.PictureCount(), ++count);
  EXPECT_EQ(surface_.LastPicture().pixels, adjusted(4, -3, 0));
  EXPECT_EQ(Send(ZEB_SETMONO, 0, 1), 0);
  EXPECT_EQ(surface_.LastPicture().pixels, adjusted(4, -3, 1));
  // Contrast, brightness and mono go back to zero so that the filter is compared on an unadjusted
  // picture.
  EXPECT_EQ(Send(ZEB_ADJUST, 0, 0), 0);
  EXPECT_EQ(Send(ZEB_SETMONO, 0, 0), 0);
  EXPECT_EQ(surface_.LastPicture().pixels, plain);
  EXPECT_EQ(Send(ZEB_ENABLEFILTER, 1, 0), 0);
  std::vector<uint32_t> smooth(plain.size());
  LPF(smooth.data(), plain.data());
  EXPECT_EQ(surface_.LastPicture().pixels, smooth);
  Send(ZEB_ENABLEFILTER, 0, 0);
  // The RGB setting rebuilds the picture buffer and draws again.
  count = surface_.PictureCount();
  EXPECT_EQ(Send(ZEB_SETRGB, 0, 1), 0);
  EXPECT_EQ(surface_.PictureCount(), count + 1);
  EXPECT_EQ(surface_.LastPicture().pixels, plain);
  // Volume and buffer count draw nothing.
  EXPECT_EQ(Send(ZEB_SETVOL, 100), 0);
  EXPECT_EQ(Send(ZEB_SETWAVEBUFFERCOUNT, 3), 0);
  EXPECT_EQ(surface_.PictureCount(), count + 1);
  EXPECT_TRUE(notices_.empty());
}

// Plays a whole movie block by block with 2, 4 and 8 buffers.
class PlayToTheEnd : public Control, public ::testing::WithParamInterface<int> {};

TEST_P(PlayToTheEnd, EveryFrameSoundsAndShowsInTurnAndTheEndIsReportedOnce) {
  const int buffers = GetParam();
  const int n = 11;
  std::vector<Frame> frames;
  // Counts run from 1450 to 1750, below the 1791 that the bad-frame tests use. The lengths differ,
  // so a swapped or repeated frame changes the sound.
  for (int k = 0; k < n; ++k) frames.push_back(TestFrame(k, 1450 + 30 * k));  // planar: 1440 and more
  OpenMovie(frames);
  EXPECT_EQ(Send(ZEB_SETWAVEBUFFERCOUNT, buffers), 0);
  ASSERT_EQ(Send(ZEB_PLAY), 0);
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0].code, ZEBN_PLAY);
  // ZEB_PLAY fills the buffers before it returns, so the queue can be checked without pumping.
  EXPECT_EQ(devices_.Queued(), static_cast<size_t>(buffers));
  ASSERT_TRUE(WaitShown(0));

  for (int k = 1; k < n; ++k) {
    // After k finished blocks n - k frames remain unplayed, and at most `buffers` of them are
    // queued. With 4 buffers and 11 frames the queue is still full at k = 7 and holds 3 at k = 8.
    size_t left = static_cast<size_t>(std::min(buffers, n - k));
    FinishOne(left, k);
    EXPECT_EQ(Now(), k);
    EXPECT_TRUE(Playing());
  }
  EXPECT_FALSE(Has(ZEBN_END));
  ASSERT_EQ(devices_.Finish(1), 1u);
  // Wakes without a finished block before the stop arrives: the end is
  // still reported once.
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    devices_.Wake();
  }
  ASSERT_TRUE(PumpUntil([&] { return Has(ZEBN_END) && !DeviceOpen(); }));
  // Time for a second end notice to arrive, should a thread have posted one; the count below would
  // then show it.
  PumpFor(std::chrono::milliseconds(30));

  EXPECT_EQ(Now(), n);
  EXPECT_FALSE(Playing());
  EXPECT_EQ(devices_.Played(), ConcatenatedSound(frames));
  auto users = devices_.WrittenUsers();
  ASSERT_EQ(users.size(), static_cast<size_t>(n));
  // Buffers are reused in turn: with 4 of them, write 5 goes out in buffer 1. A block must have
  // finished before its buffer is filled again.
  for (int i = 0; i < n; ++i) EXPECT_EQ(users[i], static_cast<uintptr_t>(i % buffers)) << "write " << i;

  // PLAY, positions that never go back, and at the end POSITION (n) then
  // END, once.
  ASSERT_GE(notices_.size(), 3u);
  EXPECT_EQ(Count(ZEBN_END), 1);
  EXPECT_EQ(notices_.back().code, ZEBN_END);
  EXPECT_EQ(notices_[notices_.size() - 2].code, ZEBN_POSITION);
  EXPECT_EQ(notices_[notices_.size() - 2].nowFrame, n);
  // At least n, since the same position may be reported more than once; the loop below therefore
  // allows equal neighbours but no step back.
  EXPECT_GE(Count(ZEBN_POSITION), n);
  int last = 0;
  for (const Notice& notice : notices_) {
    if (notice.code != ZEBN_POSITION) continue;
    EXPECT_GE(notice.nowFrame, last);
    last = notice.nowFrame;
  }
  EXPECT_FALSE(Has(ZEBN_STOP));
  EXPECT_FALSE(Has(ZEBN_ERROR));
  EXPECT_TRUE(Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Buffers, PlayToTheEnd, ::testing::Values(2, 4, 8));

TEST_F(Control, BufferCountIsClampedAndIgnoredWhilePlaying) {
  OpenMovie(Frames(20));
  struct Case {
    WPARAM set;
    size_t primed;
  };
  // 0, 1 and a negative count become 2, and 9 becomes 8. The -3 arrives as a huge unsigned value
  // and must be read as signed, or it would clamp to 8. Twenty frames are enough that the file
  // never limits the number queued.
  for (Case c : {Case{1, 2}, Case{9, 8}, Case{0, 2}, Case{5, 5}, Case{static_cast<WPARAM>(-3), 2}}) {
    EXPECT_EQ(Send(ZEB_SETWAVEBUFFERCOUNT, c.set), 0);
    ASSERT_EQ(Send(ZEB_PLAY), 0);
    EXPECT_EQ(devices_.Queued(), c.primed) << "set " << c.set;
    // 7 is not an expected count in this table, so had it been taken up, the second start would
    // show it.
    EXPECT_EQ(Send(ZEB_SETWAVEBUFFERCOUNT, 7), 0);  // ignored while playing
    ASSERT_EQ(Send(ZEB_STOP), 0);
    ASSERT_EQ(Send(ZEB_SEEK, 0, 0), 0);
    ASSERT_EQ(Send(ZEB_PLAY), 0);
    EXPECT_EQ(devices_.Queued(), c.primed) << "set " << c.set;
    ASSERT_EQ(Send(ZEB_STOP), 0);
  }
}

TEST_F(Control, TwoBlocksFinishingBeforeOneWakeAdvanceByTwo) {
  OpenMovie(Frames(12));
  ASSERT_EQ(Send(ZEB_PLAY), 0);
  ASSERT_TRUE(WaitShown(0));
  ASSERT_EQ(devices_.Finish(2), 2u);
  // Frames 0 to 3 were queued at the start; two finished blocks let frames 4 and 5 in, six writes
  // in all. The position jumps from 0 to 2, so the test does not wait for picture 1, which may be
  // skipped.
  ASSERT_TRUE(PumpUntil([&] { return devices_.Queued() == 4 && Now() == 2 && Shown() == 2; }));
  EXPECT_EQ(devices_.WrittenUsers().size(), 6u);
  FinishOne(4, 3);
  EXPECT_EQ(devices_.Played(), ConcatenatedSound({movie_[0], movie_[1], movie_[2]}));
  EXPECT_EQ(Send(ZEB_STOP), 0);
}

TEST_F(Control, BadFrameInMidFileStopsClosesAndTellsTheUser) {
  std::vector<Frame> frames = Frames(10);
  frames[5] = TestFrame(5, 1791);
  OpenMovie(frames);
  ASSERT_EQ(Send(ZEB_PLAY), 0);
  ASSERT_TRUE(WaitShown(0));
  FinishOne(4, 1);  // reads frame 4
  ASSERT_EQ(devices_.Finish(1), 1u);  // reads frame 5: bad
  // Before ZEB_ERROR_L arrives the run is over but not wound down: a new
  // start is refused rather than opening a second device.
  ASSERT_TRUE(WaitUntilStopped());
  EXPECT_EQ(Send(ZEB_PLAY), 1);
  EXPECT_EQ(devices_.Opens(), 1);
  ASSERT_TRUE(PumpUntil([&] { return Has(ZEBN_ERROR) && !DeviceOpen(); }));
  PumpFor(std::chrono::milliseconds(30));

  EXPECT_EQ(CodesExcept(ZEBN_POSITION), (std::vector<unsigned>{ZEBN_PLAY, ZEBN_STOP, ZEBN_ERROR}));
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Cannot play this data");
  EXPECT_EQ(boxes[0].caption, "ZEB CONTROL");
  EXPECT_EQ(Now(), 2);  // the last frame reached
  EXPECT_EQ(devices_.Played(), ConcatenatedSound({frames[0], frames[1]}));
  Send(WM_PAINT);
  EXPECT_EQ(surface_.Fills().size(), 1u);  // the file is closed
  EXPECT_EQ(Send(ZEB_PLAY), 1);
  EXPECT_EQ(Send(ZEB_GETLENGTH), 10);
}

// Blocks that finish after a bad frame stopped playback, before the error
// is handled, were played: the position counts them, whichever thread
// sees them finish, so it always matches the sound played; after a seek
// meanwhile, the position is the one sought.
TEST_F(Control, BlocksFinishedAfterABadFrameCountInThePosition) {
  std::vector<Frame> frames = Frames(10);
  frames[5] = TestFrame(5, 1791);
  OpenMovie(frames);
  for (bool seek : {false, true}) {
    SCOPED_TRACE(seek ? "seek before the error is handled" : "no seek");
    if (seek) OpenMovie(frames);  // the error closed it
    const size_t playedBefore = devices_.Played().size();
    ASSERT_EQ(Send(ZEB_PLAY), 0);
    ASSERT_TRUE(WaitShown(0));
    FinishOne(4, 1);                    // reads frame 4
    ASSERT_EQ(devices_.Finish(1), 1u);  // reads frame 5: bad
    ASSERT_TRUE(WaitUntilStopped());
    if (seek) {
      EXPECT_EQ(Send(ZEB_SEEK, 0, 7), 0);
    }
    ASSERT_EQ(devices_.Finish(2), 2u);  // frames 2 and 3 play on meanwhile
    ASSERT_TRUE(PumpUntil([&] { return Count(ZEBN_ERROR) == (seek ? 2 : 1) && !DeviceOpen(); }));
    EXPECT_EQ(Now(), seek ? 7 : 4);
    const std::vector<uint8_t> played = devices_.Played();
    EXPECT_EQ(std::vector<uint8_t>(played.begin() + static_cast<std::ptrdiff_t>(playedBefore), played.end()),
              ConcatenatedSound({frames[0], frames[1], frames[2], frames[3]}));
  }
}

TEST_F(Control, ABadFramesErrorWaitsForRoomWithoutHoldingTheWaveLock) {
  // The window thread may be waiting for the wave lock (a seek stopping
  // playback) instead of emptying its queue: the audio thread must repeat
  // its error post with the lock let go, or neither thread moves again.
  std::vector<Frame> frames = Frames(10);
  frames[5] = TestFrame(5, 1791);
  OpenMovie(frames);
  ASSERT_EQ(Send(ZEB_PLAY), 0);
  ASSERT_TRUE(WaitShown(0));
  FinishOne(4, 1);  // reads frame 4
  SetPostQueueLimit(0);
  ASSERT_EQ(devices_.Finish(1), 1u);  // reads frame 5: bad, and its error finds no room
  ASSERT_TRUE(WaitUntilStopped());
  auto* work = reinterpret_cast<ZEBCTRLWORK*>(GetWindowUserData(control_));
  { std::lock_guard<std::mutex> lock(work->waveLock); }  // hangs while the audio thread keeps it
  SetPostQueueLimit(10000);
  ASSERT_TRUE(PumpUntil([&] { return Has(ZEBN_ERROR) && !DeviceOpen(); }));
  EXPECT_EQ(Count(ZEBN_ERROR), 1);
}

TEST_F(Control, NothingIsReadAfterABadFrameSoTheUserIsToldOnce) {
  std::vector<Frame> frames = Frames(10);
  frames[4] = TestFrame(4, 1791);
  frames[5] = TestFrame(5, 2000);
  OpenMovie(frames);
  ASSERT_EQ(Send(ZEB_PLAY), 0);
  ASSERT_TRUE(WaitShown(0));
  ASSERT_EQ(devices_.Finish(2), 2u);  // two reads due: frames 4 and 5
  ASSERT_TRUE(PumpUntil([&] { return Has(ZEBN_ERROR) && !DeviceOpen(); }));
  PumpFor(std::chrono::milliseconds(30));
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Count(ZEBN_ERROR), 1);
  // The four writes are those of the start. Frame 4 is refused before it is written, and frame 5
  // is not read although a second buffer is free.
  EXPECT_EQ(devices_.WrittenUsers().size(), 4u);
}

TEST_F(Control, BadFramesWhilePrimingFailTheStart) {
  struct Case {
    const char* name;
    int badFrame;      // frame with too many samples, or -1
    int failedWrite;   // writes accepted before one fails, or -1
  };
  // The default four buffers take frames 0 to 3 at the start, so a bad frame 0 or 2 is met inside
  // ZEB_PLAY, the latter with two blocks already queued. In the last case the frames are good and
  // the second write fails.
  for (Case c : {Case{"count", 2, -1}, Case{"first frame", 0, -1}, Case{"device write", -1, 1}}) {
    SCOPED_TRACE(c.name);
    notices_.clear();
    std::vector<Frame> frames = Frames(8);
    if (c.badFrame >= 0) frames[c.badFrame] = TestFrame(c.badFrame, 1791);
    OpenMovie(frames);
    if (c.failedWrite >= 0) devices_.FailWriteAfter(c.failedWrite);
    // Boxes add up over the cases, so the new one is found by comparing with the number before.
    int boxes = static_cast<int>(Boxes().size());
    EXPECT_EQ(Send(ZEB_PLAY), 1);
    EXPECT_FALSE(Has(ZEBN_PLAY));
    ASSERT_TRUE(PumpUntil([&] { return Has(ZEBN_ERROR) && !DeviceOpen(); }));
    EXPECT_EQ(CodesExcept(ZEBN_POSITION), (std::vector<unsigned>{ZEBN_STOP, ZEBN_ERROR}));
    EXPECT_EQ(static_cast<int>(Boxes().size()), boxes + 1);
    EXPECT_EQ(Send(ZEB_PLAY), 1);  // the file was closed
  }
}

TEST_F(Control, PrimingErrorIsHandledEvenWhenNoPostIsAccepted) {
  std::vector<Frame> frames = Frames(6);
  frames[1] = TestFrame(1, 1791);
  OpenMovie(frames);
  // The error cannot travel through the message queue now. Nothing pumps after ZEB_PLAY either, so
  // the device must be closed and the notices sent by the time it returns.
  SetPostQueueLimit(0);
  EXPECT_EQ(Send(ZEB_PLAY), 1);
  EXPECT_FALSE(DeviceOpen());
  EXPECT_EQ(CodesExcept(ZEBN_POSITION), (std::vector<unsigned>{ZEBN_STOP, ZEBN_ERROR}));
  EXPECT_EQ(Boxes().size(), 1u);
}

// Faults while playing: each ends in the error path, in the stopped state,
// with the file closed and the device released, and nothing hangs.
TEST_F(Control, FaultsWhilePlayingEndInTheErrorPath) {
  enum class Fault { kReadError, kWriteRefused, kDeviceLost, kDeviceLostSilently };
  struct Case {
    const char* name;
    Fault fault;
    const char* box;
  };
  const Case cases[] = {
      {"read error in frame 6", Fault::kReadError, "Cannot play this data"},
      {"device refuses a write", Fault::kWriteRefused, "Cannot play this data"},
      {"device removed", Fault::kDeviceLost, "Audio device removed"},
      {"device gone without a signal", Fault::kDeviceLostSilently, "Audio device removed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notices_.clear();
    const int boxes = static_cast<int>(Boxes().size());
    OpenMovie(Frames(10));
    auto* work = reinterpret_cast<ZEBCTRLWORK*>(GetWindowUserData(control_));
    // Frame 6 fails to read part way through, as a bad sector would.
    if (c.fault == Fault::kReadError) work->hFile.InjectReadErrorAt(6 * kFrameBytes + 1000);
    ASSERT_EQ(Send(ZEB_PLAY), 0);
    ASSERT_TRUE(WaitShown(0));
    FinishOne(4, 1);  // frame 4 read and queued
    switch (c.fault) {
      case Fault::kReadError:
        // Frames 0 to 4 have been read by now. Of the two reads due, frame 5 succeeds and frame 6
        // fails.
        ASSERT_EQ(devices_.Finish(2), 2u);  // frames 5 and 6 are due
        break;
      case Fault::kWriteRefused:
        // No further write is accepted, so the block refilled after the next finish is the one
        // refused.
        devices_.FailWriteAfter(0);
        ASSERT_EQ(devices_.Finish(1), 1u);
        break;
      case Fault::kDeviceLost:
        devices_.LoseDevice("Audio device removed");
        break;
      case Fault::kDeviceLostSilently:
        // The device gives no wake-up for this loss, so the control has to find it without one.
        devices_.LoseDevice("Audio device removed", false);
        break;
    }
    ASSERT_TRUE(PumpUntil([&] { return Has(ZEBN_ERROR) && !DeviceOpen(); }));
    PumpFor(std::chrono::milliseconds(30));
    EXPECT_EQ(CodesExcept(ZEBN_POSITION), (std::vector<unsigned>{ZEBN_PLAY, ZEBN_STOP, ZEBN_ERROR}));
    auto shown = Boxes();
    ASSERT_EQ(static_cast<int>(shown.size()), boxes + 1);
    EXPECT_EQ(shown.back().text, c.box);
    EXPECT_EQ(shown.back().caption, "ZEB CONTROL");
    EXPECT_FALSE(Playing());
    EXPECT_EQ(Send(ZEB_PLAY), 1);  // the file was closed
  }
}

TEST_F(Control, ReadErrorWhilePrimingFailsTheStart) {
  OpenMovie(Frames(10));
  // Byte 30720 is the start of frame 2, so frames 0 and 1 are queued before ZEB_PLAY meets the
  // error.
  reinterpret_cast<ZEBCTRLWORK*>(GetWindowUserData(control_))->hFile.InjectReadErrorAt(2 * kFrameBytes);
  EXPECT_EQ(Send(ZEB_PLAY), 1);
  ASSERT_TRUE(PumpUntil([&] { return Has(ZEBN_ERROR) && !DeviceOpen(); }));
  EXPECT_EQ(CodesExcept(ZEBN_POSITION), (std::vector<unsigned>{ZEBN_STOP, ZEBN_ERROR}));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "Cannot play this data");
}

// A file cut short while it plays ends at its last whole frame read, as
// the end of the movie, without an error.
TEST_F(Control, FileThatShrinksWhilePlayingEndsAtItsLastWholeFrame) {
  struct Case {
    const char* name;
    size_t newSize;  // bytes left in the file after four frames were read
    int end;         // the position playback ends at
  };
  const Case cases[] = {
      {"cut inside frame 5", 5 * kFrameBytes + 700, 5},
      {"cut at frame 7", 7 * kFrameBytes, 7},
      {"cut below what was read", 2 * kFrameBytes, 4},
      {"emptied", 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notices_.clear();
    std::vector<Frame> frames = Frames(10);
    // Does what OpenMovie does, but keeps the path, which is needed to shorten the file later.
    movie_ = frames;
    pictures_.clear();
    for (const Frame& f : frames) pictures_.push_back(Decoded(f));
    const std::string path = MakeFile(frames);
    ASSERT_EQ(Open(path), 0);
    // The sound played adds up over the cases, so each one compares just the part after this
    // offset.
    const size_t playedBefore = devices_.Played().size();
    ASSERT_EQ(Send(ZEB_PLAY), 0);  // frames 0..3 read and queued
    ASSERT_TRUE(WaitShown(0));
    // Shortens the file the control holds open. With 5 * 15360 + 700 bytes frame 4 is still whole
    // and frame 5 is not, so the end is 5. Frames 0 to 3 are queued already, so even an emptied
    // file plays to 4.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.newSize)), 0);
    // Every block finishes as it comes, until the end.
    ASSERT_TRUE(PumpUntil([&] {
      // Runs at every poll, so blocks go on finishing however many frames the file still yields.
      devices_.Finish(1);
      return Has(ZEBN_END) && !DeviceOpen();
    }));
    EXPECT_EQ(Now(), c.end);
    EXPECT_FALSE(Has(ZEBN_ERROR));
    EXPECT_TRUE(Boxes().empty());
    // The length follows the file down, so that the position at the end still equals it.
    EXPECT_EQ(Send(ZEB_GETLENGTH), c.end);
    std::vector<Frame> played(frames.begin(), frames.begin() + c.end);
    const std::vector<uint8_t> all = devices_.Played();
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + static_cast<ptrdiff_t>(playedBefore), all.end()),
              ConcatenatedSound(played));
    EXPECT_EQ(Send(ZEB_CLOSE), 0);
  }
}

TEST_F(Control, PartialTailPlaysToTheLastWholeFrame) {
  OpenMovie(Frames(3), 100);
  EXPECT_EQ(Send(ZEB_GETLENGTH), 3);
  ASSERT_EQ(Send(ZEB_PLAY), 0);
  // Three, not four: the 100 bytes after the last frame do not make a block.
  EXPECT_EQ(devices_.Queued(), 3u);
  ASSERT_EQ(devices_.Finish(3), 3u);
  ASSERT_TRUE(PumpUntil([&] { return Has(ZEBN_END) && !DeviceOpen(); }));
  EXPECT_EQ(Now(), 3);
  EXPECT_FALSE(Has(ZEBN_ERROR));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Control, SeekWhilePlayingRestartsThereOrEndsAtTheEnd) {
  OpenMovie(Frames(20));
  ASSERT_EQ(Send(ZEB_PLAY), 0);
  ASSERT_TRUE(WaitShown(0));
  notices_.clear();
  EXPECT_EQ(Send(ZEB_SEEK, 0, 10), 0);
  EXPECT_TRUE(notices_.empty());  // neither STOP nor PLAY
  EXPECT_TRUE(Playing());
  // The restart closes the device and opens it again. That drops the blocks queued before the
  // seek, which is why the sound played starts with frame 10.
  EXPECT_EQ(devices_.Opens(), 2);
  EXPECT_EQ(devices_.Queued(), 4u);
  ASSERT_TRUE(WaitShown(10));
  FinishOne(4, 11);
  EXPECT_EQ(devices_.Played(), ConcatenatedSound({movie_[10]}));

  // The first round starts with the movie playing; its seek to the end stops it, so the second
  // round has to start it again.
  for (LPARAM to : {LPARAM{20}, LPARAM{1000}}) {
    SCOPED_TRACE(to);
    ASSERT_EQ(Send(ZEB_SEEK, 0, 5), 0);  // stopped: back to a frame in the file
    if (to == 1000) {
      ASSERT_EQ(Send(ZEB_PLAY), 0);
    }
    ASSERT_TRUE(Playing());
    notices_.clear();
    EXPECT_EQ(Send(ZEB_SEEK, 0, to), 0);
    // Compared without leaving out positions and before pumping: the seek itself reports the end,
    // and sends nothing else.
    EXPECT_EQ(Codes(), (std::vector<unsigned>{ZEBN_END}));
    EXPECT_FALSE(Playing());
    EXPECT_FALSE(DeviceOpen());
    EXPECT_EQ(Now(), 20);
    PumpFor(std::chrono::milliseconds(20));
    EXPECT_EQ(Count(ZEBN_END), 1);
  }
}

TEST_F(Control, PlayAtTheEndReportsTheEndAtOnce) {
  OpenMovie(Frames(4));
  Send(ZEB_SEEK, 0, 4);
  notices_.clear();
  ASSERT_EQ(Send(ZEB_PLAY), 0);
  // No block is queued, so the end has to be reported without waiting for one to finish.
  EXPECT_EQ(devices_.Queued(), 0u);
  ASSERT_TRUE(PumpUntil([&] { return Has(ZEBN_END) && !DeviceOpen(); }));
  EXPECT_EQ(CodesExcept(ZEBN_POSITION), (std::vector<unsigned>{ZEBN_PLAY, ZEBN_END}));
  EXPECT_EQ(Now(), 4);
  PumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(Count(ZEBN_END), 1);
  // The picture stays the last frame.
  EXPECT_EQ(Shown(), 3);
}

TEST_F(Control, OpenWhilePlayingIsRefusedAndPlayingGoesOn) {
  OpenMovie(Frames(10));
  std::string other = MakeFile(Frames(3), 0, "other.zeb");
  ASSERT_EQ(Send(ZEB_PLAY), 0);
  ASSERT_TRUE(WaitShown(0));
  EXPECT_EQ(Open(other), 1);
  // Unlike a file that cannot be opened, an open during playback is refused without a box.
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Send(ZEB_GETLENGTH), 10);
  FinishOne(4, 1);
  EXPECT_TRUE(Playing());
  EXPECT_EQ(Send(ZEB_PLAY), 1);  // already playing
  EXPECT_EQ(Count(ZEBN_PLAY), 1);
}

TEST_F(Control, StopNotifiesAlsoWhenNothingPlays) {
  EXPECT_EQ(Send(ZEB_STOP), 0);
  EXPECT_EQ(Codes(), (std::vector<unsigned>{ZEBN_STOP}));
  OpenMovie(Frames(10));
  ASSERT_EQ(Send(ZEB_PLAY), 0);
  ASSERT_TRUE(WaitShown(0));
  FinishOne(4, 1);
  notices_.clear();
  EXPECT_EQ(Send(ZEB_STOP), 0);
  EXPECT_EQ(Codes(), (std::vector<unsigned>{ZEBN_STOP}));
  EXPECT_FALSE(Playing());
  EXPECT_FALSE(DeviceOpen());
  // One block had finished. The blocks queued behind it are given up, and the next start reads
  // their frames again from position 1.
  EXPECT_EQ(Now(), 1);
  // Playing again resumes where it stopped.
  ASSERT_EQ(Send(ZEB_PLAY), 0);
  ASSERT_TRUE(WaitShown(1));
}

TEST_F(Control, SettingsWhilePlayingTakeEffectAtTheNextStep) {
  OpenMovie(Frames(12));
  ASSERT_EQ(Send(ZEB_PLAY), 0);
  ASSERT_TRUE(WaitShown(0));
  EXPECT_EQ(Send(ZEB_SETVOL, 128), 0);
  // The counter takes in draws of the window thread alone, so pictures from the video thread
  // cannot disturb the comparison.
  int windowDraws = windowDraws_;
  EXPECT_EQ(Send(ZEB_SETMONO, 0, 1), 0);
  EXPECT_EQ(windowDraws_, windowDraws);  // no redraw from the window thread
  ASSERT_EQ(devices_.Finish(1), 1u);
  std::vector<uint32_t> grey(pictures_[1].size());
  Adjust(grey.data(), pictures_[1].data(), 0, 0, 1);
  ASSERT_TRUE(PumpUntil([&] { return devices_.Queued() == 4 && surface_.LastPicture().pixels == grey; }));
  Send(ZEB_SETMONO, 0, 0);
  // Finishes blocks 1 to 4. Block 4 was read when block 0 finished, after the volume change;
  // blocks 1 to 3 had their volume applied before it.
  ASSERT_EQ(devices_.Finish(4), 4u);
  ASSERT_TRUE(PumpUntil([&] { return devices_.Queued() == 4; }));
  // Blocks 0..3 were queued at full volume, block 4 (read after the change)
  // at half.
  auto expected = ConcatenatedSound({movie_[0], movie_[1], movie_[2], movie_[3]});
  auto half = ConcatenatedSound({movie_[4]}, 128);
  expected.insert(expected.end(), half.begin(), half.end());
  EXPECT_EQ(devices_.Played(), expected);
  Send(ZEB_STOP);
}

TEST_F(Control, RGBWhilePlayingRebuildsThePictureAndResumesAtTheSameFrame) {
  OpenMovie(Frames(12));
  ASSERT_EQ(Send(ZEB_PLAY), 0);
  ASSERT_TRUE(WaitShown(0));
  FinishOne(4, 1);
  FinishOne(4, 2);
  notices_.clear();
  EXPECT_EQ(Send(ZEB_SETRGB, 0, 1), 0);
  EXPECT_TRUE(Playing());
  EXPECT_EQ(devices_.Opens(), 2);
  // The restart goes on from the two frames finished and not from what was read ahead, which had
  // reached frame 5.
  EXPECT_EQ(Now(), 2);
  ASSERT_TRUE(PumpUntil([&] { return Shown() == 2; }));
  FinishOne(4, 3);
  EXPECT_FALSE(Has(ZEBN_STOP));
  EXPECT_FALSE(Has(ZEBN_PLAY));
}

// A seek or an RGB change while playing restarts playback. When the restart
// fails, the parent hears it: ZEBN_STOP when the device cannot be opened
// again (the file stays open and plays again later), the error path when
// the device is gone or the frame sought cannot be played.
TEST_F(Control, FailedRestartIsToldToTheParent) {
  enum class Fault { kOpenFails, kDeviceGone, kBadFrame };
  struct Case {
    const char* name;
    UINT msg;
    Fault fault;
    std::vector<unsigned> codes;  // ZEBN_POSITION left out
    const char* box;
    bool fileOpen;
  };
  const Case cases[] = {
      {"seek, open fails", ZEB_SEEK, Fault::kOpenFails, {ZEBN_STOP}, "device is busy", true},
      {"rgb, open fails", ZEB_SETRGB, Fault::kOpenFails, {ZEBN_STOP}, "device is busy", true},
      {"seek, device gone", ZEB_SEEK, Fault::kDeviceGone, {ZEBN_STOP, ZEBN_ERROR}, "Audio device removed", false},
      {"rgb, device gone", ZEB_SETRGB, Fault::kDeviceGone, {ZEBN_STOP, ZEBN_ERROR}, "Audio device removed", false},
      {"seek to a bad frame", ZEB_SEEK, Fault::kBadFrame, {ZEBN_STOP, ZEBN_ERROR}, "Cannot play this data", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Frame> frames = Frames(12);
    // Bad in all the cases but met only by the seek to 8: starting at 3 queues frames 3 to 6, and
    // starting at 1 queues 1 to 4.
    frames[8] = TestFrame(8, 1791);
    OpenMovie(frames);
    ASSERT_EQ(Send(ZEB_PLAY), 0);
    ASSERT_TRUE(WaitShown(0));
    FinishOne(4, 1);
    const size_t boxes = Boxes().size();
    switch (c.fault) {
      case Fault::kOpenFails:
        devices_.FailNextOpen("device is busy");
        break;
      case Fault::kDeviceGone:
        // Unnoticed so far: the device sends no signal.
        devices_.LoseDevice("Audio device removed", false);
        break;
      case Fault::kBadFrame:
        break;
    }
    notices_.clear();
    // Read before the restart, to tell later whether another open was tried.
    const int opens = devices_.Opens();
    // The message returns 0 even though the restart fails, so the parent learns of the failure
    // from the notices alone.
    EXPECT_EQ(c.msg == ZEB_SEEK ? Send(ZEB_SEEK, 0, c.fault == Fault::kBadFrame ? 8 : 3) : Send(ZEB_SETRGB, 0, 1), 0);
    ASSERT_TRUE(PumpUntil([&] { return Has(ZEBN_STOP) && !DeviceOpen(); }));
    if (!c.fileOpen) {
      ASSERT_TRUE(WaitFor(ZEBN_ERROR));
    }
    PumpFor(std::chrono::milliseconds(30));
    EXPECT_EQ(CodesExcept(ZEBN_POSITION), c.codes);
    EXPECT_FALSE(Playing());
    auto shown = Boxes();
    ASSERT_EQ(shown.size(), boxes + 1);
    EXPECT_EQ(shown.back().text, c.box);
    if (c.fileOpen) {
      // The seek has moved the position to 3 before the device fails to open; the RGB change
      // leaves it at the one frame finished.
      EXPECT_EQ(Now(), c.msg == ZEB_SEEK ? 3 : 1);
      ASSERT_EQ(Send(ZEB_PLAY), 0);  // the file is still open: it plays again
      EXPECT_TRUE(WaitShown(Now()));
      EXPECT_EQ(Send(ZEB_STOP), 0);
    } else {
      if (c.fault == Fault::kDeviceGone) {
        EXPECT_EQ(devices_.Opens(), opens);  // no restart tried
      }
      EXPECT_EQ(Send(ZEB_PLAY), 1);  // the file was closed
    }
  }
}

TEST_F(Control, DeviceFailureAtPlayShowsItsTextAndStaysStopped) {
  OpenMovie(Frames(5));
  devices_.FailNextOpen("device is busy");
  EXPECT_EQ(Send(ZEB_PLAY), 1);
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "device is busy");
  EXPECT_EQ(boxes[0].caption, "ZEB CONTROL");
  // A failed start is told by the result 1 and the box. There is no stop notice, as playing had
  // not begun, unlike in a failed restart.
  EXPECT_TRUE(notices_.empty());
  EXPECT_FALSE(Playing());
  EXPECT_EQ(Send(ZEB_PLAY), 0);  // the next try works
  EXPECT_EQ(Send(ZEB_STOP), 0);
}

TEST_F(Control, PaintWhilePlayingShowsThePicture) {
  OpenMovie(Frames(6));
  ASSERT_EQ(Send(ZEB_PLAY), 0);
  ASSERT_TRUE(WaitShown(0));
  SetClientSize(control_, 128, 106);
  int windowDraws = windowDraws_;
  Send(WM_PAINT);
  // No block finishes here, so the video thread has no new frame to draw, and the last picture is
  // the one painted at the new size.
  ASSERT_EQ(windowDraws_, windowDraws + 1);
  EXPECT_EQ(surface_.LastPicture().width, 128);
  EXPECT_EQ(surface_.LastPicture().height, 106);
  EXPECT_TRUE(surface_.Fills().empty());
}

TEST_F(Control, DestroyingAPlayingControlStopsEverythingAndNotifiesStop) {
  OpenMovie(Frames(10));
  ASSERT_EQ(Send(ZEB_PLAY), 0);
  ASSERT_TRUE(WaitShown(0));
  notices_.clear();
  EXPECT_TRUE(DestroyWindow(control_));
  // Checked without pumping, so the notice must have been sent before DestroyWindow returned.
  EXPECT_EQ(Codes(), (std::vector<unsigned>{ZEBN_STOP}));
  EXPECT_EQ(devices_.Opens(), devices_.Closes());
  EXPECT_FALSE(IsWindow(control_));
}

TEST_F(Control, DestroyingAControlThatIsAboutToReportTheEnd) {
  // The audio thread is posting the end while the window goes away.
  OpenMovie(Frames(3));
  // With no room in the queue the post of the end cannot succeed, so the audio thread is still
  // trying when the window is destroyed.
  SetPostQueueLimit(0);
  ASSERT_EQ(Send(ZEB_PLAY), 0);
  ASSERT_EQ(devices_.Finish(3), 3u);
  // Gives the audio thread time to see the last block finish and start posting. The checks below
  // hold on a slow machine too, only without meeting that moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(DestroyWindow(control_));
  EXPECT_EQ(devices_.Opens(), devices_.Closes());
}

TEST_F(Control, TwoControlsPlayIndependently) {
  OpenMovie(Frames(6));
  HWND second = CreateControl();
  ASSERT_NE(second, nullptr);
  std::string path = MakeFile(Frames(6), 0, "second.zeb");
  ASSERT_EQ(SendMessage(second, ZEB_OPEN, 0, reinterpret_cast<LPARAM>(path.c_str())), 0);
  ASSERT_EQ(Send(ZEB_PLAY), 0);
  ASSERT_EQ(SendMessage(second, ZEB_PLAY, 0, 0), 0);
  // Both controls share one set of test devices, so which of them advances depends on the order in
  // which they were played.
  devices_.Finish(1);  // the device opened last: the second control's
  ASSERT_TRUE(PumpUntil([&] { return SendMessage(second, ZEB_GETNOWFRAME, 0, 0) == 1; }));
  EXPECT_EQ(Now(), 0);
  // The second control must release its device before teardown compares opens with closes.
  DestroyWindow(second);
  EXPECT_EQ(Send(ZEB_STOP), 0);
}

}  // namespace
