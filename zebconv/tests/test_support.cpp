/*
 * Gives the converter's tests their throwaway folders, captured program runs, ffmpeg-made or
 * hand-built movies, and a way to read results back. RunProgram underlies the ffmpeg helpers:
 * MakeRawMovie writes raw inputs with WriteFile, then has RunFfmpeg turn them into a movie.
 * BuildAvi needs no tool: it lays out the file in memory through Writer, whose chunks must be
 * closed innermost first. FrameCount and PictureAreas go the other way and take finished ZEB bytes
 * apart in steps of kFrameBytes.
 */
#include "zebconv/tests/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "zebformat/frame.h"

namespace zebconv::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zebconv-test-XXXXXX").string();
  // mkdtemp replaces the X's in place and expects a terminated string, so it gets a writable copy
  // with its own null byte.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  // A destructor must not throw, so both calls below use the overloads that report through an
  // error code, which is then dropped.
  std::error_code ignored;
  // A test may have taken write permission from the folder, and then its entries could not be
  // deleted. Only the folder itself gets its permissions back, not folders inside it.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as empty. RunProgram's results depend on this when the child
// stops before creating its capture files.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

namespace {

std::string Slurp(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// Forks, points the child's output at two files in a folder of its own, and reads them once the
// child has ended. Files, unlike pipes, cannot fill up and block the child. `argv` must not be
// empty, and argv[0] must be a path, since execv does not search PATH.
RunResult RunProgram(const std::vector<std::string>& argv, long fileSizeLimit) {
  TempDir capture;
  std::string outPath = capture.File("out"), errPath = capture.File("err");
  pid_t pid = ::fork();
  if (pid == 0) {
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit, not exit: the child holds a copy of the test process and must not run its exit
    // handlers or flush its buffered output a second time.
    if (out < 0 || err < 0) ::_exit(127);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // The program meets the limit as a shell's `ulimit -f` would leave it:
    // SIGXFSZ at its default action, unless the program itself ignores it.
    ::signal(SIGXFSZ, SIG_DFL);
    // Zero is a real limit, so only negative values mean none. The limit survives execv and also
    // covers the captured output and error files.
    if (fileSizeLimit >= 0) {
      rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  RunResult result;
  int status = 0;
  // When the fork fails or a signal such as SIGXFSZ ends the child, `code` keeps its initial -1.
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.code = WEXITSTATUS(status);
  }
  result.out = Slurp(outPath);
  result.err = Slurp(errPath);
  return result;
}

bool RunFfmpeg(const std::vector<std::string>& args) {
  // -nostdin keeps ffmpeg from reading the terminal, and -y lets it overwrite an existing file
  // instead of asking.
  std::vector<std::string> argv = {ZEBCONV_TEST_FFMPEG, "-nostdin", "-v", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult r = RunProgram(argv);
  return r.code == 0;
}

std::vector<uint8_t> GreyFrames(int w, int h, const std::vector<int>& levels) {
  std::vector<uint8_t> bytes;
  for (int level : levels) bytes.insert(bytes.end(), static_cast<size_t>(w) * h * 3, level);
  return bytes;
}

std::vector<uint8_t> ConstantSound(int count, int channels, int bits, int value) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < count * channels; ++i) {
    if (bits == 8) {
      bytes.push_back(static_cast<uint8_t>(value));
    } else {
      // Low byte first: -2 becomes FE FF.
      bytes.push_back(static_cast<uint8_t>(value & 0xff));
      bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xff));
    }
  }
  return bytes;
}

bool MakeRawMovie(const std::string& path, int w, int h, const std::string& rate,
                  const std::vector<uint8_t>& frames, const SoundTrack& sound,
                  const std::vector<std::string>& codecArgs) {
  std::string picturePath = path + ".pictures";
  WriteFile(picturePath, frames);
  // Raw pictures carry no header, so format, size and rate must stand before the -i they describe.
  // The same holds for the sound below, while `codecArgs` come after both inputs and so apply to
  // the output.
  std::vector<std::string> args = {"-f", "rawvideo", "-pix_fmt", "bgr24", "-s",
                                   std::to_string(w) + "x" + std::to_string(h), "-r", rate,
                                   "-i", picturePath};
  std::string soundPath = path + ".sound";
  if (!sound.format.empty()) {
    WriteFile(soundPath, sound.data);
    args.insert(args.end(), {"-f", sound.format, "-ar", std::to_string(sound.rate), "-ac",
                             std::to_string(sound.channels), "-i", soundPath});
  }
  args.insert(args.end(), codecArgs.begin(), codecArgs.end());
  if (!sound.format.empty()) {
    std::string codec = sound.format == "u8" ? "pcm_u8" : "pcm_" + sound.format;
    args.insert(args.end(), {"-c:a", codec});
  }
  args.push_back(path);
  bool ok = RunFfmpeg(args);
  std::remove(picturePath.c_str());
  // Without sound this file was never written; the failed removal is ignored.
  std::remove(soundPath.c_str());
  return ok;
}

