/*
 * Turns the program's arguments into one filled Command, or into a one-line error, without opening
 * any file. ParseCommandLine first looks for help and version, then reads the commands that carry
 * zebconv's options by hand, because those options are passed on unread. The other commands go
 * through the kCommands table: ParseArguments sorts the words into positionals, flags and valued
 * options by the matching row, and that command's branch converts the texts and checks number
 * ranges. A failing step leaves its message in error and parsing stops there.
 */
#include "zebtool/command_line.h"

#include <charconv>
#include <map>
#include <optional>
#include <set>

#include "zebconv/clip_times.h"
#include "zebtool/sample.h"

namespace zebtool {

// The limits and defaults in this text are typed by hand and not tied to the checks. Changing a
// range in ParseCommandLine, such as the 1 to 8 of --zoom, means changing it here too.
const char* const kUsage =
    "Usage: zebtool COMMAND ARGUMENTS...\n"
    "Looks into ZEB video files (128 x 106 YJK pictures with 8-bit mono sound at 15750 Hz).\n"
    "\n"
    "Commands:\n"
    "  info FILE                  frame count, layout, frame rate, duration, sample counts\n"
    "  frame FILE N OUT [OPTIONS] writes frame N's picture (counting from 0) as the player\n"
    "                             draws it, 128 x 106, to OUT (.png or .ppm)\n"
    "      --filter               smoothing filter on\n"
    "      --contrast C           contrast step, -31 to 31 (default 0)\n"
    "      --bright B             brightness step, -31 to 31 (default 0)\n"
    "      --mono                 grey picture\n"
    "  audio FILE OUT.wav         writes every frame's sound, 8-bit mono 15750 Hz WAV\n"
    "  sound FILE [--tone HZ]     the sound's peak, true peak, loudness (LUFS) and clipped\n"
    "                             samples (at 0 or 255)\n"
    "      --tone HZ              also the level, SNR, strongest harmonic and DC of a\n"
    "                             test tone of HZ (1 to 7875)\n"
    "  sample OUT.zeb [OPTIONS]   writes a short synthetic ZEB file: colour bars, a moving\n"
    "                             pattern and a tone; planar at 10 frames per second\n"
    "      --interleaved          interleaved layout at 12 frames per second instead\n"
    "      --frames N             number of frames, 1 to 10000 (default 30)\n"
    "  psnr FILE MOVIE [ZEBCONV OPTIONS]\n"
    "                             per-frame and mean PSNR (8-bit RGB) and luma SSIM of\n"
    "                             the decoded pictures against MOVIE's pictures scaled\n"
    "                             as zebconv scales them with the same options\n"
    "                             (-HSIZEn -VSIZEn -ADJUST -FPSn -STARTn -FRAMEn -FROMt\n"
    "                             -TOt -LENGTHt -NOROTATE -BRIGHTn -CONTRASTn\n"
    "                             -SATURATIONn -GAMMAx -CROPw:h:x:y -AUTOCROP -VIDEOn;\n"
    "                             -MONO compares with the grey picture)\n"
    "  flicker FILE MOVIE [ZEBCONV OPTIONS]\n"
    "                             psnr, and per frame the share of 2 x 2 groups whose\n"
    "                             bytes changed from the frame before and the temporal\n"
    "                             PSNR (the screen's change against the movie's)\n"
    "  preview MOVIE OUT [ZEBCONV OPTIONS] [--at TIME]\n"
    "                             a sheet (.png or .ppm) of MOVIE's picture at TIME\n"
    "                             (seconds or [HH:]MM:SS[.mmm]; default: the middle of\n"
    "                             the clip), scaled as zebconv scales it, beside the\n"
    "                             frame each encoder makes of it (plain, -DITHER,\n"
    "                             -QUALITY, -DIFFUSE) drawn as the player draws it, with\n"
    "                             PSNR and SSIM under each (also printed)\n"
    "  export FILE OUT [--zoom Z] the ZEB file as a movie for sharing: OUT.mp4 (H.264,\n"
    "                             AAC), OUT.mkv (lossless FFV1, 16-bit PCM) or OUT.gif\n"
    "                             (no sound), each picture as the player draws it,\n"
    "                             enlarged Z times (1 to 8, default 2), at its rate\n"
    "\n"
    "  --help                     shows this text\n"
    "  --version                  shows the version\n"
    "\n"
    "Errors go to standard error as one line; the exit code is then 1.\n";

namespace {

// A command's positional arguments and options, as given.
struct Parsed {
  // Kept in the order given. After ParseArguments succeeds the size equals the row's count, so the
  // command branches index it without checking.
  std::vector<std::string> positional;
  // Keyed by the name with its dashes. A repeated option overwrites the earlier value: '--zoom 2
  // --zoom 3' gives 3, and the first value is never range-checked.
  std::map<std::string, std::string> values;  // options with a value
  std::set<std::string> flags;                // options without one
};

// What ParseArguments accepts for one command. Flags and valued options are separate sets because
// only a valued option may consume the argument after it.
struct CommandSpec {
  const char* name;
  const char* synopsis;  // for "takes ..." messages
  // The exact number required, not a minimum.
  size_t positional;
  std::set<std::string> flags;
  std::set<std::string> valued;
};

// psnr, flicker and preview have no row, since ParseCommandLine handles them before it searches
// here. A new row also needs its own branch there: a name without one falls into the last else and
// is parsed as sample.
const CommandSpec kCommands[] = {
    {"info", "FILE", 1, {}, {}},
    {"frame", "FILE N OUT", 3, {"--filter", "--mono"}, {"--contrast", "--bright"}},
    {"audio", "FILE OUT.wav", 2, {}, {}},
    {"sound", "FILE", 1, {}, {"--tone"}},
    {"sample", "OUT.zeb", 1, {"--interleaved"}, {"--frames"}},
    {"export", "FILE OUT.mp4|OUT.mkv|OUT.gif", 2, {}, {"--zoom"}},
};

// An argument that is an option rather than a value: "-x", "--x", but not
// "-" or a negative number.
bool LooksLikeOption(const std::string& arg) {
  // The digit test lets 'frame a.zeb -1 o.png' pass -1 as a positional, so the user is told the
  // frame is out of range rather than that the option is unknown. '--' and '-.5' both count as
  // options here.
  return arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
}

// Parses the arguments after the command name; nullopt with `error` set.
std::optional<Parsed> ParseArguments(const CommandSpec& spec, const std::vector<std::string>& args,
                                     std::string* error) {
  Parsed parsed;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || !LooksLikeOption(arg)) {
      parsed.positional.push_back(arg);
      continue;
    }
    // Everything after the first '--' is positional, which is how a file name such as '-clip.zeb'
    // can be given.
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = arg, value;
    bool hasValue = false;
    // Splits at the first '=', so --contrast=-5 gives --contrast and -5, while a later '=' stays
    // in the value. Splitting before the lookup lets --mono=1 be recognised as a flag and refused
    // with a fitting message.
    if (size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }
    if (spec.flags.count(name)) {
      if (hasValue) {
        *error = name + " takes no value";
        return std::nullopt;
      }
      parsed.flags.insert(name);
    } else if (spec.valued.count(name)) {
      if (!hasValue) {
        if (i + 1 >= args.size()) {
          *error = name + " needs a value";
          return std::nullopt;
        }
        // The next argument is taken whatever it looks like, which is what lets '--contrast -5'
        // work. For the same reason '--contrast --mono' takes --mono as the value, and
        // IntegerOption then rejects it.
        value = args[++i];
      }
      parsed.values[name] = value;
    } else {
      *error = "unknown option '" + arg + "' for " + spec.name + " (try 'zebtool --help')";
      return std::nullopt;
    }
  }
  // Counted after the loop, so an unknown option is reported ahead of a wrong number of files.
  if (parsed.positional.size() != spec.positional) {
    *error = std::string(spec.name) + " takes " + spec.synopsis + " (try 'zebtool --help')";
    return std::nullopt;
  }
  return parsed;
}

