// Helpers for the converter's tests: a temporary folder, running a program
// with its output captured, and movies made at test time (with the ffmpeg
// tool, or written byte by byte for files it would never make).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace zebconv::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Sets an environment variable for the programs a test runs, while it
// lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  ~ScopedEnv() { unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
};

struct RunResult {
  int code = -1;  // exit code, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs argv[0] with the arguments, its standard output and error captured.
// `fileSizeLimit` (bytes, when >= 0) caps the size of files it writes.
RunResult RunProgram(const std::vector<std::string>& argv, long fileSizeLimit = -1);

// Runs the ffmpeg tool quietly with these arguments; true when it succeeded.
bool RunFfmpeg(const std::vector<std::string>& args);

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);

// Raw 24-bit frames (blue, green, red; top line first, packed), each a
// uniform grey of the given level.
std::vector<uint8_t> GreyFrames(int w, int h, const std::vector<int>& levels);

// Raw sound of `count` frames with every channel of every frame at `value`.
std::vector<uint8_t> ConstantSound(int count, int channels, int bits, int value);

// Writes a rawvideo BGR24 AVI from raw frames with the ffmpeg tool, at the
// frame rate `rate` (such as "10" or "30000/1001"), optionally with raw
// sound (`soundFormat` as ffmpeg names it, such as "s16le" or "u8").
struct SoundTrack {
  std::vector<uint8_t> data;
  std::string format;  // empty: no sound
  int rate = 0;
  int channels = 0;
};
bool MakeRawMovie(const std::string& path, int w, int h, const std::string& rate,
                  const std::vector<uint8_t>& frames, const SoundTrack& sound = {},
                  const std::vector<std::string>& codecArgs = {"-c:v", "rawvideo",
                                                                "-pix_fmt", "bgr24"});

// A hand-made AVI file: one video stream (uncompressed 24-bit when the
// frames are raw pictures), an optional audio stream, and an index.
struct AviRecipe {
  int width = 8;
  int height = 8;         // negative: rows stored top line first
  uint32_t rate = 10;     // the video stream's rate and scale
  uint32_t scale = 1;
  int64_t length = -1;    // declared frame count; -1: the number of chunks
  uint32_t compression = 0;
  uint16_t bitCount = 24;
  std::vector<std::vector<uint8_t>> frames;  // an empty one is an empty chunk
  // Sound: 8-bit unsigned or 16-bit signed PCM, one chunk per entry.
  int soundChannels = 0;
  int soundRate = 0;
  int soundBits = 8;
  std::vector<std::vector<uint8_t>> soundChunks;
  bool index = true;
};
std::vector<uint8_t> BuildAvi(const AviRecipe& recipe);

// One uncompressed 24-bit picture for an AviRecipe: `pixel(x, y)` gives blue,
// green and red of the pixel x from the left, y from the top; rows padded to
// 4 bytes and stored in the order the sign of `height` asks for.
std::vector<uint8_t> AviPicture(int width, int height, uint32_t (*pixel)(int x, int y));

// The sample count stored in frame n of ZEB file bytes.
int FrameCount(const std::vector<uint8_t>& zeb, size_t n);

// The picture bytes of every frame of ZEB file bytes, one after the other
// (interleaved frames taken apart first, as the first frame's count says).
std::vector<uint8_t> PictureAreas(const std::vector<uint8_t>& zeb);

}  // namespace zebconv::testing