namespace {

class Writer {
 public:
  std::vector<uint8_t> bytes;
  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void Tag(const char* t) { bytes.insert(bytes.end(), t, t + 4); }
  void Data(const std::vector<uint8_t>& d) { bytes.insert(bytes.end(), d.begin(), d.end()); }
  // Starts a chunk or list; returns where its size goes.
  size_t Open(const char* tag, const char* listType = nullptr) {
    Tag(tag);
    size_t at = bytes.size();
    U32(0);
    if (listType) Tag(listType);
    // A position rather than a pointer, because later appends may move the vector's storage.
    return at;
  }
  // Fills in the size left at 0 by Open. Five data bytes after a header at 0 give at = 4 and 13
  // bytes in all, so the size is 13 - 4 - 4 = 5; the pad byte then makes 14. The padding is not in
  // the chunk's own size but does count in the enclosing list's, which is why inner chunks close
  // first.
  void Close(size_t at) {
    uint32_t size = static_cast<uint32_t>(bytes.size() - at - 4);
    std::memcpy(&bytes[at], &size, 4);
    if (bytes.size() & 1) U8(0);
  }
};

}  // namespace

std::vector<uint8_t> BuildAvi(const AviRecipe& recipe) {
  const bool sound = recipe.soundChannels > 0;
  const uint32_t frames = static_cast<uint32_t>(recipe.frames.size());
  const uint32_t length = recipe.length >= 0 ? static_cast<uint32_t>(recipe.length) : frames;
  const int absHeight = recipe.height < 0 ? -recipe.height : recipe.height;
  Writer w;
  size_t riff = w.Open("RIFF", "AVI ");
  size_t hdrl = w.Open("LIST", "hdrl");
  size_t avih = w.Open("avih");
  // Microseconds per picture: rate 10 and scale 1 give 100000. A zero rate would divide by zero,
  // so it is written as 0.
  w.U32(recipe.rate ? static_cast<uint32_t>(1000000ull * recipe.scale / recipe.rate) : 0);
  w.U32(0);
  w.U32(0);
  w.U32(recipe.index ? 0x10 : 0);  // has an index
  w.U32(length);
  w.U32(0);
  w.U32(sound ? 2 : 1);
  w.U32(0);
  w.U32(static_cast<uint32_t>(recipe.width));
  w.U32(static_cast<uint32_t>(absHeight));
  for (int i = 0; i < 4; ++i) w.U32(0);
  w.Close(avih);

  size_t strl = w.Open("LIST", "strl");
  size_t strh = w.Open("strh");
  w.Tag("vids");
  w.U32(0);  // handler
  w.U32(0);
  w.U16(0);
  w.U16(0);
  w.U32(0);
  w.U32(recipe.scale);
  w.U32(recipe.rate);
  w.U32(0);  // start
  w.U32(length);
  w.U32(0);
  w.U32(0xffffffffu);
  w.U32(0);
  w.U16(0);
  w.U16(0);
  w.U16(static_cast<uint16_t>(recipe.width));
  w.U16(static_cast<uint16_t>(absHeight));
  w.Close(strh);
  size_t strf = w.Open("strf");
  w.U32(40);
  w.U32(static_cast<uint32_t>(recipe.width));
  // Keeps its sign, unlike the other height fields, because the sign tells the row order.
  w.U32(static_cast<uint32_t>(recipe.height));
  w.U16(1);
  w.U16(recipe.bitCount);
  w.U32(recipe.compression);
  w.U32(0);
  w.U32(0);
  w.U32(0);
  w.U32(0);
  w.U32(0);
  w.Close(strf);
  w.Close(strl);

  if (sound) {
    const int block = recipe.soundChannels * recipe.soundBits / 8;
    size_t astrl = w.Open("LIST", "strl");
    size_t ah = w.Open("strh");
    w.Tag("auds");
    w.U32(0);
    w.U32(0);
    w.U16(0);
    w.U16(0);
    w.U32(0);
    w.U32(static_cast<uint32_t>(block));                    // scale
    w.U32(static_cast<uint32_t>(recipe.soundRate * block));   // rate: bytes per second
    w.U32(0);
    size_t total = 0;
    for (const auto& c : recipe.soundChunks) total += c.size();
    // Rate over scale is soundRate, so the length counts sample frames: 1000 bytes in blocks of 4
    // make 250.
    w.U32(static_cast<uint32_t>(total / block));
    w.U32(0);
    w.U32(0xffffffffu);
    w.U32(static_cast<uint32_t>(block));
    for (int i = 0; i < 4; ++i) w.U16(0);
    w.Close(ah);
    size_t af = w.Open("strf");
    w.U16(1);  // PCM
    w.U16(static_cast<uint16_t>(recipe.soundChannels));
    w.U32(static_cast<uint32_t>(recipe.soundRate));
    w.U32(static_cast<uint32_t>(recipe.soundRate * block));
    w.U16(static_cast<uint16_t>(block));
    w.U16(static_cast<uint16_t>(recipe.soundBits));
    w.Close(af);
    w.Close(astrl);
  }
  w.Close(hdrl);

  struct Entry {
    const char* id;
    uint32_t flags, offset, size;
  };
  std::vector<Entry> entries;
  size_t movi = w.Open("LIST", "movi");
  // `movi` is where the list's size goes, and the tag follows 4 bytes later. The first chunk
  // therefore gets offset 4.
  const size_t moviTag = movi + 4;  // index offsets count from the "movi" tag
  size_t chunks = std::max(recipe.frames.size(), recipe.soundChunks.size());
  // One chunk in "movi", with its index entry.
  auto chunk = [&](const char* tag, const auto& data) {
    size_t at = w.bytes.size();
    size_t c = w.Open(tag);
    w.Data(data);
    w.Close(c);
    entries.push_back({tag, 0x10, static_cast<uint32_t>(at - moviTag),
                       static_cast<uint32_t>(data.size())});
  };
  // Pictures and sound alternate; when one runs out, the rest of the other follows.
  for (size_t i = 0; i < chunks; ++i) {
    if (i < recipe.frames.size()) chunk("00db", recipe.frames[i]);
    if (i < recipe.soundChunks.size()) chunk("01wb", recipe.soundChunks[i]);
  }
  w.Close(movi);
  if (recipe.index) {
    size_t idx = w.Open("idx1");
    for (const Entry& e : entries) {
      w.Tag(e.id);
      w.U32(e.flags);
      w.U32(e.offset);
      w.U32(e.size);
    }
    w.Close(idx);
  }
  w.Close(riff);
  return w.bytes;
}

