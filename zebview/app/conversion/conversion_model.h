// The choices of zebview's conversion window, without Qt: each control is
// one zebconv option, and the window's conversion is the zebconv command
// line built from them (CommandArguments), read back by zebconv's own
// parser (OptionsOf), so the window and the line it shows convert alike.
// Also the figures the window shows of the output (its size, length and
// the media it fits) and what it reads of the converter's progress lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zebconv/options.h"

namespace zebview {

// The picture encoders the window offers, in its list's order.
enum class EncoderChoice { kPlain, kDither, kQuality, kDiffuse };

struct ConversionChoices {
  std::string movie;
  std::string output;
  // The part to convert, in milliseconds of the movie (0 at its first
  // picture); -1: from the start, to the end.
  int64_t fromMs = -1;
  int64_t toMs = -1;
  int hsize = 0;  // 0: derived
  int vsize = 0;
  bool adjust = false;
  int fps = 10;
  EncoderChoice encoder = EncoderChoice::kPlain;
  bool mono = false;
  bool stable = false;
  bool hifi = false;
  bool loud = false;
  int bright = 0;         // -100..100
  int contrast = 0;       // -100..100
  int saturation = 0;     // -100..100
  int gammaMilli = 1000;  // 100..10000
  bool autoCrop = false;
  int cropW = 0, cropH = 0, cropX = 0, cropY = 0;  // a width of 0: no crop
  int audio = 0;  // sound track from 1; 0: the one a player picks
  int video = 0;
};

// The arguments after the program's name: the movie, the output, then an
// option for every choice that is not its default, in a fixed order.
std::vector<std::string> CommandArguments(const ConversionChoices& choices);

// The same as one line a shell takes: "zebconv 'MOVIE' 'OUT.zeb' -FPS12 …"
// (arguments quoted where they need it).
std::string CommandLine(const ConversionChoices& choices);

// The options the converter reads from CommandArguments. False with
// zebconv's own error line (without its "\n") when it refuses them.
bool OptionsOf(const ConversionChoices& choices, zebconv::ConvertOptions* options,
               std::string* error);

// A time as the command line takes it: seconds with the milliseconds
// where there are some ("12", "12.5", "0.125").
std::string TimeArgument(int64_t ms);

// A time as the window shows it: "M:SS.mmm" (or "H:MM:SS.mmm").
std::string TimeText(int64_t ms);

// The output name proposed for a movie: its name with ".zeb" for its
// extension, in its folder.
std::string ProposedOutput(const std::string& movie);

// A medium a ZEB file may be copied to, with the room one file has on it
// freshly formatted: whole clusters, and at most `maxFile` bytes in one file.
struct Medium {
  const char* name;
  int64_t clusterBytes;
  int64_t clusters;
  int64_t maxFile;
};
// The media the window names, smallest first (a table: a line a medium).
const std::vector<Medium>& Media();
bool Fits(const Medium& medium, int64_t bytes);

struct OutputFigures {
  int64_t frames = 0;
  int64_t bytes = 0;
  int64_t bytesPerMinute = 0;
  int64_t durationMs = 0;
  std::vector<std::string> fits;  // the media's names it fits, smallest first
};
OutputFigures FiguresOf(int64_t frames, int fps);

// "9 216 000 bytes (8.8 MiB), 9.2 MB a minute, 0:10.000; fits: …".
std::string FiguresText(const OutputFigures& figures);

// What the converter's standard output says of a run: its progress lines
// ("\r%d/%d(%d)": the source frame, the last source frame and the output
// frame being made). Feed it the text as it comes; made() is the output
// frames made so far.
class ProgressReader {
 public:
  void Take(const std::string& text);
  int64_t made() const { return made_; }

 private:
  std::string pending_;
  int64_t made_ = 0;
};

// The time left of a run that made `made` of `total` frames in `elapsedMs`
// (-1 while it cannot be told), and as text ("1:05 left").
int64_t TimeLeftMs(int64_t made, int64_t total, int64_t elapsedMs);
std::string TimeLeftText(int64_t ms);

}  // namespace zebview
