// The player control on the real SDL device. Runs with SDL's disk driver
// unpaced (SDL_AUDIODRIVER=disk, SDL_DISKAUDIODELAY=0, set for this test
// program): what the device was given lands in a file, so the sound must
// match the movie byte for byte.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "zebview/engine/auto_reset_event.h"
#include "zebview/engine/control_work.h"
#include "zebview/engine/tests/control_harness.h"
#include "zebview/sdl/wave_device_sdl.h"

namespace {

using namespace zeb::testing;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// What the device wrote, without the silence SDL's thread may write while a
// just-opened device is still paused (before SDL_PauseAudioDevice starts
// it). The test sounds never begin with 128.
std::vector<uint8_t> ReadSound(const std::string& path) {
  std::vector<uint8_t> bytes = ReadAll(path);
  auto start = std::find_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0x80; });
  return std::vector<uint8_t>(start, bytes.end());
}

// Sets an environment variable for the scope (no SDL thread runs then).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

class SdlControl : public ControlTest {
 protected:
  void SetUp() override {
    zeb::UseSdlWaveDevice();
    ControlTest::SetUp();
  }
  void TearDown() override {
    ControlTest::TearDown();
    zeb::SetDefaultWaveDeviceOpener(nullptr);
  }
  bool DeviceOpen() {
    auto* work = reinterpret_cast<ZEBCTRLWORK*>(GetWindowUserData(control_));
    return work && work->hWaveOut != nullptr;
  }
};

struct Movie {
  const char* name;
  bool interleaved;
  int volume;
};

class SdlDiskPlay : public SdlControl, public ::testing::WithParamInterface<Movie> {};

TEST_P(SdlDiskPlay, TheDeviceGetsEverySampleOfEveryFrameInOrder) {
  const Movie movie = GetParam();
  const int n = 12;
  std::vector<Frame> frames, onDisk;
  for (int k = 0; k < n; ++k) {
    // 12 frames per second interleaved (1312 and 1313), 10 planar (1575).
    unsigned count = movie.interleaved ? 1312 + k % 2 : 1575;
    frames.push_back(TestFrame(k, count));
    onDisk.push_back(movie.interleaved ? ToInterleaved(frames.back()) : frames.back());
  }
  std::string sound = dir_.File("sound.raw");
  ScopedEnv out("SDL_DISKAUDIOFILE", sound);
  ASSERT_EQ(Open(MakeFile(onDisk)), 0);
  EXPECT_EQ(Send(ZEB_GETRATE), movie.interleaved ? 12000 : 10000);
  EXPECT_EQ(Send(ZEB_SETVOL, static_cast<WPARAM>(movie.volume)), 0);
  ASSERT_EQ(Send(ZEB_PLAY), 0) << (Boxes().empty() ? "" : Boxes()[0].text);
  ASSERT_TRUE(PumpUntil([&] { return Has(ZEBN_END) && !DeviceOpen(); }, std::chrono::seconds(20)));
  PumpFor(std::chrono::milliseconds(20));

  std::vector<uint8_t> expected = ConcatenatedSound(frames, movie.volume);
  ASSERT_NE(expected[0], 0x80);
  std::vector<uint8_t> written = ReadSound(sound);
  ASSERT_GE(written.size(), expected.size());
  auto diff = std::mismatch(expected.begin(), expected.end(), written.begin());
  EXPECT_EQ(diff.first, expected.end()) << "the sound differs from byte " << (diff.first - expected.begin())
                                        << " of " << expected.size() << "; " << written.size() << " written";
  for (size_t i = expected.size(); i < written.size(); ++i) ASSERT_EQ(written[i], 0x80) << "after the sound, at " << i;

  EXPECT_EQ(Count(ZEBN_END), 1);
  ASSERT_GE(notices_.size(), 2u);
  EXPECT_EQ(notices_.back().code, ZEBN_END);
  const Notice& last = notices_[notices_.size() - 2];
  EXPECT_EQ(last.code, ZEBN_POSITION);
  EXPECT_EQ(last.nowFrame, n);
  EXPECT_EQ(Now(), n);
  EXPECT_FALSE(Has(ZEBN_ERROR));
  EXPECT_TRUE(Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Disk, SdlDiskPlay,
                         ::testing::Values(Movie{"PlanarFull", false, 256}, Movie{"PlanarHalf", false, 128},
                                           Movie{"InterleavedFull", true, 256},
                                           Movie{"InterleavedHalf", true, 128}),
                         [](const auto& info) { return std::string(info.param.name); });

// The end of a movie is reported only once its last sample has gone to the
// device: the sound file, flushed at the moment the end is decided (the
// audio thread's first post after it), already holds the whole sound.
class SdlDiskEnd : public SdlControl, public ::testing::WithParamInterface<Movie> {};

TEST_P(SdlDiskEnd, TheLastSampleReachesTheDeviceBeforeTheEndIsReported) {
  const Movie movie = GetParam();
  const int n = 6;
  std::vector<Frame> frames, onDisk;
  for (int k = 0; k < n; ++k) {
    unsigned count = movie.interleaved ? 1312 + k % 2 : 1575;
    frames.push_back(TestFrame(k, count));
    onDisk.push_back(movie.interleaved ? ToInterleaved(frames.back()) : frames.back());
  }
  std::string sound = dir_.File("sound.raw");
  ScopedEnv out("SDL_DISKAUDIOFILE", sound);
  ASSERT_EQ(Open(MakeFile(onDisk)), 0);
  EXPECT_EQ(Send(ZEB_SETVOL, static_cast<WPARAM>(movie.volume)), 0);
  auto* work = reinterpret_cast<ZEBCTRLWORK*>(GetWindowUserData(control_));
  ASSERT_NE(work, nullptr);

  std::mutex lock;
  bool seen = false;
  std::vector<uint8_t> atEnd;
  SetPostWakeHook([&] {
    std::lock_guard<std::mutex> hold(lock);
    if (seen || work->nNowFrame.load() != n) return;
    seen = true;
    std::fflush(nullptr);  // SDL's disk driver writes through stdio
    atEnd = ReadSound(sound);
  });
  ASSERT_EQ(Send(ZEB_PLAY), 0) << (Boxes().empty() ? "" : Boxes()[0].text);
  const bool ended = PumpUntil([&] { return Has(ZEBN_END) && !DeviceOpen(); }, std::chrono::seconds(20));
  SetPostWakeHook(nullptr);
  ASSERT_TRUE(ended);

  std::lock_guard<std::mutex> hold(lock);
  ASSERT_TRUE(seen);
  std::vector<uint8_t> expected = ConcatenatedSound(frames, movie.volume);
  ASSERT_GE(atEnd.size(), expected.size()) << "when the end was reported the device had "
                                           << atEnd.size() << " of " << expected.size() << " samples";
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), atEnd.begin()));
}

