// Small ZEB files for tests, written to a private temporary folder.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zebformat/frame.h"

namespace zeb::testing {

using Frame = std::array<uint8_t, zebformat::kFrameBytes>;

// A planar frame: picture bytes and samples derived from `seed` so that every
// frame and position differs; padding zero; the count field set to `count`.
inline Frame MakePlanarFrame(unsigned count, unsigned seed = 0) {
  using namespace zebformat;
  Frame f{};
  for (size_t i = 0; i < kPictureBytes; ++i) f[i] = static_cast<uint8_t>(i * 7 + seed * 31 + 3);
  for (size_t s = 0; s < count && kSoundOffset + s < kCountOffset; ++s)
    f[kSoundOffset + s] = static_cast<uint8_t>(s * 13 + seed * 5 + 1);
  SetSampleCount(f.data(), static_cast<uint16_t>(count));
  return f;
}

// The on-disk bytes of `planar` in the interleaved layout, count field
// copied from the planar frame.
inline Frame ToInterleaved(const Frame& planar) {
  using namespace zebformat;
  Frame out{};
  uint16_t count = GetSampleCount(planar.data());
  PlanarToInterleaved(out.data(), planar.data(), count);
  SetSampleCount(out.data(), count);
  return out;
}

// A folder removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zebtest-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) path_ = made;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Writes the frames as they are, then `tail` extra bytes of 0xEE.
inline void WriteFrames(const std::string& path, const std::vector<Frame>& frames, size_t tail = 0) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const Frame& f : frames) out.write(reinterpret_cast<const char*>(f.data()), f.size());
  std::string extra(tail, '\xEE');
  out.write(extra.data(), static_cast<std::streamsize>(extra.size()));
}

}  // namespace zeb::testing
