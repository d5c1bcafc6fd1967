/*
 * Reads regular files through one descriptor, whose own offset is the reading position: Read
 * continues where the last Seek or Read stopped.
 */
#include "zebview/engine/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeb {

bool File::OpenRead(const std::string& path) {
  // Closing first means a failed open leaves no file open, not the previous one.
  Close();
  // Opened without blocking: a named pipe would otherwise wait here for a
  // writer. Only regular files are kept, and they read as usual after.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool File::Size(uint64_t* size) const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool File::Seek(uint64_t offset) {
  if (fd_ < 0) return false;
  return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

// A short count with lastError_ 0 means the end of the file; otherwise lastError_ holds the errno
// value, and bytes read before the failure still count.
size_t File::Read(void* buffer, size_t size) {
  lastError_ = 0;
  if (fd_ < 0) {
    lastError_ = EBADF;
    return 0;
  }
  size_t want = size;
  bool fault = false;
  if (faultAt_ != kNoFault) {
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at >= 0 && static_cast<uint64_t>(at) + size > faultAt_) {
      // Stops the read at faultAt_: with faultAt_ 100, position 90 and size 20, 10 bytes are read
      // and EIO is reported.
      want = static_cast<uint64_t>(at) >= faultAt_ ? 0 : static_cast<size_t>(faultAt_ - at);
      fault = true;
    }
  }
  auto* p = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < want) {
    ssize_t n = ::read(fd_, p + done, want - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) lastError_ = errno;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // If the file ends before faultAt_, done stays below want and no fault is reported.
  if (fault && done == want) lastError_ = EIO;
  return done;
}

void File::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace zeb
