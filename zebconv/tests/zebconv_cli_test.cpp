// The zebconv program end to end: its messages and exit codes, frame
// stepping, layouts and sample counts, sound, and bad input. Movies are
// made with the ffmpeg tool (or by hand for files it would not write).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "safewrite/tests/fault_support.h"
#include "zebconv/tests/shared_dir_test.h"
#include "zebconv/tests/test_support.h"
#include "zebformat/frame.h"

namespace zebconv {
namespace {

using testing::RunResult;
using zebformat::kFrameBytes;

// Compared to the byte together with what follows it, so a changed banner in the program must be
// changed here too.
const std::string kBanner = "AVI to ZEB converter Version 0.8, created by KORIN.\n";
// Opens with a newline, which leaves a blank line after the banner. Tests compare the entire text,
// so adding or rewording an option in the program's help means the same edit here.
const std::string kUsage =
    "\nusage : zebconv [avi file] [zeb file] [options]\n\n"
    "option: -FPSn     output frame rate\n"
    "        -VSIZEn   bitmap height\n"
    "        -HSIZEn   bitmap width\n"
    "        -FRAMEn   output frames\n"
    "        -STARTn   start AVI frame number\n"
    "        -DITHER   use dither pattern\n"
    "        -ADJUST   adjust aspect ratio\n"
    "        -MONO     output monochrome image\n"
    "        -QUALITY  least-error colour encoding\n"
    "        -DIFFUSE  -QUALITY with error diffusion\n"
    "        -NOROTATE keep the stored orientation\n"
    "        -FROMt    start time (seconds, or [HH:]MM:SS[.mmm])\n"
    "        -TOt      end time\n"
    "        -LENGTHt  length, instead of the end time\n"
    "        -BRIGHTn  brightness, -100..100 percent\n"
    "        -CONTRASTn contrast, -100..100 percent\n"
    "        -SATURATIONn colour saturation, -100..100 percent\n"
    "        -GAMMAx   gamma, 0.1..10 (1.2 lifts the shadows)\n"
    "        -CROPw:h:x:y part of the source picture to convert\n"
    "        -AUTOCROP cut off black bars\n"
    "        -STABLE   keep the codes of still parts from frame to frame\n";
// Goes to standard output, not to the error stream. Tests use it both as part of the expected text
// and as a sign of whether the program found sound.
const std::string kNoSound = "can not get audio stream\n";

// Puts the program's path, set by the build, in front of the arguments. A `fileSizeLimit` in bytes
// makes writes beyond it fail; the default of -1 sets none.
RunResult Zebconv(std::vector<std::string> args, long fileSizeLimit = -1) {
  args.insert(args.begin(), ZEBCONV_TEST_PROGRAM);
  return testing::RunProgram(args, fileSizeLimit);
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Movies shared by the tests of this file, made once.
class ZebconvTest : public testing::SharedDirTest {
 protected:
  // A 16 x 12 rawvideo movie whose frame i is grey 8 * i (so that the grey
  // encoder keeps it exactly), at `rate`, with optional sound.
  static std::string GreyMovie(const std::string& name, int frames, const std::string& rate,
                               const testing::SoundTrack& sound = {}) {
    // The name alone decides whether a movie is reused. Two calls with the same name but other
    // frames, rate or sound would both get the first movie, so a name must stand for one set of
    // values.
    std::string path = File(name);
    if (Exists(path)) return path;
    std::vector<int> levels;
    // The level wraps after 32 frames: frame 31 is 248 and frame 32 is 0 again. Tests that tell
    // frames apart by their grey must stay below that.
    for (int i = 0; i < frames; ++i) levels.push_back(8 * i % 256);
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and this function has
    // to return the path.
    EXPECT_TRUE(testing::MakeRawMovie(path, 16, 12, rate, testing::GreyFrames(16, 12, levels),
                                      sound));
    return path;
  }

  // Sound of `seconds` at 11025 Hz, 8-bit mono, at `value`.
  static testing::SoundTrack MonoSound(double seconds, int value) {
    // The sample count is cut to a whole number: 0.3 s gives 3307. Levels are unsigned, so 128 is
    // silence and 60 lies well away from it.
    return {testing::ConstantSound(static_cast<int>(seconds * 11025), 1, 8, value), "u8", 11025,
            1};
  }

};

// The planar frames of a converted file (picture first, sound after).
struct ZebFile {
  std::vector<uint8_t> bytes;
  // Rounds down, so a torn frame at the end is not counted. Tests that care about such a tail
  // compare `bytes.size()` instead.
  size_t frames() const { return bytes.size() / kFrameBytes; }
  // Points into `bytes`, so it is valid only while this object lives and is not reassigned.
  const uint8_t* frame(size_t n) const { return bytes.data() + n * kFrameBytes; }
  int count(size_t n) const { return zebformat::GetSampleCount(frame(n)); }
  // The byte at the centre of the picture area, in the planar layout.
  int centre(size_t n) const { return frame(n)[53 * 128 + 64]; }
};

ZebFile ReadZeb(const std::string& path) { return {testing::ReadFile(path)}; }

// Samples the first k frames carry in all at `fps`.
int SamplesBefore(int k, int fps) { return 15750 * k / fps; }

TEST_F(ZebconvTest, NoArgumentsShowTheUsage) {
  RunResult r = Zebconv({});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, kBanner + kUsage);
  EXPECT_EQ(r.err, "");
  // The file does not exist, which does not matter: too few names end the run before any is
  // opened.
  r = Zebconv({File("only-one.avi")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, kBanner + kUsage);
}

TEST_F(ZebconvTest, HelpAnywhereStopsBeforeAnyFileIsTouched) {
  std::string movie = GreyMovie("help.avi", 3, "10");
  std::string out = File("help.zeb");
  // Help stands alone, after, before and between the names, in several spellings. It exits with 0,
  // while the same text shown for missing arguments exits with 1.
  for (std::vector<std::string> args : {std::vector<std::string>{"-?"},
                                        {movie, out, "-HELP"},
                                        {"-FPS12", "-h", movie, out},
                                        {movie, "-Help", out}}) {
    RunResult r = Zebconv(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, kBanner + kUsage);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(Exists(out));
  }
}

TEST_F(ZebconvTest, UnknownOptionsAndAThirdName) {
  // Arguments are judged in order, so an unknown option ahead of -? wins over the help. Names that
  // merely begin like -MONO or -HELP must not match them, and a third file name is reported as an
  // unknown option.
  struct Case {
    std::vector<std::string> args;
    std::string offending;
  } cases[] = {
      {{"-monochrome", "-?"}, "-monochrome"},
      {{"a.avi", "b.zeb", "c.zeb"}, "c.zeb"},
      {{"a.avi", "-x", "b.zeb"}, "-x"},
      {{"a.avi", "b.zeb", "-helpme"}, "-helpme"},
  };
  for (const Case& c : cases) {
    RunResult r = Zebconv(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.err, "unknown option '" + c.offending + "'\n");
  }
}

// Rates of 0 or below, and above 15750 (a frame would carry no sound
// sample and the output would grow without bound).
TEST_F(ZebconvTest, RateOutsideOneTo15750ShowsTheUsage) {
  std::string movie = GreyMovie("rate.avi", 3, "10");
  std::string out = File("rate0.zeb");
  // -FPS without a number is refused like 0. At 15751 the first frame would get 15750 / 15751 = 0
  // samples.
  for (const char* fps : {"-fps0", "-FPS", "-fps-5", "-FPS15751", "-fps90009999"}) {
    RunResult r = Zebconv({movie, out, fps});
    EXPECT_EQ(r.code, 1) << fps;
    EXPECT_EQ(r.out, kBanner + kUsage) << fps;
    EXPECT_FALSE(Exists(out)) << fps;
  }
}

// The highest rate gives one sample a frame.
TEST_F(ZebconvTest, Rate15750CarriesOneSampleAFrame) {
  std::string movie = GreyMovie("rate.avi", 3, "10");
  std::string out = File("rate15750.zeb");
  // The frame limit keeps the output small: at this rate 0.3 s of movie would otherwise make 4725
  // frames.
  RunResult r = Zebconv({movie, out, "-FPS15750", "-FRAME4"});
  EXPECT_EQ(r.code, 0) << r.err;
  const std::vector<uint8_t> zeb = testing::ReadFile(out);
  ASSERT_EQ(zeb.size(), 4 * kFrameBytes);
  for (size_t n = 0; n < 4; ++n) EXPECT_EQ(testing::FrameCount(zeb, n), 1) << n;
}

// A source whose frames last more than an hour each would be repeated into
// an output without bound: refused before any file is made. An hour is kept.
TEST_F(ZebconvTest, SourceFramesLongerThanAnHourAreRefused) {
  // A frame lasts scale / rate seconds. 36001 / 10 is 3600.1 s and refused, 36000 / 10 is exactly
  // an hour and kept, so the limit must not be tested on whole seconds alone.
  struct Case {
    uint32_t rate, scale;
    bool refused;
  } cases[] = {
      {1, 65535, true}, {1, 3601, true}, {10, 36001, true}, {1, 3600, false}, {10, 36000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.scale));
    testing::AviRecipe recipe;
    recipe.width = 16;
    recipe.height = 12;
    recipe.rate = c.rate;
    recipe.scale = c.scale;
    recipe.frames = {testing::AviPicture(16, 12, [](int, int) { return 0x404040u; }),
                     testing::AviPicture(16, 12, [](int, int) { return 0x808080u; })};
    std::string movie = File("slow.avi");
    testing::WriteFile(movie, testing::BuildAvi(recipe));
    std::string out = File("slow.zeb");
    // All cases share one output name, so a file left by an earlier case would upset the check
    // that a refused movie makes none.
    std::filesystem::remove(out);
    // At the default 10 frames a second, one source frame of an hour would be repeated 36000 times
    // without this limit.
    RunResult r = Zebconv({movie, out, "-FRAME3"});
    if (c.refused) {
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.err, "can not get video format\ncan not open '" + movie + "'\n");
      EXPECT_FALSE(Exists(out));
    } else {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(testing::ReadFile(out).size(), 3 * kFrameBytes);
    }
  }
}

TEST_F(ZebconvTest, ConvertsWithItsInformationAndProgressLines) {
  std::string movie = GreyMovie("three.avi", 3, "10");
  std::string out = File("three.zeb");
  RunResult r = Zebconv({movie, out});
  EXPECT_EQ(r.code, 0);
  // A progress entry reads source frame / last source frame (output frames so far). Each begins
  // with a carriage return to overwrite the one before, and a single newline ends them.
  EXPECT_EQ(r.out, kBanner + kNoSound + movie + " : 16x12 / 10.00[Fps]\n" + out +
                       " : 16x12 / 10[Fps]\n\r0/2(1)\r1/2(2)\r2/2(3)\n");
  EXPECT_EQ(r.err, "ok\n");
  ZebFile zeb = ReadZeb(out);
  ASSERT_EQ(zeb.bytes.size(), 3 * kFrameBytes);

  // The source rate is truncated to hundredths; the output size follows
  // the options.
  std::string ntsc = GreyMovie("ntsc.avi", 4, "30000/1001");
  // Width 128 gives a height of 128 * 12 / 16 = 96, and the adjustment makes it 120. Options are
  // accepted in either case.
  r = Zebconv({ntsc, out, "-HSIZE128", "-ADJUST", "-fps15"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find(ntsc + " : 16x12 / 29.97[Fps]\n" + out + " : 128x120 / 15[Fps]\n"),
            std::string::npos)
      << r.out;
}

TEST_F(ZebconvTest, SourceFramesAreSteppedByTheRateRatio) {
  // Output frame k shows source frame k * rate / 10, rounded down. At 30 that is every third
  // frame; at 5, k = 3 gives 1, so each source frame appears twice.
  struct Case {
    std::string rate;
    int frames;
    std::vector<int> shown;  // source frame of each output frame
  } cases[] = {
      {"10", 6, {0, 1, 2, 3, 4, 5}},
      {"30", 18, {0, 3, 6, 9, 12, 15}},
      {"5", 3, {0, 0, 1, 1, 2, 2}},
  };
  for (const Case& c : cases) {
    std::string movie = GreyMovie("step" + c.rate + ".avi", c.frames, c.rate);
    std::string out = File("step" + c.rate + ".zeb");
    // Monochrome keeps these greys exactly, so the centre byte identifies the source frame.
    RunResult r = Zebconv({movie, out, "-MONO"});
    ASSERT_EQ(r.code, 0) << r.err;
    ZebFile zeb = ReadZeb(out);
    ASSERT_EQ(zeb.frames(), c.shown.size()) << c.rate;
    for (size_t k = 0; k < c.shown.size(); ++k) {
      EXPECT_EQ(zeb.centre(k), 8 * c.shown[k]) << "rate " << c.rate << " frame " << k;
    }
  }
}

TEST_F(ZebconvTest, StartAndFrameLimit) {
  std::string movie = GreyMovie("ten.avi", 10, "10");
  std::string out = File("limit.zeb");
  struct Case {
    std::vector<std::string> options;
    std::vector<int> shown;
  } cases[] = {
      {{"-START7"}, {7, 8, 9}},
      {{"-FRAME3"}, {0, 1, 2}},
      {{"-START8", "-FRAME5"}, {8, 9}},
      {{"-FRAME-1"}, {0}},  // a negative limit stops after the first frame
      {{"-START10"}, {}},   // at the end: nothing to convert, not an error
      {{"-START20", "-FRAME2"}, {}},
  };
  for (const Case& c : cases) {
    // The cases write to one output name, so those that convert nothing also show that the frames
    // of the run before are gone.
    std::vector<std::string> args = {movie, out, "-MONO"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = Zebconv(args);
    SCOPED_TRACE(c.options[0]);
    EXPECT_EQ(r.code, 0) << r.err;
    // The closing newline is printed even when no frame was converted.
    EXPECT_EQ(r.out.back(), '\n');
    ZebFile zeb = ReadZeb(out);
    ASSERT_EQ(zeb.frames(), c.shown.size());
    for (size_t k = 0; k < c.shown.size(); ++k) EXPECT_EQ(zeb.centre(k), 8 * c.shown[k]);
  }
  // A negative start names no frame.
  RunResult r = Zebconv({movie, out, "-START-2"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "ok\nAVI video read error\n");
  // The entry is nine characters long and already counts one frame, though none is written:
  // progress is printed before the picture is read.
  EXPECT_EQ(r.out.substr(r.out.size() - 9), "\r-2/9(1)\n");
  EXPECT_EQ(ReadZeb(out).frames(), 0u);
}

TEST_F(ZebconvTest, LayoutAndSampleCountsFollowTheRate) {
  // Grey 200 over the whole picture area and sound at 60.
  std::string movie = GreyMovie("layout.avi", 10, "10", MonoSound(1.0, 60));
  // One frame's share of 15750 samples a second decides the layout: 1575 at 10 and 1750 at 9 stay
  // planar, while 1431 at 11, 1312 at 12 and 1050 at 15 are interleaved.
  struct Case {
    int fps;
    bool interleaved;
  } cases[] = {{10, false}, {9, false}, {11, true}, {12, true}, {15, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    std::string out = File("layout" + std::to_string(c.fps) + ".zeb");
    // 128 x 106 fills the whole picture area, so each picture byte tested below holds the grey and
    // none falls on a border.
    RunResult r = Zebconv({movie, out, "-MONO", "-HSIZE128", "-VSIZE106", "-START5", "-FRAME4",
                           "-fps" + std::to_string(c.fps)});
    ASSERT_EQ(r.code, 0) << r.err;
    ZebFile zeb = ReadZeb(out);
    ASSERT_EQ(zeb.frames(), 4u);
    for (int k = 0; k < 4; ++k) {
      // The difference of two rounded totals carries the fraction along, so the sound does not
      // drift. At 12 the totals 1312, 2625, 3937 and 5250 give counts of 1312, 1313, 1312 and
      // 1313.
      int count = SamplesBefore(k + 1, c.fps) - SamplesBefore(k, c.fps);
      EXPECT_EQ(zeb.count(k), count) << k;
    }
    // Readers decide the layout from the first frame's count.
    EXPECT_EQ(zebformat::IsInterleavedCount(static_cast<uint16_t>(zeb.count(0))), c.interleaved);
    const uint8_t* f = zeb.frame(1);
    // The division is in whole numbers: at 9 and 10 it adds 1, so the grey is 48; at 11, 12 and 15
    // it adds 0, so the grey is 40.
    const int grey = 8 * (5 + 10 / c.fps);  // the source frame of output frame 1
    if (!c.interleaved) {
      for (size_t i : {0, 1, 5000, 13567}) EXPECT_EQ(f[i], grey) << i;
      // Sound is resampled from 11025 to 15750 Hz, which may shift a level slightly; hence the
      // tolerance of 2. Picture and padding bytes are compared exactly.
      EXPECT_NEAR(f[13568], 60, 2);
      EXPECT_NEAR(f[13568 + zeb.count(1) - 1], 60, 2);
      EXPECT_EQ(f[13568 + zeb.count(1)], 0);
    } else {
      EXPECT_NEAR(f[0], 60, 2);
      for (size_t i : {1, 11, 13, 133, 139, 141}) EXPECT_EQ(f[i], grey) << i;
      EXPECT_NEAR(f[12], 60, 2);
      EXPECT_NEAR(f[132], 60, 2);
      // Line positions of samples the frame does not have hold 0.
      int count = zeb.count(1);
      if (count < 1272) {
        size_t last = (count - 1) / 12 * 140 + (count - 1) % 12 * 12;
        size_t missing = count / 12 * 140 + count % 12 * 12;
        EXPECT_NEAR(f[last], 60, 2);
        EXPECT_EQ(f[missing], 0);
        EXPECT_EQ(f[14839 - 7], 0);
      } else {
        // Samples beyond 1272 follow the lines from 14840 on. At rate 12 this frame has 1313, so
        // the last stands at 14880 and 14881 is 0.
        EXPECT_NEAR(f[14840 + count - 1273], 60, 2);
        EXPECT_EQ(f[14840 + count - 1272], 0);
      }
    }
  }
}

TEST_F(ZebconvTest, RateEightCannotHoldItsSamples) {
  std::string movie = GreyMovie("rate8.avi", 3, "10");
  std::string out = File("rate8.zeb");
  // The first frame would need 15750 / 8 = 1968 samples, more than a frame can hold.
  RunResult r = Zebconv({movie, out, "-fps8"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, kBanner + kNoSound + movie + " : 16x12 / 10.00[Fps]\n" + out +
                       " : 16x12 / 8[Fps]\n\r0/2(1)\n");
  EXPECT_EQ(r.err, "ok\nZEB convert error\n");
  ASSERT_TRUE(Exists(out));
  // The output is created before the first frame is made, so the failure leaves an empty file, not
  // a missing one.
  EXPECT_EQ(std::filesystem::file_size(out), 0u);
}

TEST_F(ZebconvTest, SoundShorterLongerAndFromTheFirstSample) {
  // Sound ends after 0.3 s of 1 s of pictures: silence (128) follows.
  std::string shortSound = GreyMovie("short.avi", 10, "10", MonoSound(0.3, 60));
  std::string out = File("sound.zeb");
  ASSERT_EQ(Zebconv({shortSound, out}).code, 0);
  ZebFile zeb = ReadZeb(out);
  ASSERT_EQ(zeb.frames(), 10u);
  // Sample 800 is near the middle of a frame, away from the places where the level changes.
  EXPECT_NEAR(zeb.frame(0)[13568 + 800], 60, 2);
  EXPECT_NEAR(zeb.frame(2)[13568 + 800], 60, 2);
  // The sound ends with frame 2. Frame 3 is left out because the resampler's tail may reach into
  // it; from frame 4 on the silence must be exact.
  for (size_t k = 4; k < 10; ++k)
    for (int i = 0; i < 1575; ++i) ASSERT_EQ(zeb.frame(k)[13568 + i], 128) << k << " " << i;

  // Sound longer than the pictures: the conversion ends with the video.
  std::string longSound = GreyMovie("long.avi", 5, "10", MonoSound(3.0, 60));
  RunResult r = Zebconv({longSound, out});
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(ReadZeb(out).frames(), 5u);

  // The sound runs from its first sample whatever the first picture is:
  // 0.5 s at 200, then 60.
  testing::SoundTrack steps = MonoSound(0.5, 200);
  std::vector<uint8_t> rest = testing::ConstantSound(11025, 1, 8, 60);
  steps.data.insert(steps.data.end(), rest.begin(), rest.end());
  std::string stepped = GreyMovie("stepped.avi", 15, "10", steps);
  ASSERT_EQ(Zebconv({stepped, out, "-START8", "-MONO"}).code, 0);
  zeb = ReadZeb(out);
  ASSERT_EQ(zeb.frames(), 7u);
  EXPECT_EQ(zeb.centre(0), 64);  // picture of source frame 8
  // Sound aligned with picture 8, at 0.8 s, would already read 60 here. Reading 200 shows that it
  // starts at its own beginning; frame 6, at 0.6 s, is past the step.
  EXPECT_NEAR(zeb.frame(0)[13568 + 800], 200, 2);
  EXPECT_NEAR(zeb.frame(6)[13568 + 800], 60, 2);
}

TEST_F(ZebconvTest, SoundFormatsAndNoSound) {
  struct Case {
    std::string name;
    testing::SoundTrack sound;
    // 16-bit samples lose their low byte and move up by 128: 8000 / 256 is 31, which gives 159. A
    // movie without sound must give exactly 128, so its tolerance is 0.
    int expect;  // converted sample value
  } cases[] = {
      {"stereo16.avi",
       {testing::ConstantSound(44100, 2, 16, 8000), "s16le", 44100, 2},
       128 + 8000 / 256},
      {"mono8.avi", MonoSound(1.0, 90), 90},
      {"silent.avi", {}, 128},
  };
  for (const Case& c : cases) {
    std::string movie = GreyMovie(c.name, 5, "10", c.sound);
    std::string out = File(c.name + ".zeb");
    RunResult r = Zebconv({movie, out});
    ASSERT_EQ(r.code, 0) << c.name << r.err;
    EXPECT_EQ(r.out.find(kNoSound) != std::string::npos, c.sound.format.empty());
    ZebFile zeb = ReadZeb(out);
    ASSERT_EQ(zeb.frames(), 5u);
    for (size_t k = 0; k < 5; ++k) {
      // Skips the first 100 samples of the movie, where the resampler is still settling.
      for (int i = (k == 0 ? 100 : 0); i < 1575; i += 97) {
        ASSERT_NEAR(zeb.frame(k)[13568 + i], c.expect, c.sound.format.empty() ? 0 : 2)
            << c.name << " frame " << k << " sample " << i;
      }
    }
  }
}

TEST_F(ZebconvTest, SoundIsSeamlessAcrossChunks) {
  // Stereo 16-bit at 22050 Hz in chunks of 0.02 s, without a channel mask:
  // a constant level must stay constant over every chunk boundary.
  testing::AviRecipe recipe;
  recipe.width = 16;
  recipe.height = 12;
  for (int i = 0; i < 10; ++i) {
    recipe.frames.push_back(testing::AviPicture(16, 12, [](int, int) { return 0x808080u; }));
  }
  recipe.soundChannels = 2;
  recipe.soundRate = 22050;
  recipe.soundBits = 16;
  // A chunk of 441 samples lasts 0.02 s, or 315 output samples, so five chunks make up each frame
  // of 1575.
  for (int i = 0; i < 40; ++i) recipe.soundChunks.push_back(testing::ConstantSound(441, 2, 16, 8000));
  std::string movie = File("chunks.avi");
  testing::WriteFile(movie, testing::BuildAvi(recipe));
  std::string out = File("chunks.zeb");
  RunResult r = Zebconv({movie, out});
  ASSERT_EQ(r.code, 0) << r.err;
  ZebFile zeb = ReadZeb(out);
  ASSERT_EQ(zeb.frames(), 10u);
  // 0.8 s of sound: frames 0..7 hold it (after the filter's first few
  // samples), then silence.
  for (size_t k = 0; k < 8; ++k) {
    // Looks at every sample, since a gap at a chunk boundary could be very short. The first 50
    // samples and the last 50 before the sound ends are left to the filter.
    for (int i = (k == 0 ? 50 : 0); i < (k == 7 ? 1525 : 1575); ++i) {
      ASSERT_NEAR(zeb.frame(k)[13568 + i], 128 + 8000 / 256, 2) << "frame " << k << " sample " << i;
    }
  }
  // Frame 8 directly follows the end of the sound and is not checked; by frame 9 the output has to
  // be pure silence.
  for (int i = 100; i < 1575; ++i) ASSERT_EQ(zeb.frame(9)[13568 + i], 128) << i;
}

TEST_F(ZebconvTest, OtherContainersAndCodecs) {
  // Each movie is made by ffmpeg from a test pattern of 0.7 s, with a tone only where `sound` is
  // set. That flag also says whether the message about missing sound is expected.
  struct Case {
    std::string name;
    std::vector<std::string> args;
    bool sound;
  } cases[] = {
      {"mjpeg-pcm.avi", {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}, true},
      {"h264-aac.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}, true},
      {"vp8-vorbis.mkv", {"-c:v", "libvpx", "-c:a", "libvorbis"}, true},
      {"anim.gif", {"-pix_fmt", "gray"}, false},
      // MPEG program streams have no header: their streams are found only
      // by reading packets, also by the second and third readers.
      {"mpeg4-mp2.mpg", {"-c:v", "mpeg4", "-c:a", "mp2"}, true},
      {"mpeg4-only.mpg", {"-c:v", "mpeg4"}, false},
  };
  for (const Case& c : cases) {
    std::string movie = File(c.name);
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc=size=32x24:rate=10:duration=0.7"};
    if (c.sound) {
      args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.7:sample_rate=44100"});
    }
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(movie);
    ASSERT_TRUE(testing::RunFfmpeg(args)) << c.name;
    std::string out = File(c.name + ".zeb");
    RunResult r = Zebconv({movie, out, "-fps12"});
    EXPECT_EQ(r.code, 0) << c.name << "\n" << r.err;
    EXPECT_NE(r.out.find(" : 32x24 / 10.00[Fps]\n"), std::string::npos) << c.name << r.out;
    // 7 source frames at 10 per second: output frame k shows source frame
    // k * 10 / 12, so frames 0..8 are made.
    EXPECT_EQ(ReadZeb(out).frames(), 9u) << c.name;
    // Holds in both directions: the message must be absent when there is sound and present when
    // there is none.
    EXPECT_EQ(r.out.find(kNoSound) == std::string::npos, c.sound) << c.name;
  }
}

TEST_F(ZebconvTest, LeastErrorEncodersChangeOnlyThePictures) {
  std::string movie = File("colour.avi");
  ASSERT_TRUE(testing::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=0.5",
                                  "-f", "lavfi", "-i", "sine=frequency=440:duration=0.5",
                                  "-c:v", "mjpeg", "-c:a", "pcm_s16le", movie}));
  const std::vector<std::string> common = {"-HSIZE128", "-VSIZE106", "-fps12"};
  // Converts the shared movie with the common options plus `extra`. A failed run is only recorded,
  // so the comparisons below still go ahead with whatever file there is.
  auto convert = [&](const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args = {movie, File(name)};
    args.insert(args.end(), common.begin(), common.end());
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = Zebconv(args);
    EXPECT_EQ(r.code, 0) << name << "\n" << r.err;
    return ReadZeb(File(name));
  };
  const ZebFile plain = convert("plain.zeb", {});
  for (const std::vector<std::string>& extra :
       std::vector<std::vector<std::string>>{{"-QUALITY"}, {"-diffuse"}, {"-Quality", "-DITHER"},
                                             {"-QUALITY", "-MONO"}, {"-DIFFUSE", "-MONO", "-DITHER"}}) {
    SCOPED_TRACE(::testing::PrintToString(extra));
    const ZebFile once = convert("once.zeb", extra);
    const ZebFile again = convert("again.zeb", extra);
    // The same movie always gives the same file, also on one thread.
    EXPECT_EQ(once.bytes, again.bytes);
    // The converter is a child process and inherits this variable. It is unset straight afterwards
    // so that the next round runs with the default threads again.
    setenv("ZEBCONV_THREADS", "1", 1);
    const ZebFile single = convert("single.zeb", extra);
    unsetenv("ZEBCONV_THREADS");
    EXPECT_EQ(once.bytes, single.bytes);
    ASSERT_EQ(once.frames(), plain.frames());
    // Same layout, sound and counts: only the picture bytes differ (here in
    // the interleaved layout, where picture and sound share the lines).
    size_t pictureDiffers = 0;
    for (size_t n = 0; n < plain.frames(); ++n) {
      std::vector<uint8_t> a(kFrameBytes), b(kFrameBytes);
      // At 12 frames a second both files are interleaved. Undoing that puts the sound in one
      // block, so sound and picture can be compared apart from each other.
      zebformat::InterleavedToPlanar(a.data(), plain.frame(n), plain.count(n));
      zebformat::InterleavedToPlanar(b.data(), once.frame(n), once.count(n));
      EXPECT_EQ(plain.count(n), once.count(n));
      EXPECT_TRUE(std::equal(a.begin() + zebformat::kSoundOffset, a.begin() + zebformat::kSoundOffset + plain.count(n),
                             b.begin() + zebformat::kSoundOffset));
      // Adds 1 for each frame whose picture differs. One such frame is enough, as a single picture
      // might come out the same.
      pictureDiffers += !std::equal(a.begin(), a.begin() + zebformat::kPictureBytes, b.begin());
    }
    EXPECT_GT(pictureDiffers, 0u);
  }
}

TEST_F(ZebconvTest, FilesThatCannotBeOpened) {
  std::string missing = File("missing.avi");
  std::string text = File("text.avi");
  testing::WriteFile(text, std::vector<uint8_t>(500, 'x'));
  std::string wav = File("sound-only.wav");
  ASSERT_TRUE(testing::RunFfmpeg({"-f", "lavfi", "-i", "sine=duration=0.2", wav}));
  std::string out = File("never.zeb");
  // The first line comes from opening the movie and names the cause, the second is the program's
  // own. A sound file opens as media but has no picture, so its first line differs.
  struct Case {
    std::string path;
    std::string err;
  } cases[] = {
      {missing, "can not open " + missing + "\ncan not open '" + missing + "'\n"},
      {text, "can not open " + text + "\ncan not open '" + text + "'\n"},
      {wav, "can not get video stream\ncan not open '" + wav + "'\n"},
  };
  for (const Case& c : cases) {
    RunResult r = Zebconv({c.path, out});
    EXPECT_EQ(r.code, 1);
    // Only the banner: the run ends before the message about sound and before any output is made.
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(Exists(out));
  }
}

TEST_F(ZebconvTest, OutputThatCannotBeCreated) {
  std::string movie = GreyMovie("three.avi", 3, "10");
  const std::vector<uint8_t> original = testing::ReadFile(movie);
  // The movie itself, also under another name, is never written over.
  std::string link = File("three-link.avi");
  // Creating a hard link fails when the name is already taken.
  std::filesystem::remove(link);
  std::filesystem::create_hard_link(movie, link);
  // A missing folder, a folder itself, the movie, and a second name for it. A hard link has a
  // different path but is the same file, so comparing names would not protect the movie.
  for (std::string out : {File("no-such-folder/out.zeb"), Dir().path(), movie, link}) {
    RunResult r = Zebconv({movie, out});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, kBanner + kNoSound);
    EXPECT_EQ(r.err, "ok\ncan not open '" + out + "'\n");
    EXPECT_EQ(testing::ReadFile(movie), original) << out;
  }
}

TEST_F(ZebconvTest, PictureSizesThatCannotBeMade) {
  std::string movie = GreyMovie("three.avi", 3, "10");
  std::string out = File("size.zeb");
  // The side not given follows from 16 x 12: -8 gives -6, and 1 gives 0.75, cut to 0. For a height
  // of 2147483647 the width is 2863311529, beyond a 32-bit int, and has to be printed without
  // wrapping.
  struct Case {
    std::vector<std::string> options;
    std::string err;
  } cases[] = {
      {{"-HSIZE-8"}, "ok\ninvalid picture size -8x-6\n"},
      {{"-HSIZE1"}, "ok\ninvalid picture size 1x0\n"},
      {{"-VSIZE-12", "-HSIZE5"}, "ok\ninvalid picture size 5x-12\n"},
      {{"-VSIZE2147483647"}, "ok\ninvalid picture size 2863311529x2147483647\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {movie, out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = Zebconv(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, c.err);
    // The size is judged before the output is created.
    EXPECT_FALSE(Exists(out));
  }
  // Sizes too large to hold are an allocation failure, never attempted.
  for (std::vector<std::string> sizes :
       {std::vector<std::string>{"-HSIZE100000", "-VSIZE100000"}, {"-HSIZE2147483647"},
        {"-HSIZE2147483647", "-VSIZE2147483647"},
        {"-HSIZE2147483647", "-ADJUST"}, {"-VSIZE1610612735", "-ADJUST"}}) {
    // Here each requested side is positive and fits an int, but the product does not fit in
    // memory: 100000 x 100000 is ten billion pixels. That is why the message differs from the one
    // above.
    std::vector<std::string> args = {movie, out};
    args.insert(args.end(), sizes.begin(), sizes.end());
    RunResult r = Zebconv(args);
    EXPECT_EQ(r.code, 1) << ::testing::PrintToString(sizes);
    EXPECT_EQ(r.err, "ok\nmemory allocate error\n") << ::testing::PrintToString(sizes);
  }
}

// A write that fails part way through a frame (the file may grow only so
// far) keeps the whole frames before it and cuts the torn one off.
TEST_F(ZebconvTest, AFailedWriteKeepsTheWholeFramesBeforeIt) {
  std::string movie = GreyMovie("ten.avi", 10, "10");
  std::string out = File("full.zeb");
  // Room for two frames and 100 bytes, so the third write is torn. Those 100 bytes must be gone
  // from the file afterwards.
  RunResult r = Zebconv({movie, out}, 2 * kFrameBytes + 100);
  EXPECT_EQ(r.code, 1);
  // The progress line already counts frame 3, because it is printed before the write that fails.
  EXPECT_EQ(r.out.substr(r.out.size() - 8), "\r2/9(3)\n");
  EXPECT_EQ(r.err, "ok\nZEB write error\n");
  ZebFile zeb = ReadZeb(out);
  EXPECT_EQ(zeb.bytes.size(), 2 * kFrameBytes);
  EXPECT_EQ(zeb.count(0), 1575);
  EXPECT_EQ(zeb.count(1), 1575);
  // A limit at a frame's edge fails the next frame with nothing written.
  r = Zebconv({movie, out}, 3 * kFrameBytes);
  // The message is the same although there is no torn frame to cut off.
  EXPECT_EQ(r.err, "ok\nZEB write error\n");
  EXPECT_EQ(ReadZeb(out).bytes.size(), 3 * kFrameBytes);
}

// The same on a real disk that fills up (a 200 kB tmpfs; root only): 13
// whole frames fit, the 14th is cut off again.
TEST_F(ZebconvTest, AFullDiskKeepsTheWholeFramesBeforeIt) {
  safewrite::testing::SmallFileSystem small(200);
  // Mounting needs rights that an ordinary user lacks, so the test is skipped there rather than
  // failed.
  if (!small.Available()) GTEST_SKIP() << "cannot mount a tmpfs here";
  std::string movie = GreyMovie("twenty.avi", 20, "10");
  std::string out = small.File("full.zeb");
  RunResult r = Zebconv({movie, out});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "ok\nZEB write error\n");
  ZebFile zeb = ReadZeb(out);
  EXPECT_EQ(zeb.bytes.size(), 13 * kFrameBytes);
  EXPECT_EQ(zeb.count(12), 1575);
}

TEST_F(ZebconvTest, DeclaredLengthBeyondTheFramesConvertsThemThenFails) {
  testing::AviRecipe recipe;
  recipe.width = 16;
  recipe.height = 12;
  recipe.frames = {testing::AviPicture(16, 12, [](int, int) { return 0x404040u; }),
                 testing::AviPicture(16, 12, [](int, int) { return 0x808080u; })};
  // The header claims two billion frames while two exist. The program must find the end by
  // reading, keep what it converted, and still exit with 1.
  recipe.length = 2000000000;
  std::string movie = File("liar.avi");
  testing::WriteFile(movie, testing::BuildAvi(recipe));
  std::string out = File("liar.zeb");
  RunResult r = Zebconv({movie, out, "-MONO"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "ok\nAVI video read error\n");
  ZebFile zeb = ReadZeb(out);
  ASSERT_EQ(zeb.frames(), 2u);
  // The greys 0x40 and 0x80 come back unchanged in monochrome, which shows that both frames are
  // complete and in order.
  EXPECT_EQ(zeb.centre(0), 64);
  EXPECT_EQ(zeb.centre(1), 128);
}

TEST_F(ZebconvTest, HostileFilesEndWithAClearMessage) {
  // Beginnings or whole texts of the accepted last lines. The quote in the first matters: the line
  // printed by the opening step has the path without one and would not match.
  const std::vector<std::string> known = {
      "can not open '", "AVI video read error\n", "AVI audio read error\n",
  };
  auto picture = [](int, int) { return 0x203040u; };
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  {
    testing::AviRecipe recipe;
    recipe.width = 16;
    recipe.height = 12;
    recipe.frames = {testing::AviPicture(16, 12, picture), testing::AviPicture(16, 12, picture)};
    recipe.soundChannels = 2;
    recipe.soundRate = 22050;
    recipe.soundBits = 16;
    recipe.soundChunks = {std::vector<uint8_t>(8820, 1), std::vector<uint8_t>(8820, 2)};
    std::vector<uint8_t> whole = testing::BuildAvi(recipe);
    // Includes an empty file and one that stops inside the 12-byte RIFF header. The last two cuts
    // are measured from the end, so they follow the size of the movie.
    for (size_t cut : {size_t{0}, size_t{11}, size_t{200}, whole.size() / 2, whole.size() - 300,
                       whole.size() - 9})
      files.push_back({"cut" + std::to_string(cut), {whole.begin(), whole.begin() + cut}});
    for (auto [rate, scale] : {std::pair{0u, 1u}, {10u, 0u}, {0u, 0u}}) {
      testing::AviRecipe s = recipe;
      s.rate = rate;
      s.scale = scale;
      files.push_back({"rate" + std::to_string(rate) + "-" + std::to_string(scale),
                       testing::BuildAvi(s)});
    }
    for (auto [w, h] : {std::pair{0, 12}, {16, 0}, {65535, 65535}, {-16, 12}}) {
      testing::AviRecipe s = recipe;
      s.width = w;
      s.height = h;
      files.push_back({"size" + std::to_string(w) + "x" + std::to_string(h),
                       testing::BuildAvi(s)});
    }
    testing::AviRecipe noFrames = recipe;
    noFrames.frames.clear();
    noFrames.length = 5;
    files.push_back({"no-frames", testing::BuildAvi(noFrames)});
    testing::AviRecipe badSound = recipe;
    badSound.soundRate = 0;
    files.push_back({"sound-rate0", testing::BuildAvi(badSound)});
    std::vector<uint8_t> noise(30000);
    uint32_t x = 99;
    // Unsigned arithmetic wraps by definition and the start value is fixed, so every run tests the
    // same noise. The top byte is taken because the low bits of such a generator repeat quickly.
    for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1664525 + 1013904223) >> 24);
    files.push_back({"noise", noise});
    std::vector<uint8_t> corrupt = whole;
    // Leaves the first 400 bytes alone and changes every seventh byte after them. XOR with a
    // nonzero value alters each byte it touches.
    for (size_t i = 400; i < corrupt.size(); i += 7) corrupt[i] ^= 0x5a;
    files.push_back({"corrupt", corrupt});
  }
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    std::string movie = File("hostile-" + name + ".avi");
    testing::WriteFile(movie, bytes);
    std::string out = File("hostile.zeb");
    std::filesystem::remove(out);
    RunResult r = Zebconv({movie, out});
    // Some of these movies can still be converted, so 0 is accepted as well as 1. Any other code
    // ends the test.
    ASSERT_TRUE(r.code == 0 || r.code == 1) << "code " << r.code << "\n" << r.err;
    if (r.code == 1) {
      bool matched = false;
      for (const std::string& k : known) {
        // Searches only the last line. For "ok" and then a read error, `rfind` starts before the
        // final newline and finds the one after "ok". With a single line it returns npos, and
        // adding 1 wraps to 0. The length test comes first, so `size() - 2` is not computed for
        // empty text.
        matched = matched || (r.err.size() >= k.size() &&
                              r.err.find(k, r.err.rfind('\n', r.err.size() - 2) + 1) !=
                                  std::string::npos);
      }
      EXPECT_TRUE(matched) << r.err;
    }
    // There may be no output at all, but whatever exists has to consist of whole frames.
    if (Exists(out)) {
      EXPECT_EQ(std::filesystem::file_size(out) % kFrameBytes, 0u);
    }
  }
}

}  // namespace
}  // namespace zebconv
