/*
 * Builds one zebconv argument list from the window's choices and uses it twice: CommandLine quotes
 * it for a shell, while OptionsOf hands it unquoted to the converter's parser. Separately, a frame
 * count and a rate become sizes, a length and the media that hold the file, and then a display
 * text. ProgressReader keeps unfinished output text between calls until a line is complete, and
 * TimeLeftMs extrapolates from a count of finished frames.
 */
#include "zebview/app/conversion/conversion_model.h"

#include <cstdio>
#include <cstdlib>

#include "zebformat/frame.h"

namespace zebview {

namespace {

std::string Number(int64_t n) { return std::to_string(n); }

// A path as an argument zebconv takes for a file: one that begins with '-'
// would be read as an option.
std::string PathArgument(const std::string& path) {
  return !path.empty() && path[0] == '-' ? "./" + path : path;
}

// Thousandths as the parser reads them: "1", "1.5", "0.125".
std::string Thousandths(int64_t milli) {
  std::string text = Number(milli / 1000);
  int64_t part = milli % 1000;
  if (part == 0) return text;
  char digits[8];
  // Padding to three digits comes before trimming, so 1050 gives ".050" and then "1.05". The part
  // is not zero here, so the trimming stops at a digit and never reaches the point.
  std::snprintf(digits, sizeof digits, ".%03d", static_cast<int>(part));
  std::string d = digits;
  while (d.back() == '0') d.pop_back();
  return text + d;
}

// Works from a list of plain characters, so whatever is not listed, bytes of non-ASCII names
// included, gets quotes. An empty argument needs them too, or the shell would drop it.
bool NeedsQuotes(const std::string& a) {
  if (a.empty()) return true;
  for (char c : a) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '/' || c == ':' || c == '+' ||
                       c == ',' || c == '=' || c == '@' || c == '%';
    if (!plain) return true;
  }
  return false;
}

std::string Quoted(const std::string& a) {
  if (!NeedsQuotes(a)) return a;
  std::string q = "'";
  // Nothing can be escaped inside single quotes, so a quote in the text closes the string, adds an
  // escaped quote and opens it again.
  for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// "8.8" of a count of `unit`s, one decimal.
std::string OneDecimal(int64_t value, int64_t unit) {
  // Adding half a unit rounds to the nearest tenth: 9216000 bytes in units of 1 << 20 give 88
  // tenths, shown as 8.8.
  const int64_t tenths = (value * 10 + unit / 2) / unit;
  return Number(tenths / 10) + "." + Number(tenths % 10);
}

std::string Grouped(int64_t n) {
  std::string digits = Number(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A space goes in wherever a multiple of three digits remains: before the digits at 1 and 4 of
    // "9216000".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return out;
}

}  // namespace

// An omitted option leaves the parser to its own default, so the values compared here (10, 1000,
// 0) must stay equal to those defaults.
std::vector<std::string> CommandArguments(const ConversionChoices& c) {
  std::vector<std::string> a = {PathArgument(c.movie), PathArgument(c.output)};
  if (c.fps != 10) a.push_back("-FPS" + Number(c.fps));
  if (c.hsize != 0) a.push_back("-HSIZE" + Number(c.hsize));
  if (c.vsize != 0) a.push_back("-VSIZE" + Number(c.vsize));
  if (c.adjust) a.push_back("-ADJUST");
  // A start of 0 is the same as no start and is left out, but an end of 0 is passed on, since only
  // a negative end means the end of the movie.
  if (c.fromMs > 0) a.push_back("-FROM" + TimeArgument(c.fromMs));
  if (c.toMs >= 0) a.push_back("-TO" + TimeArgument(c.toMs));
  switch (c.encoder) {
    case EncoderChoice::kPlain: break;
    case EncoderChoice::kDither: a.push_back("-DITHER"); break;
    case EncoderChoice::kQuality: a.push_back("-QUALITY"); break;
    case EncoderChoice::kDiffuse: a.push_back("-DIFFUSE"); break;
  }
  if (c.mono) a.push_back("-MONO");
  if (c.stable) a.push_back("-STABLE");
  if (c.loud) {
    a.push_back("-LOUD");
  } else if (c.hifi) {
    a.push_back("-HIFI");
  }
  if (c.bright != 0) a.push_back("-BRIGHT" + Number(c.bright));
  if (c.contrast != 0) a.push_back("-CONTRAST" + Number(c.contrast));
  if (c.saturation != 0) a.push_back("-SATURATION" + Number(c.saturation));
  if (c.gammaMilli != 1000) a.push_back("-GAMMA" + Thousandths(c.gammaMilli));
  // An explicit crop takes precedence over the automatic one, as loud does over hifi above; at
  // most one of each pair is passed.
  if (c.cropW > 0) {
    a.push_back("-CROP" + Number(c.cropW) + ":" + Number(c.cropH) + ":" + Number(c.cropX) + ":" +
                Number(c.cropY));
  } else if (c.autoCrop) {
    a.push_back("-AUTOCROP");
  }
  if (c.video != 0) a.push_back("-VIDEO" + Number(c.video));
  if (c.audio != 0) a.push_back("-AUDIO" + Number(c.audio));
  return a;
}

std::string CommandLine(const ConversionChoices& choices) {
  std::string line = "zebconv";
  for (const std::string& a : CommandArguments(choices)) line += " " + Quoted(a);
  return line;
}

// Writes `options` only on success and `error` only on refusal; the other one keeps what the
// caller had in it.
bool OptionsOf(const ConversionChoices& choices, zebconv::ConvertOptions* options,
               std::string* error) {
  const zebconv::ParseResult r = zebconv::ParseCommandLine(CommandArguments(choices));
  switch (r.outcome) {
    case zebconv::ParseOutcome::kConvert:
      *options = r.options;
      return true;
    case zebconv::ParseOutcome::kBadValue:
      *error = r.message.substr(0, r.message.find('\n'));
      return false;
    case zebconv::ParseOutcome::kUnknownOption:
      *error = "unknown option '" + r.offending + "'";
      return false;
    default:
      *error = "the rate must lie within 1.." + Number(zebconv::kMaxFps);
      return false;
  }
}

// Thousandths needs a value of at least 0: -1 would split into 0 and -1 and print as "0.-01".
std::string TimeArgument(int64_t ms) { return Thousandths(ms < 0 ? 0 : ms); }

std::string TimeText(int64_t ms) {
  if (ms < 0) ms = 0;
  const int64_t h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60, milli = ms % 1000;
  char text[48];
  if (h > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", static_cast<long long>(h),
                  static_cast<long long>(m), static_cast<long long>(s),
                  static_cast<long long>(milli));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(m),
                  static_cast<long long>(s), static_cast<long long>(milli));
  }
  return text;
}