std::vector<uint8_t> AviPicture(int width, int height, uint32_t (*pixel)(int x, int y)) {
  const int rows = height < 0 ? -height : height;
  // Rounds the row up to a multiple of 4: a width of 5 needs 15 bytes and gets 16, the last
  // staying 0.
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  std::vector<uint8_t> bytes(stride * rows, 0);
  for (int y = 0; y < rows; ++y) {
    // With a positive height the bottom row comes first: of 4 rows, y = 0 is stored as row 3.
    int stored = height < 0 ? y : rows - 1 - y;
    for (int x = 0; x < width; ++x) {
      uint32_t bgr = pixel(x, y);
      uint8_t* p = &bytes[stored * stride + x * 3];
      p[0] = static_cast<uint8_t>(bgr);
      p[1] = static_cast<uint8_t>(bgr >> 8);
      p[2] = static_cast<uint8_t>(bgr >> 16);
    }
  }
  return bytes;
}

// `n` is not checked against the size, so the caller must pass a frame that exists.
int FrameCount(const std::vector<uint8_t>& zeb, size_t n) {
  return zebformat::GetSampleCount(zeb.data() + n * zebformat::kFrameBytes);
}

std::vector<uint8_t> PictureAreas(const std::vector<uint8_t>& zeb) {
  // Bytes after the last whole frame are left out.
  const size_t frames = zeb.size() / zebformat::kFrameBytes;
  std::vector<uint8_t> pictures, planar(zebformat::kFrameBytes);
  // The frames > 0 test comes first so that no count is read from empty input.
  const bool interleaved = frames > 0 && zebformat::IsInterleavedCount(
                                             static_cast<uint16_t>(FrameCount(zeb, 0)));
  for (size_t n = 0; n < frames; ++n) {
    const uint8_t* frame = zeb.data() + n * zebformat::kFrameBytes;
    if (interleaved) {
      // The layout is decided once, by the first frame, but each frame is taken apart with its own
      // count.
      zebformat::InterleavedToPlanar(planar.data(), frame, FrameCount(zeb, n));
      frame = planar.data();
    }
    pictures.insert(pictures.end(), frame, frame + zebformat::kPictureBytes);
  }
  return pictures;
}

}  // namespace zebconv::testing
