// The converter shows what a player shows: the shape of pictures whose
// pixels are not square, the streams a player picks, music files, and
// sound whose rate changes. Movies are made with the ffmpeg tool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "zebconv/tests/shared_dir_test.h"
#include "zebconv/tests/test_support.h"
#include "zebformat/frame.h"

namespace zebconv {
namespace {

using testing::RunResult;
using zebformat::kFrameBytes;

RunResult Zebconv(std::vector<std::string> args) {
  args.insert(args.begin(), ZEBCONV_TEST_PROGRAM);
  return testing::RunProgram(args);
}

class PlayerViewTest : public testing::SharedDirTest {};

// The bright pixels' extent across the middle line and down the middle
// column of the first frame's picture (planar; luminance in the top bits).
struct Extent {
  int across = 0, down = 0;
};
Extent BrightExtent(const std::vector<uint8_t>& zeb) {
  Extent e;
  if (zeb.size() < kFrameBytes) return e;
  auto bright = [&](int x, int y) { return (zeb[static_cast<size_t>(y) * 128 + x] >> 3) > 20; };
  for (int x = 0; x < 128; ++x) e.across += bright(x, 53);
  for (int y = 0; y < 106; ++y) e.down += bright(64, y);
  return e;
}

TEST_F(PlayerViewTest, PicturesOfNonSquarePixelsKeepTheShapeAPlayerShows) {
  // A white disc on black as a player shows it: drawn squeezed into the
  // coded pixels, which the stream's (MPEG-2) or the container's (Matroska
  // display size over square H.264 pixels) aspect widens again.
  struct Case {
    const char* name;
    const char* size;
    const char* disc;  // the disc in coded pixels
    std::vector<std::string> make;
    const char* shape;  // the size line of the output
  } cases[] = {
      {"dvd.mpg", "720x576", "lte(pow((X-360)*64/45,2)+pow(Y-288,2),200*200)",
       {"-vf", "setsar=64/45", "-c:v", "mpeg2video", "-f", "vob"}, " : 128x72 / 10[Fps]\n"},
      {"display.mkv", "320x240", "lte(pow((X-160)*4/3,2)+pow(Y-120,2),80*80)",
       {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-aspect", "16:9"}, " : 128x71 / 10[Fps]\n"},
  };
  for (const Case& c : cases) {
    std::string movie = File(c.name);
    std::vector<std::string> args = {
        "-f", "lavfi", "-i",
        std::string("color=black:s=") + c.size + ":r=25:d=1,format=gray,geq=lum='255*" +
            c.disc + "'"};
    args.insert(args.end(), c.make.begin(), c.make.end());
    args.push_back(movie);
    ASSERT_TRUE(testing::RunFfmpeg(args)) << c.name;
    std::string out = movie + ".zeb";
    RunResult r = Zebconv({movie, out, "-HSIZE128"});
    ASSERT_EQ(r.code, 0) << c.name << r.err;
    // The source line keeps the coded size.
    EXPECT_NE(r.out.find(movie + " : " + c.size + " / 25.00[Fps]\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(out + c.shape), std::string::npos) << r.out;
    Extent e = BrightExtent(testing::ReadFile(out));
    EXPECT_GT(e.down, 40) << c.name;
    EXPECT_NEAR(e.across, e.down, 2) << c.name;
  }
}

// Whether every sample of frames [from, to) of planar ZEB bytes is silence.
bool Silent(const std::vector<uint8_t>& zeb, size_t from, size_t to) {
  for (size_t n = from; n < to; ++n) {
    const uint8_t* f = zeb.data() + n * kFrameBytes;
    const int count = zebformat::GetSampleCount(f);
    for (int i = 0; i < count; ++i) {
      if (f[zebformat::kSoundOffset + i] != 128) return false;
    }
  }
  return true;
}

TEST_F(PlayerViewTest, TheSoundTrackMarkedDefaultOrTheOneChosenByNumber) {
  // Two sound tracks, the second marked default: a tone, then silence.
  std::string movie = File("two-tracks.mkv");
  ASSERT_TRUE(testing::RunFfmpeg(
      {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=1", "-f", "lavfi", "-i",
       "sine=frequency=500:duration=1", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono:d=1",
       "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264", "-c:a", "flac",
       "-metadata:s:a:0", "language=eng", "-metadata:s:a:0", "title=Main", "-metadata:s:a:1",
       "language=fra", "-disposition:a:0", "0", "-disposition:a:1", "default", movie}));
  const std::string out = File("two-tracks.zeb");
  const std::string first = "audio 1 flac eng \"Main\"", second = "audio 2 flac fra default";
  struct Case {
    std::vector<std::string> options;
    std::string streams;  // the line, or the error lines
    bool tone;
  } cases[] = {
      {{}, "streams : video 1 h264 (chosen), " + first + ", " + second + " (chosen)\n", false},
      {{"-AUDIO1"}, "streams : video 1 h264 (chosen), " + first + " (chosen), " + second + "\n",
       true},
      {{"-AUDIO2", "-VIDEO1"}, "streams : video 1 h264 (chosen), " + first + ", " + second +
       " (chosen)\n", false},
      {{"-AUDIO3"}, "there is no audio stream 3\ncan not open '" + movie + "'\n", false},
      {{"-VIDEO2"}, "there is no video stream 2\ncan not open '" + movie + "'\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    std::vector<std::string> args = {movie, out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = Zebconv(args);
    if (c.streams.rfind("streams", 0) != 0) {
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.err, c.streams);
      continue;
    }
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(c.streams), std::string::npos) << r.out;
    std::vector<uint8_t> zeb = testing::ReadFile(out);
    ASSERT_EQ(zeb.size(), 10 * kFrameBytes);
    EXPECT_EQ(Silent(zeb, 0, 10), !c.tone);
  }
}

TEST_F(PlayerViewTest, MusicFilesShowTheirCoverOrBlackForTheWholeSound) {
  struct Case {
    const char* name;
    std::vector<std::string> make;  // after a 3 s tone as the first input
    bool cover;
    size_t frames;  // 3 s of sound counted in tenths (an MP3's a frame of it longer)
  } cases[] = {
      {"cover.mp3",
       {"-f", "lavfi", "-i", "color=white:s=64x48:d=0.1", "-map", "0", "-map", "1", "-frames:v", "1",
        "-c:v", "mjpeg", "-disposition:v", "attached_pic", "-c:a", "libmp3lame"},
       true, 31},
      // Packets whose lengths in microseconds are not whole add up to no
      // more than the sound: no frame starts at its end.
      {"tone.wav", {}, false, 30},
      {"tone.flac", {}, false, 30},
  };
  for (const Case& c : cases) {
    std::string movie = File(c.name);
    std::vector<std::string> args = {"-f", "lavfi", "-i", "sine=frequency=500:duration=3"};
    args.insert(args.end(), c.make.begin(), c.make.end());
    args.push_back(movie);
    ASSERT_TRUE(testing::RunFfmpeg(args)) << c.name;
    std::string out = movie + ".zeb";
    RunResult r = Zebconv({movie, out});
    ASSERT_EQ(r.code, 0) << c.name << r.err;
    std::vector<uint8_t> zeb = testing::ReadFile(out);
    const size_t frames = zeb.size() / kFrameBytes;
    EXPECT_EQ(frames, c.frames) << c.name;
    // The sound is there to the end: the tone fills the third second.
    EXPECT_FALSE(Silent(zeb, 0, 1)) << c.name;
    EXPECT_FALSE(Silent(zeb, 29, 30)) << c.name;
    // The same picture in every frame: the cover (white), or black.
    for (size_t n = 0; n < frames; ++n) {
      const uint8_t* f = zeb.data() + n * kFrameBytes;
      int bright = 0;
      for (size_t i = 0; i < zebformat::kPictureBytes; ++i) bright += (f[i] >> 3) > 20;
      EXPECT_EQ(bright, c.cover ? 64 * 48 : 0) << c.name << " frame " << n;
    }
  }
  // Sound alone joined from two recordings whose stamps start again: the
  // whole of both, the second after the first.
  std::vector<uint8_t> joined;
  for (const char* name : {"first.ts", "second.ts"}) {
    ASSERT_TRUE(testing::RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=500:duration=3", "-c:a",
                                    "mp2", File(name)}));
    std::vector<uint8_t> part = testing::ReadFile(File(name));
    joined.insert(joined.end(), part.begin(), part.end());
  }
  const std::string movie = File("joined-sound.ts"), out = movie + ".zeb";
  testing::WriteFile(movie, joined);
  RunResult r = Zebconv({movie, out});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<uint8_t> zeb = testing::ReadFile(out);
  EXPECT_GE(zeb.size(), 60 * kFrameBytes);
  EXPECT_LE(zeb.size(), 61 * kFrameBytes);
  for (size_t second = 0; second < 6; ++second) {
    EXPECT_FALSE(Silent(zeb, second * 10, second * 10 + 10)) << "second " << second;
  }
}

}  // namespace
}  // namespace zebconv
