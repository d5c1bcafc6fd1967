/*
 * Checks how the command line becomes a ParseResult: numbers, option words, the encoding chosen
 * and the refusals. Each table row goes through Parse, and its outcome decides what is compared:
 * the options for kConvert, the offending argument for kUnknownOption and the message for
 * kBadValue. Rows often put several arguments together, because the order of arguments and the
 * later of two values also matter.
 */
#include <gtest/gtest.h>

#include <climits>

#include "zebconv/options.h"

namespace zebconv {
namespace {

// Blanks and one sign may lead, reading stops at the first character that is no digit, and no
// digits at all gives 0. So "  7x" is 7, while "- 4" is 0 because a blank follows the sign.
// Leading zeros do not mean octal, and values outside int stop at its limits.
TEST(ReadNumberTest, ReadsLikeTheCLibrary) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"12", 12},        {"", 0},          {"abc", 0},       {"  7x", 7},     {"\t-3", -3},
      {"+15", 15},       {"rate", 0},      {"- 4", 0},       {"0012", 12},    {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadNumber(c.text), c.value) << c.text;
}

// Takes the list by value, so a row's own arguments stay as written for the failure trace.
ParseResult Parse(std::vector<std::string> args) { return ParseCommandLine(args); }

TEST(ParseCommandLineTest, OptionWordsAndNumbers) {
  struct Case {
    std::vector<std::string> args;
    ConvertOptions expect;
  };
  // Starts from default options with the two usual paths and applies the row's change. A row
  // therefore names only what its arguments set, and an option that also altered another field
  // would fail the comparison.
  auto with = [](auto change) {
    ConvertOptions o;
    o.aviPath = "in.avi";
    o.zebPath = "out.zeb";
    change(o);
    return o;
  };
  // Words match in either letter case, options may stand before, between or after the paths, and a
  // repeated option keeps its last value: -fps15 then -FPS20 gives 20.
  const Case cases[] = {
      {{"in.avi", "out.zeb"}, with([](ConvertOptions&) {})},
      {{"-Fps12", "in.avi", "out.zeb"}, with([](ConvertOptions& o) { o.fps = 12; })},
      {{"in.avi", "-fps15", "out.zeb", "-FPS20"}, with([](ConvertOptions& o) { o.fps = 20; })},
      {{"in.avi", "out.zeb", "-VSIZE96", "-hsize-5"},
       with([](ConvertOptions& o) {
         // The second minus of -hsize-5 belongs to the number, so a negative size reaches the
         // options unchanged.
         o.vsize = 96;
         o.hsize = -5;
       })},
      {{"in.avi", "out.zeb", "-start50", "-frame3"},
       with([](ConvertOptions& o) {
         o.start = 50;
         o.frame = 3;
       })},
      // The word is compared over its length only: anything may follow.
      {{"in.avi", "out.zeb", "-framerate"}, with([](ConvertOptions& o) { o.frame = 0; })},
      {{"in.avi", "out.zeb", "-ditherxyz", "-adjustment", "-MoNo"},
       with([](ConvertOptions& o) {
         o.dither = true;
         o.adjust = true;
         o.mono = true;
       })},
      // The least-error encoders: words of 7 letters, anything after them.
      {{"in.avi", "out.zeb", "-QUALITY"}, with([](ConvertOptions& o) { o.quality = true; })},
      {{"-qualityplease", "in.avi", "out.zeb", "-Diffuse2"},
       with([](ConvertOptions& o) {
         o.quality = true;
         o.diffuse = true;
       })},
      {{"in.avi", "out.zeb", "-diffuse", "-dither", "-mono"},
       with([](ConvertOptions& o) {
         // The flags do not cancel each other while parsing; EncodingOf settles which encoder
         // wins.
         o.diffuse = true;
         o.dither = true;
         o.mono = true;
       })},
      // Pictures kept as stored: a word of 8 letters, anything after it.
      {{"in.avi", "-NoRotate", "out.zeb"}, with([](ConvertOptions& o) { o.noRotate = true; })},
      {{"in.avi", "out.zeb", "-norotated"}, with([](ConvertOptions& o) { o.noRotate = true; })},
      {{"in.avi", "out.zeb", "-frame-2", "-START-7"},
       with([](ConvertOptions& o) {
         // Negative frame counts and starts are no parse error; they are stored as given.
         o.frame = -2;
         o.start = -7;
       })},
      // Times: seconds or [HH:]MM:SS[.mmm]; -TO and -LENGTH replace each other.
      {{"in.avi", "out.zeb", "-FROM12.5", "-to1:00"},
       with([](ConvertOptions& o) {
         // Times are held in milliseconds: 12.5 seconds is 12500, and 1:00 is one minute, 60000.
         o.fromMs = 12500;
         o.toMs = 60000;
       })},
      {{"in.avi", "out.zeb", "-to1:00", "-Length0:01:02.5", "-frame3"},
       with([](ConvertOptions& o) {
         // 0:01:02.5 is 62.5 seconds. The earlier -to1:00 must leave no trace, so toMs is expected
         // at its default.
         o.lengthMs = 62500;
         o.frame = 3;
       })},
      {{"in.avi", "out.zeb", "-LENGTH9", "-TO10", "-from0"},
       with([](ConvertOptions& o) {
         // The same replacement the other way round: -TO10 puts lengthMs back to its default.
         o.toMs = 10000;
         o.fromMs = 0;
       })},
      // Picture adjustments: percentages, and gamma as a factor.
      {{"in.avi", "out.zeb", "-BRIGHT20", "-contrast-100", "-Saturation100", "-GAMMA1.25"},
       with([](ConvertOptions& o) {
         // Both ends of the percentage range are accepted. Gamma is held in thousandths, so 1.25
         // becomes 1250; in the next row 1.00049 becomes 1000, its digits beyond the thousandths
         // having no effect.
         o.bright = 20;
         o.contrast = -100;
         o.saturation = 100;
         o.gammaMilli = 1250;
       })},
      {{"in.avi", "out.zeb", "-BRIGHT", "-gamma0.1", "-GAMMA10", "-gamma1.00049"},
       with([](ConvertOptions& o) { o.gammaMilli = 1000; })},
      // A crop rectangle w:h:x:y, or the black bars; the later one counts.
      {{"in.avi", "out.zeb", "-AUTOCROP", "-crop1440:1080:240:0"},
       with([](ConvertOptions& o) {
         // The later -crop also switches off the automatic crop, so autoCrop is expected at its
         // default. The y given is 0, which is why cropY is not set here.
         o.cropW = 1440;
         o.cropH = 1080;
         o.cropX = 240;
       })},
      {{"in.avi", "out.zeb", "-CROP16:8:1:2", "-AutoCrop"},
       with([](ConvertOptions& o) { o.autoCrop = true; })},
      // On Linux a leading '/' is a path, not an option.
      {{"/tmp/in.avi", "/tmp/out.zeb"},
       [] {
         // Built without `with`, as this is the one row whose paths differ from in.avi and
         // out.zeb.
         ConvertOptions o;
         o.aviPath = "/tmp/in.avi";
         o.zebPath = "/tmp/out.zeb";
         return o;
       }()},
  };
  for (const Case& c : cases) {
    ParseResult r = Parse(c.args);
    SCOPED_TRACE(testing::PrintToString(c.args));
    // Stops the test at the first row with another outcome, since comparing options would then
    // only add noise.
    ASSERT_EQ(r.outcome, ParseOutcome::kConvert);
    const ConvertOptions& o = r.options;
    // Compared one by one so that a failure names the field. The time, adjustment and crop fields
    // are not listed here and are covered only by the comparison of whole objects at the end.
    EXPECT_EQ(o.fps, c.expect.fps);
    EXPECT_EQ(o.vsize, c.expect.vsize);
    EXPECT_EQ(o.hsize, c.expect.hsize);
    EXPECT_EQ(o.frame, c.expect.frame);
    EXPECT_EQ(o.start, c.expect.start);
    EXPECT_EQ(o.dither, c.expect.dither);
    EXPECT_EQ(o.adjust, c.expect.adjust);
    EXPECT_EQ(o.mono, c.expect.mono);
    EXPECT_EQ(o.quality, c.expect.quality);
    EXPECT_EQ(o.diffuse, c.expect.diffuse);
    EXPECT_EQ(o.noRotate, c.expect.noRotate);
    EXPECT_EQ(o.aviPath, c.expect.aviPath);
    EXPECT_EQ(o.zebPath, c.expect.zebPath);
    // Every field, those added later included.
    EXPECT_TRUE(o == c.expect);
  }
}

