#include "zebconv/options.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "common/parse_number.h"
#include "zebconv/clip_times.h"
#include "zebconv/console.h"

namespace zebconv {

int ReadNumber(const char* text) { return zebcommon::ParseNumber(text); }

namespace {

// Compares the whole word, so "-helpme" is not taken as help.
bool Is(const char* text, const char* word) { return strcasecmp(text, word) == 0; }

// The first `n` characters must match; "mono" is compared over 6 so that the
// end of the text takes part.
bool Starts(const char* text, const char* word, size_t n) {
  return strncasecmp(text, word, n) == 0;
}

// Ends the scan at an option whose value cannot be used: `line` is its
// error line (without its "\n").
ParseResult& Refuse(ParseResult& result, const std::string& line) {
  result.outcome = ParseOutcome::kBadValue;
  result.message = line + "\n";
  return result;
}

// Reads the time of `arg` (its option word `skip` characters long after
// the '-') into `*ms`; false when it is none.
bool Time(const std::string& arg, size_t skip, int64_t* ms) {
  return ReadClipTime(arg.c_str() + 1 + skip, ms);
}

const char kTimeForms[] = " (seconds such as 12.5, or [HH:]MM:SS[.mmm])";

// A percentage of an adjustment, read as numbers are: -100..100.
bool Percent(const char* text, int* value) {
  *value = ReadNumber(text);
  return *value >= -100 && *value <= 100;
}

// A factor such as 1.2, in thousandths (further digits are dropped),
// from 0.1 to 10.
bool Factor(const char* p, int* milli) {
  long whole = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9' && digits < 6; ++p, ++digits) whole = whole * 10 + (*p - '0');
  if (digits == 0) return false;
  long part = 0;
  if (*p == '.') {
    ++p;
    for (int i = 0; i < 3; ++i) {
      part *= 10;
      if (*p >= '0' && *p <= '9') part += *p++ - '0';
    }
    while (*p >= '0' && *p <= '9') ++p;
  }
  if (*p != '\0') return false;
  const long value = whole * 1000 + part;
  if (value < 100 || value > 10000) return false;
  *milli = static_cast<int>(value);
  return true;
}

// A crop rectangle "w:h:x:y": a size above 0 and a corner at 0 or more.
bool Rectangle(const char* p, ConvertOptions& o) {
  int values[4];
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && *p++ != ':') return false;
    long v = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      if (++digits > 6) return false;
      v = v * 10 + (*p - '0');
    }
    if (digits == 0) return false;
    values[i] = static_cast<int>(v);
  }
  if (*p != '\0' || values[0] == 0 || values[1] == 0) return false;
  o.cropW = values[0];
  o.cropH = values[1];
  o.cropX = values[2];
  o.cropY = values[3];
  return true;
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  ParseResult result;
  ConvertOptions& o = result.options;
  int names = 0;
  bool startGiven = false;
  for (const std::string& arg : args) {
    if (!arg.empty() && arg[0] == '-') {
      const char* t = arg.c_str() + 1;
      if (Is(t, "h") || Is(t, "help") || Is(t, "?")) {
        result.outcome = ParseOutcome::kHelp;
        return result;
      } else if (Starts(t, "dither", 6)) {
        o.dither = true;
      } else if (Starts(t, "fps", 3)) {
        o.fps = ReadNumber(t + 3);
      } else if (Starts(t, "vsize", 5)) {
        o.vsize = ReadNumber(t + 5);
      } else if (Starts(t, "hsize", 5)) {
        o.hsize = ReadNumber(t + 5);
      } else if (Starts(t, "start", 5)) {
        o.start = ReadNumber(t + 5);
        startGiven = true;
      } else if (Starts(t, "frame", 5)) {
        o.frame = ReadNumber(t + 5);
      } else if (Starts(t, "adjust", 6)) {
        o.adjust = true;
      } else if (Starts(t, "mono", 6)) {
        o.mono = true;
      } else if (Starts(t, "quality", 7)) {
        o.quality = true;
      } else if (Starts(t, "diffuse", 7)) {
        o.diffuse = true;
      } else if (Starts(t, "norotate", 8)) {
        o.noRotate = true;
      } else if (Starts(t, "from", 4)) {
        if (!Time(arg, 4, &o.fromMs)) return Refuse(result, "invalid time '" + arg + "'" + kTimeForms);
      } else if (Starts(t, "to", 2)) {
        if (!Time(arg, 2, &o.toMs)) return Refuse(result, "invalid time '" + arg + "'" + kTimeForms);
        o.lengthMs = -1;
      } else if (Starts(t, "length", 6)) {
        if (!Time(arg, 6, &o.lengthMs)) {
          return Refuse(result, "invalid time '" + arg + "'" + kTimeForms);
        }
        o.toMs = -1;
      } else if (Starts(t, "bright", 6)) {
        if (!Percent(t + 6, &o.bright)) return Refuse(result, "-BRIGHT takes -100 to 100");
      } else if (Starts(t, "contrast", 8)) {
        if (!Percent(t + 8, &o.contrast)) return Refuse(result, "-CONTRAST takes -100 to 100");
      } else if (Starts(t, "saturation", 10)) {
        if (!Percent(t + 10, &o.saturation)) {
          return Refuse(result, "-SATURATION takes -100 to 100");
        }
      } else if (Starts(t, "gamma", 5)) {
        if (!Factor(t + 5, &o.gammaMilli)) {
          return Refuse(result, "invalid gamma '" + arg + "' (a factor from 0.1 to 10, such as 1.2)");
        }
      } else if (Starts(t, "crop", 4)) {
        if (!Rectangle(t + 4, o)) {
          return Refuse(result, "invalid crop '" + arg +
                                    "' (w:h:x:y in source pixels, such as 1440:1080:240:0)");
        }
        o.autoCrop = false;
      } else if (Starts(t, "autocrop", 8)) {
        o.autoCrop = true;
        o.cropW = o.cropH = o.cropX = o.cropY = 0;
      } else if (Starts(t, "stable", 6)) {
        o.stable = true;
        // New options go here, before the unknown option. A value that
        // cannot be used ends the scan: return Refuse(result, "its line").
      } else {
        result.outcome = ParseOutcome::kUnknownOption;
        result.offending = arg;
        return result;
      }
      continue;
    }
    if (names == 0) {
      o.aviPath = arg;
    } else if (names == 1) {
      o.zebPath = arg;
    } else {
      result.outcome = ParseOutcome::kUnknownOption;
      result.offending = arg;
      return result;
    }
    ++names;
  }
  // A start frame and a start time would contradict each other; a clip
  // must last.
  if (startGiven && CutsByTime(o)) {
    return Refuse(result, "-START can not be combined with -FROM, -TO or -LENGTH");
  }
  if (o.toMs >= 0 && o.toMs <= std::max<int64_t>(o.fromMs, 0)) {
    return Refuse(result, "the end time (-TO) must lie after the start time (-FROM)");
  }
  if (o.lengthMs == 0) return Refuse(result, "the length (-LENGTH) must be more than 0");
  // Every step of the conversion divides by the rate, so it must be positive;
  // above kMaxFps a frame would carry no sound sample.
  const bool rateUsable = o.fps > 0 && o.fps <= kMaxFps;
  result.outcome = (names < 2 || !rateUsable) ? ParseOutcome::kUsageError : ParseOutcome::kConvert;
  return result;
}

void Usage(Console& console) {
  console.OutText(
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
      "        -STABLE   keep the codes of still parts from frame to frame\n");
}

void Banner(Console& console) {
  console.OutText("AVI to ZEB converter Version %d.%d, created by KORIN.\n", kVersionMajor,
                  kVersionMinor);
}

}  // namespace zebconv
