// The conversion window's model: every choice becomes its zebconv option,
// read back by zebconv's parser into the record a run takes; the output's
// figures and media; the progress lines read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zebview/app/conversion/conversion_model.h"
#include "zebconv/options.h"

namespace zebview {
namespace {

using zebconv::ConvertOptions;

// Gives the expected record by running literal arguments through the same parser, so the tests
// compare whole records without listing the converter's defaults.
ConvertOptions Parsed(const std::vector<std::string>& args) {
  const zebconv::ParseResult r = zebconv::ParseCommandLine(args);
  EXPECT_EQ(r.outcome, zebconv::ParseOutcome::kConvert);
  return r.options;
}

TEST(ConversionModelTest, EveryChoiceIsItsOption) {
  struct Case {
    void (*set)(ConversionChoices&);
    std::vector<std::string> options;
  };
  // Besides one case per option, these fix the rules between choices: a start of 0 gives no -FROM,
  // loud suppresses hifi, and -VIDEO comes before -AUDIO whatever order they were set in.
  const Case cases[] = {
      {[](ConversionChoices&) {}, {}},
      {[](ConversionChoices& c) { c.fps = 15; }, {"-FPS15"}},
      {[](ConversionChoices& c) { c.hsize = 100; c.vsize = 80; }, {"-HSIZE100", "-VSIZE80"}},
      {[](ConversionChoices& c) { c.adjust = true; }, {"-ADJUST"}},
      {[](ConversionChoices& c) { c.fromMs = 1500; c.toMs = 61250; }, {"-FROM1.5", "-TO61.25"}},
      {[](ConversionChoices& c) { c.fromMs = 0; c.toMs = 2000; }, {"-TO2"}},
      {[](ConversionChoices& c) { c.encoder = EncoderChoice::kDither; }, {"-DITHER"}},
      {[](ConversionChoices& c) { c.encoder = EncoderChoice::kQuality; }, {"-QUALITY"}},
      {[](ConversionChoices& c) { c.encoder = EncoderChoice::kDiffuse; c.mono = true; },
       {"-DIFFUSE", "-MONO"}},
      {[](ConversionChoices& c) { c.stable = true; c.hifi = true; }, {"-STABLE", "-HIFI"}},
      {[](ConversionChoices& c) { c.hifi = true; c.loud = true; }, {"-LOUD"}},
      {[](ConversionChoices& c) { c.bright = -20; c.contrast = 30; c.saturation = -100; },
       {"-BRIGHT-20", "-CONTRAST30", "-SATURATION-100"}},
      {[](ConversionChoices& c) { c.gammaMilli = 1250; }, {"-GAMMA1.25"}},
      {[](ConversionChoices& c) { c.cropW = 100; c.cropH = 80; c.cropX = 4; c.cropY = 6; },
       {"-CROP100:80:4:6"}},
      {[](ConversionChoices& c) { c.autoCrop = true; }, {"-AUTOCROP"}},
      {[](ConversionChoices& c) { c.audio = 2; c.video = 1; }, {"-VIDEO1", "-AUDIO2"}},
  };
  for (const Case& k : cases) {
    ConversionChoices c;
    // The space in the name shows that the arguments stay unquoted; quotes belong to CommandLine
    // alone.
    c.movie = "/tmp/a movie.mp4";
    c.output = "/tmp/a movie.zeb";
    k.set(c);
    // The order counts here: both paths first, then the options exactly as CommandArguments emits
    // them.
    std::vector<std::string> expected = {c.movie, c.output};
    expected.insert(expected.end(), k.options.begin(), k.options.end());
    EXPECT_EQ(CommandArguments(c), expected);
    ConvertOptions o;
    std::string error;
    // Asserts instead of expecting, because `o` is not filled when the choices are refused and
    // comparing it would say nothing.
    ASSERT_TRUE(OptionsOf(c, &o, &error)) << error;
    EXPECT_EQ(o, Parsed(expected));
  }
}

TEST(ConversionModelTest, TheRecordTakesTheChoices) {
  ConversionChoices c;
  c.movie = "m.mkv";
  // A name that begins with a dash is the case PathArgument guards against by putting "./" before
  // it.
  c.output = "-o.zeb";
  c.fps = 12;
  c.fromMs = 2500;
  c.encoder = EncoderChoice::kQuality;
  c.gammaMilli = 800;
  ConvertOptions o;
  std::string error;
  ASSERT_TRUE(OptionsOf(c, &o, &error)) << error;
  EXPECT_EQ(o.aviPath, "m.mkv");
  EXPECT_EQ(o.zebPath, "./-o.zeb");  // not taken for an option
  EXPECT_EQ(o.fps, 12);
  EXPECT_EQ(o.fromMs, 2500);
  EXPECT_TRUE(o.quality);
  EXPECT_EQ(o.gammaMilli, 800);
}

TEST(ConversionModelTest, RefusedChoicesGiveTheConvertersLine) {
  ConversionChoices c;
  c.movie = "m.mkv";
  c.output = "o.zeb";
  // Each time is valid alone; only their order, 5 s before 4 s, makes the parser refuse them.
  c.fromMs = 5000;
  c.toMs = 4000;
  ConvertOptions o;
  std::string error;
  EXPECT_FALSE(OptionsOf(c, &o, &error));
  EXPECT_EQ(error, "the end time (-TO) must lie after the start time (-FROM)");
  // Clears the first conflict, so the rate is the only thing left to refuse. A rate of 0 differs
  // from the default 10 and is therefore passed as -FPS0.
  c.toMs = -1;
  c.fps = 0;
  EXPECT_FALSE(OptionsOf(c, &o, &error));
}

TEST(ConversionModelTest, CommandLineQuotesForTheShell) {
  ConversionChoices c;
  c.movie = "/home/me/it's here.mp4";
  c.output = "/home/me/out.zeb";
  c.encoder = EncoderChoice::kDither;
  // The doubled backslash is C++ escaping: the shell sees '\'' in the middle of the first path.
  // The second path has only plain characters and stays bare.
  EXPECT_EQ(CommandLine(c), "zebconv '/home/me/it'\\''s here.mp4' /home/me/out.zeb -DITHER");
}

// Covers the names where the last dot is not an extension: one in a folder's name and one that
// begins a hidden file. TimeText shows hours only when there are some.
TEST(ConversionModelTest, Names) {
  EXPECT_EQ(ProposedOutput("/a/b/MOVIE.mp4"), "/a/b/MOVIE.zeb");
  EXPECT_EQ(ProposedOutput("/a.b/MOVIE"), "/a.b/MOVIE.zeb");
  EXPECT_EQ(ProposedOutput("/a/.hidden"), "/a/.hidden.zeb");
  EXPECT_EQ(TimeText(61250), "1:01.250");
  EXPECT_EQ(TimeText(3723004), "1:02:03.004");
  EXPECT_EQ(TimeArgument(125), "0.125");
}

TEST(ConversionModelTest, FiguresAndMedia) {
  // 47 frames fill 705 of the 720 KiB disk's 713 clusters; 48 need 720.
  struct Case {
    int64_t frames;
    size_t fits;  // how many of the media, smallest first
  };
  // The pairs straddle each medium's limit at 15360 bytes a frame: 94 frames are 1443840 bytes and
  // fit the 1457664 of the 1.44 MB disk, while 95 are 1459200 and do not. An empty file fits
  // everywhere.
  const Case cases[] = {{0, 4}, {47, 4}, {48, 3}, {94, 3}, {95, 2}, {2182, 2}, {2183, 1},
                        {279569, 1}, {279570, 0}};
  for (const Case& k : cases) {
    const OutputFigures f = FiguresOf(k.frames, 10);
    EXPECT_EQ(f.fits.size(), k.fits) << k.frames;
    if (k.fits > 0) {
      // The largest medium is listed last and is the last to drop out, so it closes any list that
      // is not empty.
      EXPECT_EQ(f.fits.back(), "4 GiB FAT16 partition");
    }
  }
  // At 10 frames a second 600 frames last exactly a minute, which is why the size and the size per
  // minute agree.
  const OutputFigures f = FiguresOf(600, 10);
  EXPECT_EQ(f.bytes, 9216000);
  EXPECT_EQ(f.bytesPerMinute, 9216000);
  EXPECT_EQ(f.durationMs, 60000);
  EXPECT_EQ(FiguresText(f),
            "9 216 000 bytes (8.8 MiB), 9.2 MB a minute, 600 frames, 1:00.000\n"
            "fits: 32 MiB FAT12 partition, 4 GiB FAT16 partition");
  // 7000 / 12 is 583.33, and the fraction is cut off.
  EXPECT_EQ(FiguresOf(7, 12).durationMs, 583);
}

TEST(ConversionModelTest, ProgressLines) {
  ProgressReader r;
  // The text breaks off inside "49", so only the line for frame 0 is complete. The two header
  // lines do not begin with '\r' and are passed over.
  r.Take("m.avi : 176x144 / 25.00[Fps]\nout.zeb : 128x104 / 10[Fps]\n\r0/49(0)\r2/4");
  EXPECT_EQ(r.made(), 0);
  r.Take("9(1)\r5/49(2)");
  EXPECT_EQ(r.made(), 1);
  // The line with (2) counts only now, when a line end shows that it is whole.
  r.Take("\n");
  EXPECT_EQ(r.made(), 2);
  EXPECT_EQ(TimeLeftMs(0, 10, 500), -1);
  // Two frames took 1000 ms, so the remaining eight need 8 * 1000 / 2 = 4000 ms.
  EXPECT_EQ(TimeLeftMs(2, 10, 1000), 4000);
  EXPECT_EQ(TimeLeftMs(10, 10, 1000), 0);
  EXPECT_EQ(TimeLeftText(65000), "1:05 left");
}

}  // namespace
}  // namespace zebview