// Diffuse outranks quality: with both flags set the result is kDiffuse, and clearing quality
// afterwards changes nothing.
TEST(ParseCommandLineTest, EncodingChosenByTheFlags) {
  ConvertOptions o;
  EXPECT_EQ(EncodingOf(o), Encoding::kDefault);
  o.quality = true;
  EXPECT_EQ(EncodingOf(o), Encoding::kQuality);
  o.diffuse = true;
  EXPECT_EQ(EncodingOf(o), Encoding::kDiffuse);
  o.quality = false;
  EXPECT_EQ(EncodingOf(o), Encoding::kDiffuse);
}

// Arguments are read from left to right, and the first help word or unknown argument ends the
// reading. So -h before a third name gives help, while a third name before -? is reported as
// unknown. Help needs no paths; converting needs both.
TEST(ParseCommandLineTest, OutcomesOtherThanConverting) {
  struct Case {
    std::vector<std::string> args;
    ParseOutcome outcome;
    // The argument as typed, dash included, for kUnknownOption; empty for the other outcomes.
    std::string offending;
  };
  // The rate is judged by its final value, not as each -fps is read: -fps0 then -fps1 converts,
  // and so does -fps20000 then -fps12. The accepted range is 1 to 15750, with both neighbours, 0
  // and 15751, refused.
  const Case cases[] = {
      {{}, ParseOutcome::kUsageError, ""},
      {{"in.avi"}, ParseOutcome::kUsageError, ""},
      {{"-?"}, ParseOutcome::kHelp, ""},
      {{"in.avi", "out.zeb", "-HELP"}, ParseOutcome::kHelp, ""},
      {{"in.avi", "-h", "out.zeb", "third"}, ParseOutcome::kHelp, ""},
      {{"-Help"}, ParseOutcome::kHelp, ""},
      // Help must match whole words.
      {{"-helpme", "in.avi", "out.zeb"}, ParseOutcome::kUnknownOption, "-helpme"},
      {{"-monochrome", "-h"}, ParseOutcome::kUnknownOption, "-monochrome"},
      {{"in.avi", "out.zeb", "-mon"}, ParseOutcome::kUnknownOption, "-mon"},
      {{"in.avi", "out.zeb", "-dithe"}, ParseOutcome::kUnknownOption, "-dithe"},
      {{"in.avi", "out.zeb", "-qualit"}, ParseOutcome::kUnknownOption, "-qualit"},
      {{"in.avi", "out.zeb", "-diffus"}, ParseOutcome::kUnknownOption, "-diffus"},
      {{"in.avi", "out.zeb", "-diff"}, ParseOutcome::kUnknownOption, "-diff"},
      {{"in.avi", "out.zeb", "-"}, ParseOutcome::kUnknownOption, "-"},
      {{"in.avi", "out.zeb", "third.zeb", "-?"}, ParseOutcome::kUnknownOption, "third.zeb"},
      // Every step divides by the rate: 0 and below are refused.
      {{"in.avi", "out.zeb", "-fps"}, ParseOutcome::kUsageError, ""},
      {{"in.avi", "out.zeb", "-fps0"}, ParseOutcome::kUsageError, ""},
      {{"in.avi", "out.zeb", "-fps-10"}, ParseOutcome::kUsageError, ""},
      {{"in.avi", "out.zeb", "-fps0", "-fps1"}, ParseOutcome::kConvert, ""},
      // Above 15750 a frame would carry no sound sample: refused the same way.
      {{"in.avi", "out.zeb", "-fps15750"}, ParseOutcome::kConvert, ""},
      {{"in.avi", "out.zeb", "-fps15751"}, ParseOutcome::kUsageError, ""},
      {{"in.avi", "out.zeb", "-fps90009999"}, ParseOutcome::kUsageError, ""},
      {{"in.avi", "out.zeb", "-fps99999999999999"}, ParseOutcome::kUsageError, ""},
      {{"in.avi", "out.zeb", "-fps20000", "-fps12"}, ParseOutcome::kConvert, ""},
  };
  for (const Case& c : cases) {
    ParseResult r = Parse(c.args);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.offending, c.offending);
  }
}