INSTANTIATE_TEST_SUITE_P(Disk, SdlDiskEnd,
                         ::testing::Values(Movie{"PlanarFull", false, 256}, Movie{"InterleavedHalf", true, 128}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SdlControl, WithoutADeviceTheUserSeesSdlsOwnError) {
  ASSERT_EQ(Open(MakeFile(Frames(3))), 0);
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  EXPECT_EQ(Send(ZEB_PLAY), 1);
  std::string sdlText = SDL_GetError();  // the window thread's last SDL error
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(boxes[0].text.empty());
  EXPECT_EQ(boxes[0].text, sdlText);
  EXPECT_EQ(boxes[0].caption, "ZEB CONTROL");
  EXPECT_FALSE(Has(ZEBN_PLAY));
  EXPECT_FALSE(DeviceOpen());
}

TEST(SdlWaveDevice, SignalsOnOpenAndCloseAndLeavesSignalsToUs) {
  zeb::AutoResetEvent done;
  TempDir dir;
  ScopedEnv out("SDL_DISKAUDIOFILE", dir.File("sound.raw"));
  std::string error;
  auto device = zeb::OpenSdlWaveDevice(&done, &error);
  ASSERT_NE(device, nullptr) << error;
  EXPECT_TRUE(done.TryWait());
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_NO_SIGNAL_HANDLERS), "1");
  // A block plays and comes back done; the next is refused after close.
  std::vector<uint8_t> bytes(700, 42);
  zeb::WaveHeader header;
  header.lpData = bytes.data();
  header.dwBufferLength = 700;
  ASSERT_EQ(device->Prepare(&header), 0);
  ASSERT_EQ(device->Write(&header), 0);
  done.Wait();
  EXPECT_TRUE(header.dwFlags & zeb::WHDR_DONE);
  EXPECT_EQ(device->Unprepare(&header), 0);
  EXPECT_EQ(device->Close(), 0);
  EXPECT_TRUE(done.TryWait());
  EXPECT_EQ(device->Prepare(&header), zeb::WAVERR_CLOSED);
  device.reset();
  auto written = ReadSound(dir.File("sound.raw"));
  ASSERT_GE(written.size(), 700u);
  EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 700), bytes);
}

TEST_F(SdlControl, ClosingWhileBlocksAreQueuedOnAPacedDevice) {
  // The dummy driver plays in real time: stopping finds blocks queued.
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  ASSERT_EQ(Open(MakeFile(Frames(20))), 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Send(ZEB_PLAY), 0) << (Boxes().empty() ? "" : Boxes()[0].text);
    ASSERT_TRUE(PumpUntil([&] { return surface_.PictureCount() >= 2u + i; }));
    EXPECT_EQ(Send(ZEB_SEEK, 0, 7), 0);
    EXPECT_EQ(Send(ZEB_STOP), 0);
    EXPECT_FALSE(DeviceOpen());
  }
  EXPECT_EQ(Send(ZEB_PLAY), 0);
  DestroyWindow(control_);
}

}  // namespace
