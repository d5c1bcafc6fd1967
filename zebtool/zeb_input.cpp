/*
 * Opens a ZEB file once, takes its frame count from its size and its layout and rate from
 * MeasureRate, then reads single frames by number. OpenZeb comes first, since ReadFrameAt relies
 * on the length and layout it stored.
 */
#include "zebtool/zeb_input.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zebformat/frame.h"
#include "zebview/engine/frame_reader.h"

namespace zebtool {

std::string OpenFailureReason(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "is a folder";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  // Opened again just to learn the errno; if it succeeds now, a general reason is all that is
  // left.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return "cannot be read";
}

std::unique_ptr<ZebInput> OpenZeb(const std::string& path, std::string* error) {
  auto zeb = std::make_unique<ZebInput>();
  uint64_t size = 0;
  if (!zeb->file.OpenRead(path)) {
    *error = "cannot open '" + path + "': " + OpenFailureReason(path);
    return nullptr;
  }
  if (!zeb->file.Size(&size)) {
    *error = "cannot read the size of '" + path + "'";
    return nullptr;
  }
  // Integer division drops a partial last frame: 40000 bytes hold 2 frames of 15360.
  uint64_t frames = size / zebformat::kFrameBytes;
  if (frames > uint64_t(INT_MAX)) {
    *error = "'" + path + "' is too large: more than " + std::to_string(INT_MAX) + " frames";
    return nullptr;
  }
  zeb->length = static_cast<int>(frames);
  ZebRate rate;
  MeasureRate(zeb->file, &rate);  // a file shorter than one frame simply has rate 0
  zeb->interleaved = rate.interleaved;
  zeb->rate = rate.rate;
  return zeb;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  // Inode numbers are unique only within a device, so both must match.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool ReadFrameAt(ZebInput* zeb, int n, uint8_t* dest, int* count) {
  if (n < 0 || n >= zeb->length) return false;
  // Widened first, as a 32-bit signed product would overflow from frame 139811 on.
  if (!zeb->file.Seek(uint64_t(n) * zebformat::kFrameBytes)) return false;
  return ReadFrameFrom(zeb->file, zeb->interleaved, dest, count);
}

}  // namespace zebtool