// The messages are compared whole, line end included, so a change of wording in the parser has to
// be made here too.
TEST(ParseCommandLineTest, ValuesThatCannotBeUsedAreRefusedWithTheirLine) {
  // The ending shared by the messages for unreadable times.
  const std::string forms = " (seconds such as 12.5, or [HH:]MM:SS[.mmm])\n";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // A bad value is reported before a later -? is reached, as with -LENGTH1:75, whose seconds
  // exceed 59. -START clashes with the time options by being present, so even -START0 is refused,
  // in either order. The end must lie strictly after the start: -FROM5 with -TO5 fails, and -TO0
  // alone fails against a start of 0. A crop needs exactly four numbers, a width above 0 and no
  // negative offset.
  const Case cases[] = {
      {{"in.avi", "out.zeb", "-FROMabc"}, "invalid time '-FROMabc'" + forms},
      {{"in.avi", "out.zeb", "-TO"}, "invalid time '-TO'" + forms},
      {{"-LENGTH1:75", "-?"}, "invalid time '-LENGTH1:75'" + forms},
      {{"in.avi", "out.zeb", "-START10", "-FROM1"},
       "-START can not be combined with -FROM, -TO or -LENGTH\n"},
      {{"in.avi", "out.zeb", "-LENGTH5", "-START0"},
       "-START can not be combined with -FROM, -TO or -LENGTH\n"},
      {{"in.avi", "out.zeb", "-FROM5", "-TO5"},
       "the end time (-TO) must lie after the start time (-FROM)\n"},
      {{"in.avi", "out.zeb", "-TO0"}, "the end time (-TO) must lie after the start time (-FROM)\n"},
      {{"in.avi", "out.zeb", "-LENGTH0.000"}, "the length (-LENGTH) must be more than 0\n"},
      {{"in.avi", "out.zeb", "-BRIGHT101"}, "-BRIGHT takes -100 to 100\n"},
      {{"in.avi", "out.zeb", "-CONTRAST-101"}, "-CONTRAST takes -100 to 100\n"},
      {{"in.avi", "out.zeb", "-SATURATION999999999999"}, "-SATURATION takes -100 to 100\n"},
      {{"in.avi", "out.zeb", "-GAMMA0.09"},
       "invalid gamma '-GAMMA0.09' (a factor from 0.1 to 10, such as 1.2)\n"},
      {{"in.avi", "out.zeb", "-GAMMA10.001"},
       "invalid gamma '-GAMMA10.001' (a factor from 0.1 to 10, such as 1.2)\n"},
      {{"in.avi", "out.zeb", "-GAMMA"}, "invalid gamma '-GAMMA' (a factor from 0.1 to 10, such as 1.2)\n"},
      {{"in.avi", "out.zeb", "-CROP16:8:1"},
       "invalid crop '-CROP16:8:1' (w:h:x:y in source pixels, such as 1440:1080:240:0)\n"},
      {{"in.avi", "out.zeb", "-CROP0:8:0:0"},
       "invalid crop '-CROP0:8:0:0' (w:h:x:y in source pixels, such as 1440:1080:240:0)\n"},
      {{"in.avi", "out.zeb", "-CROP16:8:-1:0"},
       "invalid crop '-CROP16:8:-1:0' (w:h:x:y in source pixels, such as 1440:1080:240:0)\n"},
      {{"in.avi", "out.zeb", "-CROP16:8:0:0:"},
       "invalid crop '-CROP16:8:0:0:' (w:h:x:y in source pixels, such as 1440:1080:240:0)\n"},
      {{"in.avi", "out.zeb", "-GAMMA1,2"},
       "invalid gamma '-GAMMA1,2' (a factor from 0.1 to 10, such as 1.2)\n"},
  };
  for (const Case& c : cases) {
    ParseResult r = Parse(c.args);
    SCOPED_TRACE(testing::PrintToString(c.args));
    // A wrong outcome does not stop the row, so the message is still compared and shows what the
    // parser said instead.
    EXPECT_EQ(r.outcome, ParseOutcome::kBadValue);
    EXPECT_EQ(r.message, c.message);
  }
}

}  // namespace
}  // namespace zebconv
