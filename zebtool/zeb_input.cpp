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
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return "cannot be read";
}

std::unique_ptr<ZEBCTRLWORK> OpenZeb(const std::string& path, std::string* error) {
  auto work = std::make_unique<ZEBCTRLWORK>();
  uint64_t size = 0;
  if (!work->hFile.OpenRead(path)) {
    *error = "cannot open '" + path + "': " + OpenFailureReason(path);
    return nullptr;
  }
  if (!work->hFile.Size(&size)) {
    *error = "cannot read the size of '" + path + "'";
    return nullptr;
  }
  uint64_t frames = size / zebformat::kFrameBytes;
  if (frames > uint64_t(INT_MAX)) {
    *error = "'" + path + "' is too large: more than " + std::to_string(INT_MAX) + " frames";
    return nullptr;
  }
  work->nLength = static_cast<int>(frames);
  CheckRate(work.get());  // a file shorter than one frame simply has rate 0
  return work;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool ReadFrameAt(ZEBCTRLWORK* work, int n, uint8_t* dest, int* count) {
  if (n < 0 || n >= work->nLength.load()) return false;
  if (!work->hFile.Seek(uint64_t(n) * zebformat::kFrameBytes)) return false;
  return ReadFrame(work, dest, count);
}

}  // namespace zebtool