std::string ProposedOutput(const std::string& movie) {
  const size_t slash = movie.rfind('/');
  const size_t dot = movie.rfind('.');
  // The dot must lie in the file name and not begin it: "/a.b/MOVIE" and "/a/.hidden" have no
  // extension to replace.
  const bool hasExtension = dot != std::string::npos && dot > 0 &&
                            (slash == std::string::npos || dot > slash + 1);
  return (hasExtension ? movie.substr(0, dot) : movie) + ".zeb";
}

// FiguresOf lists the fitting media in this table's order, so a new line belongs at its place by
// size.
const std::vector<Medium>& Media() {
  // Freshly formatted, one file in the root folder: the data area's whole
  // clusters (a FAT16 file holds at most 4 GiB - 1 bytes).
  static const std::vector<Medium> kMedia = {
      {"720 KiB disk", 1024, 713, INT64_MAX},                  // 1440 sectors, 2 a cluster
      {"1.44 MB disk", 512, 2847, INT64_MAX},                  // 2880 sectors, 1 a cluster
      {"32 MiB FAT12 partition", 16384, 2046, INT64_MAX},      // 16 KiB clusters
      {"4 GiB FAT16 partition", 65536, 65524, 0xFFFFFFFFLL},   // 64 KiB clusters
  };
  return kMedia;
}

bool Fits(const Medium& medium, int64_t bytes) {
  if (bytes > medium.maxFile) return false;
  // Rounds up, as a partly filled cluster is taken whole: 48 frames are 737280 bytes, 720 clusters
  // of 1024.
  const int64_t clusters = (bytes + medium.clusterBytes - 1) / medium.clusterBytes;
  return clusters <= medium.clusters;
}

OutputFigures FiguresOf(int64_t frames, int fps) {
  OutputFigures f;
  // A rate of 0 would divide by zero below; such input gets all-zero figures and no media.
  if (fps <= 0 || frames < 0) return f;
  f.frames = frames;
  f.bytes = frames * zebformat::kFrameBytes;
  f.bytesPerMinute = int64_t{zebformat::kFrameBytes} * fps * 60;
  f.durationMs = frames * 1000 / fps;
  for (const Medium& m : Media()) {
    if (Fits(m, f.bytes)) f.fits.push_back(m.name);
  }
  return f;
}

std::string FiguresText(const OutputFigures& f) {
  std::string text = Grouped(f.bytes) + " bytes (" + OneDecimal(f.bytes, 1 << 20) + " MiB), " +
                     OneDecimal(f.bytesPerMinute, 1000000) + " MB a minute, " +
                     Number(f.frames) + " frames, " + TimeText(f.durationMs) + "\nfits: ";
  if (f.fits.empty()) return text + "none of the media";
  for (size_t i = 0; i < f.fits.size(); ++i) text += (i > 0 ? ", " : "") + f.fits[i];
  return text;
}

void ProgressReader::Take(const std::string& text) {
  pending_ += text;
  // Each line begins at a '\r' (or after a '\n'); a whole one ends where
  // the next begins.
  size_t end;
  // The search starts at 1 because index 0 may hold the '\r' or '\n' that opens the pending line.
  // The last line stays pending until another begins, so a number cut between two calls is never
  // read in halves.
  while ((end = pending_.find_first_of("\r\n", 1)) != std::string::npos) {
    const std::string line = pending_.substr(0, end);
    pending_.erase(0, end);
    const size_t open = line.find('(');
    // Only lines opened by '\r' count, so a parenthesis in a file name on an ordinary line is not
    // taken for progress.
    if (line[0] == '\r' && open != std::string::npos) {
      const int64_t n = std::strtoll(line.c_str() + open + 1, nullptr, 10);
      if (n > made_) made_ = n;
    }
  }
}

int64_t TimeLeftMs(int64_t made, int64_t total, int64_t elapsedMs) {
  // A finished run has 0 left; without a finished frame there is no pace to extrapolate from,
  // hence -1.
  if (made <= 0 || total <= made || elapsedMs < 0) return made >= total && total > 0 ? 0 : -1;
  return (total - made) * elapsedMs / made;
}

std::string TimeLeftText(int64_t ms) {
  if (ms < 0) return "time left: …";
  // Rounds up, so 0:00 appears only when nothing is left; 1 ms still shows as 0:01.
  const int64_t s = (ms + 999) / 1000;
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld left", static_cast<long long>(s / 60),
                static_cast<long long>(s % 60));
  return text;
}

}  // namespace zebview