// A whole decimal number, nothing else around it.
bool ParseInteger(const std::string& text, int64_t* value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars skips no spaces and takes no '+', so ' 5' and '+5' fail. For '12x' it stops at the
  // x, which the ptr == end test catches, and a number too big for 64 bits comes back as an error
  // in ec.
  auto [ptr, ec] = std::from_chars(begin, end, *value);
  return ec == std::errc() && ptr == end && !text.empty();
}

// Reads option `name` as a whole number in lo..hi (default `fallback`).
bool IntegerOption(const Parsed& p, const std::string& name, int lo, int hi, int fallback, int* out,
                   std::string* error) {
  auto it = p.values.find(name);
  // The fallback is stored without a range check, so a caller may pass one outside lo..hi to mean
  // that the option was not given.
  if (it == p.values.end()) {
    *out = fallback;
    return true;
  }
  int64_t v = 0;
  // The range is tested on the 64-bit value before the cast to int, so 4294967297 is refused and
  // not wrapped to 1.
  if (!ParseInteger(it->second, &v) || v < lo || v > hi) {
    *error = name + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
             ", not '" + it->second + "'";
    return false;
  }
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

// The command is reset first, so nothing from an earlier call survives. On false it may be partly
// filled, with its kind already set, so callers may use it only after true.
bool ParseCommandLine(const std::vector<std::string>& args, Command* command, std::string* error) {
  *command = Command{};
  if (args.empty()) {
    *error = "no command given (try 'zebtool --help')";
    return false;
  }
  // Help wins over everything else before a '--', even a wrong command or a missing file, and also
  // when it stands where an option's value would.
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      command->kind = Command::Kind::kHelp;
      return true;
    }
  }
  // Recognised only as the first argument; whatever follows it is ignored.
  if (args[0] == "--version") {
    command->kind = Command::Kind::kVersion;
    return true;
  }
  if (args[0] == "psnr" || args[0] == "flicker") {
    // zebconv's own options follow the two files, read by zebconv's rules.
    if (args.size() < 3) {
      *error = args[0] + " takes FILE MOVIE [ZEBCONV OPTIONS] (try 'zebtool --help')";
      return false;
    }
    command->kind = Command::Kind::kPsnr;
    // flicker shares psnr's kind and request and differs only in the last field. With exactly
    // three arguments, begin + 3 is the end and the option list is empty.
    command->psnr =
        PsnrRequest{args[1], args[2], {args.begin() + 3, args.end()}, args[0] == "flicker"};
    return true;
  }
  if (args[0] == "preview") {
    if (args.size() < 3) {
      *error = "preview takes MOVIE OUT [ZEBCONV OPTIONS] [--at TIME] (try 'zebtool --help')";
      return false;
    }
    command->kind = Command::Kind::kPreview;
    PreviewRequest& request = command->preview;
    request.movie = args[1];
    request.out = args[2];
    // --at may stand anywhere among zebconv's options. It is taken out with its time, and the rest
    // keep their order.
    for (size_t i = 3; i < args.size(); ++i) {
      if (args[i] != "--at") {
        request.options.push_back(args[i]);
        continue;
      }
      // The bounds test must come first, since args[i + 1] does not exist when --at is the last
      // word.
      if (i + 1 >= args.size() || !zebconv::ReadClipTime(args[i + 1].c_str(), &request.atMs)) {
        *error = "--at takes a time (seconds or [HH:]MM:SS[.mmm])";
        return false;
      }
      ++i;
    }
    return true;
  }
  for (const CommandSpec& spec : kCommands) {
    if (args[0] != spec.name) continue;
    std::optional<Parsed> parsed = ParseArguments(spec, {args.begin() + 1, args.end()}, error);
    if (!parsed) return false;
    const Parsed& p = *parsed;
    // A std::string, so that the comparisons below compare text and not pointers.
    const std::string name = spec.name;
    if (name == "info") {
      command->kind = Command::Kind::kInfo;
      command->file = p.positional[0];
    } else if (name == "frame") {
      command->kind = Command::Kind::kFrame;
      FrameRequest& request = command->frame;
      request.file = p.positional[0];
      request.out = p.positional[2];
      // Only the form is checked here. The upper limit depends on the file's length, so RunFrame
      // checks the range.
      if (!ParseInteger(p.positional[1], &request.frame)) {
        *error = "the frame number must be a whole number, not '" + p.positional[1] + "'";
        return false;
      }
      if (!IntegerOption(p, "--contrast", -31, 31, 0, &request.contrast, error) ||
          !IntegerOption(p, "--bright", -31, 31, 0, &request.bright, error))
        return false;
      request.filter = p.flags.count("--filter") ? 1 : 0;
      request.mono = p.flags.count("--mono") ? 1 : 0;
    } else if (name == "sound") {
      command->kind = Command::Kind::kSound;
      command->file = p.positional[0];
      // The fallback 0 lies outside 1 to 7875, so it can only mean that no tone was asked for.
      if (!IntegerOption(p, "--tone", 1, 7875, 0, &command->tone, error)) return false;
    } else if (name == "export") {
      command->kind = Command::Kind::kExport;
      command->exportMovie.file = p.positional[0];
      command->exportMovie.out = p.positional[1];
      if (!IntegerOption(p, "--zoom", 1, 8, 2, &command->exportMovie.zoom, error)) return false;
    } else if (name == "audio") {
      command->kind = Command::Kind::kAudio;
      command->file = p.positional[0];
      command->out = p.positional[1];
    } else {
      // Reached only for sample, the one row of kCommands not named above.
      command->kind = Command::Kind::kSample;
      command->out = p.positional[0];
      command->interleaved = p.flags.count("--interleaved") > 0;
      if (!IntegerOption(p, "--frames", 1, kMaxSampleFrames, kDefaultSampleFrames, &command->frames, error))
        return false;
    }
    return true;
  }
  // No row matched. A first word that looks like an option gets its own wording, since the user
  // probably left out the command.
  if (LooksLikeOption(args[0])) {
    *error = "unknown option '" + args[0] + "' (try 'zebtool --help')";
  } else {
    *error = "unknown command '" + args[0] + "' (try 'zebtool --help')";
  }
  return false;
}

}  // namespace zebtool
