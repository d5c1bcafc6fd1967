// zebtool's command line: which command, its files and its options, all
// checked before anything is read or written.
#pragma once

#include <string>
#include <vector>

#include "zebtool/commands.h"
#include "zebtool/export.h"
#include "zebtool/preview.h"

namespace zebtool {

// The help text.
extern const char* const kUsage;

struct Command {
  enum class Kind { kHelp, kVersion, kInfo, kFrame, kAudio, kSound, kSample, kPsnr, kPreview, kExport };
  Kind kind = Kind::kHelp;
  std::string file;             // info, audio: the ZEB file
  std::string out;              // audio: the WAV file; sample: the ZEB file
  FrameRequest frame;           // frame: everything it needs
  bool interleaved = false;     // sample
  int frames = 0;               // sample
  int tone = 0;                 // sound: the test tone's frequency (0: none)
  PsnrRequest psnr;             // psnr: the files and zebconv's options
  PreviewRequest preview;       // preview: the movie, the sheet, the options and the time
  ExportRequest exportMovie;    // export: the ZEB file, the movie and the zoom
};

// Reads the arguments after the program name. False with a one-line
// `error` (without the program name) when they ask for nothing sensible.
bool ParseCommandLine(const std::vector<std::string>& args, Command* command, std::string* error);

}  // namespace zebtool
