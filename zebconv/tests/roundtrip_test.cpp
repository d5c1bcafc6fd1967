// Files made by zebconv, read back by the player's frame reader: the frame
// count, the layout it recognises, the rate it measures, and each frame's
// picture and sound.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zebconv/tests/test_support.h"
#include "zebformat/frame.h"
#include "zebview/engine/control_work.h"
#include "zebview/engine/frame_reader.h"
#include "zebview/engine/yjk.h"

namespace zebconv {
namespace {

using zebformat::kFrameBytes;

TEST(RoundTripTest, TheEngineReadsWhatTheConverterWrites) {
  testing::TempDir dir;
  // 2 s of pictures at 10 per second, frame i grey 8 * i; sound at 60.
  std::vector<int> levels;
  for (int i = 0; i < 20; ++i) levels.push_back(8 * i);
  std::string movie = dir.File("movie.avi");
  testing::SoundTrack sound{testing::ConstantSound(2 * 11025, 1, 8, 60), "u8", 11025, 1};
  ASSERT_TRUE(testing::MakeRawMovie(movie, 16, 12, "10", testing::GreyFrames(16, 12, levels), sound));

  struct Case {
    int fps;
    bool interleaved;
    int rate;  // thousandths of frames per second, as measured
  } cases[] = {
      {10, false, 10000}, {9, false, 9000}, {11, true, 11000}, {12, true, 12000}, {15, true, 15000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    std::string out = dir.File("movie" + std::to_string(c.fps) + ".zeb");
    testing::RunResult r = testing::RunProgram({ZEBCONV_TEST_PROGRAM, movie, out, "-MONO",
                                                "-HSIZE128", "-VSIZE106",
                                                "-fps" + std::to_string(c.fps)});
    ASSERT_EQ(r.code, 0) << r.err;

    auto work = std::make_unique<ZEBCTRLWORK>();
    ASSERT_TRUE(work->hFile.OpenRead(out));
    uint64_t size = 0;
    ASSERT_TRUE(work->hFile.Size(&size));
    const int frames = static_cast<int>(size / kFrameBytes);
    EXPECT_EQ(size % kFrameBytes, 0u);
    EXPECT_EQ(frames, 2 * c.fps);
    ASSERT_TRUE(CheckRate(work.get()));
    EXPECT_EQ(work->bInterleaved != 0, c.interleaved);
    EXPECT_EQ(work->nRate.load(), c.rate);

    ASSERT_TRUE(work->hFile.Seek(0));
    std::vector<uint8_t> frame(kFrameBytes);
    std::vector<uint32_t> pixels(zebformat::kPixelCount);
    int total = 0;
    for (int k = 0; k < frames; ++k) {
      int count = 0;
      ASSERT_TRUE(ReadFrame(work.get(), frame.data(), &count)) << k;
      total += count;
      EXPECT_EQ(total, 15750 * (k + 1) / c.fps) << k;
      // The picture of source frame k * 10 / fps, grey all over.
      const int grey = 8 * (k * 10 / c.fps);
      ASSERT_EQ(frame[0], grey) << k;
      ASSERT_EQ(frame[13567], grey) << k;
      DecodeYJK32(pixels.data(), frame.data());
      uint32_t expect = YJK24(grey >> 3, 0, 0);
      ASSERT_EQ(pixels[0], expect) << k;
      ASSERT_EQ(pixels[zebformat::kPixelCount - 1], expect) << k;
      // Its sound: the source's level (silence once the 2 s have passed).
      for (int i = (k == 0 ? 50 : 0); i < count - (k == frames - 1 ? 50 : 0); i += 61) {
        ASSERT_NEAR(frame[zebformat::kSoundOffset + i], 60, 2) << "frame " << k << " sample " << i;
      }
    }
  }
}

}  // namespace
}  // namespace zebconv
