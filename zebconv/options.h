// The command line of zebconv: option words, numbers and the two file names.
#pragma once

#include <cstdint>
#include <string>

#include <vector>

#include "zebconv/console.h"
#include "zebconv/quality.h"

namespace zebconv {

inline constexpr int kVersionMajor = 0;
inline constexpr int kVersionMinor = 8;

// The highest output rate: one sound sample a frame at 15750 samples a
// second. Above it frames would carry no sound at all and the output would
// grow without bound.
inline constexpr int kMaxFps = 15750;

// Everything the command line asks of one conversion, filled by
// ParseCommandLine and handed whole to the Converter (ConvertFile) and to
// what compares with a conversion (zebtool psnr). A new option is a field
// here with its default (the default keeps the output as it was), its word
// in ParseCommandLine, its line at the end of Usage, and the code where it
// acts, which reads it from this record.
struct ConvertOptions {
  int fps = 10;     // output frames per second
  int vsize = 0;    // scaled picture height, 0 = derive
  int hsize = 0;    // scaled picture width, 0 = derive
  int frame = 0;    // output frames after which to stop, 0 = no limit
  int start = 0;    // first source video frame
  bool dither = false;
  bool adjust = false;
  bool mono = false;
  bool quality = false;  // least-error encoder
  bool diffuse = false;  // least-error encoder with error diffusion
  bool noRotate = false;  // keep the pictures as stored, not turned upright
  bool stable = false;    // keep still parts' codes from frame to frame (stable.h)
  // The clip by time (clip_times.h), in milliseconds of the movie's time,
  // 0 at its first picture; -1 = not given. -TO and -LENGTH replace each
  // other.
  int64_t fromMs = -1;
  int64_t toMs = -1;
  int64_t lengthMs = -1;
  // Picture adjustments before encoding (picture_steps.h): percentages
  // -100..100, gamma in thousandths (1000 = 1.0, 100..10000); 0 and 1000
  // leave the picture as it is.
  int bright = 0;
  int contrast = 0;
  int saturation = 0;
  int gammaMilli = 1000;
  // The part of the upright picture that is scaled, in source pixels
  // (-CROPw:h:x:y; a width of 0: all of it), or the part outside the black
  // bars (-AUTOCROP); the later option replaces the other.
  int cropW = 0, cropH = 0, cropX = 0, cropY = 0;
  bool autoCrop = false;
  std::string aviPath;
  std::string zebPath;

  bool operator==(const ConvertOptions&) const = default;
};

enum class ParseOutcome {
  kConvert,        // both paths given and the rate is usable
  kHelp,           // a help option: usage, exit 0
  kUnknownOption,  // `offending` holds the argument: error line, exit 1
  kUsageError,     // a path missing or a rate outside 1..kMaxFps: usage, exit 1
  kBadValue,       // an option's value cannot be used: `message` is its error line, exit 1
};

struct ParseResult {
  ParseOutcome outcome = ParseOutcome::kUsageError;
  ConvertOptions options;
  std::string offending;
  std::string message;  // kBadValue: the whole error line, "\n" included
};

// The encoder the flags choose: -DIFFUSE is -QUALITY with diffusion.
inline Encoding EncodingOf(const ConvertOptions& o) {
  return o.diffuse ? Encoding::kDiffuse : o.quality ? Encoding::kQuality : Encoding::kDefault;
}

// Reads a number as the C library's text-to-integer conversion does: leading
// white space, an optional sign, decimal digits up to the first non-digit; no
// digits give 0. Values beyond the int range saturate.
int ReadNumber(const char* text);

// Takes the arguments after the program name, in order. Options begin with
// '-' and are compared with their words ignoring case; the first unknown
// option or a third file name ends the scan.
ParseResult ParseCommandLine(const std::vector<std::string>& args);

// Writes the usage text to standard output (through `console`).
void Usage(Console& console);
// Writes the banner line to standard output (through `console`).
void Banner(Console& console);

}  // namespace zebconv
