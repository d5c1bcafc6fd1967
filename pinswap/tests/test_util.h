// Small helpers shared by pinswap's tests: temporary folders and files,
// images and wirings.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "pinswap/core/mapping.h"

namespace pinswap::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pinswap-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }
  // Names of the entries in the folder.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_))
      names.push_back(e.path().filename().string());
    return names;
  }

 private:
  std::string path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  WriteBytes(path, std::string(bytes.begin(), bytes.end()));
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file of `size` bytes that takes no room (a hole); false when the file
// system cannot hold one that large.
inline bool MakeSparseFile(const std::string& path, uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool made = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  ::close(fd);
  return made;
}

// n bytes of a fixed pseudo-random pattern, different for each seed.
inline std::vector<uint8_t> PatternImage(size_t n, uint32_t seed = 1) {
  std::vector<uint8_t> image(n);
  uint32_t x = seed * 2654435761u + 12345u;
  for (auto& b : image) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x >> 7);
  }
  return image;
}

// Bytes that look like 8-bit machine code: frequent opcodes with address
// operands, short texts, runs of zeros and small tables.
inline std::vector<uint8_t> CodeImage(size_t n, uint32_t seed) {
  static const uint8_t kOps[] = {0x3E, 0x21, 0xCD, 0xC9, 0x7E, 0x23, 0x77, 0xFE, 0x20, 0x28, 0x18,
                                 0xC3, 0x11, 0x01, 0xE5, 0xE1, 0xD5, 0xD1, 0xC5, 0xC1, 0x47, 0x4F,
                                 0x78, 0x79, 0xB7, 0xAF, 0x10, 0x3A, 0x32, 0xED, 0xDD, 0xFD};
  std::mt19937 random(seed);
  std::vector<uint8_t> out;
  while (out.size() < n) {
    const unsigned kind = random() % 100;
    if (kind < 80) {
      const uint8_t op = kOps[random() % std::size(kOps)];
      out.push_back(op);
      if (op == 0xCD || op == 0xC3 || op == 0x21 || op == 0x3A || op == 0x32) {
        out.push_back(static_cast<uint8_t>(random()));
        out.push_back(static_cast<uint8_t>(0x40 + random() % 0x40));
      } else if (op == 0x3E || op == 0xFE || op == 0x20 || op == 0x28 || op == 0x18) {
        out.push_back(static_cast<uint8_t>(random() % 64));
      }
    } else if (kind < 90) {
      for (unsigned i = 5 + random() % 16; i > 0; --i)
        out.push_back(static_cast<uint8_t>('A' + random() % 26));
      out.push_back(0);
    } else if (kind < 95) {
      out.insert(out.end(), 4 + random() % 29, 0);
    } else {
      for (unsigned i = 8 + random() % 25; i > 0; --i) out.push_back(static_cast<uint8_t>(random()));
    }
  }
  out.resize(n);
  return out;
}

// A chip of `blank` bytes with pieces of code (16 to 64 bytes each) at
// random places, about `per_mille` thousandths of it in all: a flash with a
// small program, a font ROM with a few glyphs.
inline std::vector<uint8_t> SparseImage(size_t n, unsigned per_mille, uint32_t seed,
                                        uint8_t blank = 0xFF) {
  std::vector<uint8_t> out(n, blank);
  std::mt19937 random(seed);
  const std::vector<uint8_t> code = CodeImage(std::max<size_t>(64, n * per_mille / 1000), seed + 1);
  for (size_t used = 0; used + 64 <= code.size();) {
    const size_t length = 16 + random() % 49;
    const size_t at = random() % (n - length);
    std::copy_n(code.begin() + static_cast<ptrdiff_t>(used), length,
                out.begin() + static_cast<ptrdiff_t>(at));
    used += length;
  }
  return out;
}

// The wiring that changes nothing, with n address lines.
inline MappingSettings Identity(int n) {
  MappingSettings s;
  s.AddressLines = n;
  s.ResetLineMaps(n);
  return s;
}

}  // namespace pinswap::test
