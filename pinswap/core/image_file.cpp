/*
 * Moves whole files between disk and memory: images and text are read through POSIX descriptors,
 * and writes are handed to safewrite. ExamineFile and ImageLengthMessage judge a file by its
 * length before anything is opened. ReadImageFile then repeats the same checks on the file it has
 * opened, since the file may have changed in between. ReadWholeFile has no size rule and simply
 * stops at the caller's limit.
 */
#include "pinswap/core/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "pinswap/core/messages.h"
#include "safewrite/safe_write.h"

namespace pinswap {

namespace {

// Sole owner of a descriptor, closed on every return path. Copying is deleted because two owners
// would close the same number twice, and by then it could belong to another file.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool Close() {
    if (fd_ < 0) return true;
    const int r = ::close(fd_);
    // Marked closed even when close reports an error, so the destructor does not close the number
    // again.
    fd_ = -1;
    return r == 0;
  }

 private:
  int fd_;
};

// True only when the file holds exactly size bytes from the current position. A read may deliver
// less than asked, so it loops; an end of file before size means the file shrank. With size 0 only
// the probe for an extra byte decides.
bool ReadAll(int fd, uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t r = ::read(fd, data + done, size - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  // The file must not have grown meanwhile either.
  uint8_t extra;
  ssize_t r;
  do r = ::read(fd, &extra, 1);
  while (r < 0 && errno == EINTR);
  return r == 0;
}

}  // namespace

// Files are opened without blocking, so that a named pipe put where a file
// was expected is refused (it is not a regular file) instead of waiting for a
// writer; for regular files the flag changes nothing.

bool ExamineFile(const std::string& path, uint64_t& length) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  length = static_cast<uint64_t>(st.st_size);
  return true;
}

std::string ImageLengthMessage(uint64_t length) {
  // An empty file passes both tests, 1536 bytes fail here, and 16385 kB pass here but fail the
  // next test.
  if (length % 1024 != 0) return kMsgSizeNotKb;
  if (length > kMaxImageBytes) {
    return "A imagem tem " + std::to_string(length / 1024) + " kB, mas as 24 vias de endereço alcançam no máximo " +
           std::to_string(kMaxImageBytes / 1024) + " kB.";
  }
  return "";
}

const char* ImageReadMessage(ImageReadResult r) {
  switch (r) {
    case ImageReadResult::Ok: return "";
    case ImageReadResult::CannotExamine: return kMsgInvalidFile;
    // The length was a whole number of kB when the file was accepted; a file
    // that changed since is a file that could not be read as accepted.
    case ImageReadResult::NotWholeKb: return kMsgReadError;
    case ImageReadResult::TooLarge: return kMsgReadError;
    case ImageReadResult::ReadError: return kMsgReadError;
  }
  return "";
}

ImageReadResult ReadImageFile(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  if (path.empty()) return ImageReadResult::Ok;  // no file chosen: an empty image
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return ImageReadResult::ReadError;
  struct stat st;
  // Asked of the open descriptor, not the path, so the size belongs to the file that is read even
  // if the path is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return ImageReadResult::ReadError;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size % 1024 != 0) return ImageReadResult::NotWholeKb;
  if (size > kMaxImageBytes) return ImageReadResult::TooLarge;
  try {
    out.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    out = {};
    return ImageReadResult::ReadError;
  } catch (const std::length_error&) {
    out = {};
    return ImageReadResult::ReadError;
  }
  if (!ReadAll(fd.get(), out.data(), out.size())) {
    out = {};
    return ImageReadResult::ReadError;
  }
  return ImageReadResult::Ok;
}

bool ReadWholeFile(const std::string& path, std::string& out, size_t max_bytes) {
  out.clear();
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return false;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char buffer[65536];
  while (out.size() < max_bytes) {
    // The smaller of buffer and remaining room keeps out within max_bytes: with a limit of 100000,
    // a full first read of 65536 leaves at most 34464 for the next.
    const ssize_t r = ::read(fd.get(), buffer, std::min(sizeof buffer, max_bytes - out.size()));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) return true;
    out.append(buffer, static_cast<size_t>(r));
  }
  return true;
}

bool WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes) {
  return safewrite::WriteFile(path, bytes);
}

bool WriteFileReplacing(const std::string& path, std::string_view bytes) {
  return WriteFileReplacing(
      path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

bool WriteTwoFilesReplacing(const std::string& first, std::span<const uint8_t> first_bytes,
                            const std::string& second, std::span<const uint8_t> second_bytes) {
  safewrite::Writer a, b;
  if (!a.Open(first) || !a.Write(first_bytes.data(), first_bytes.size())) return false;
  if (!b.Open(second) || !b.Write(second_bytes.data(), second_bytes.size())) return false;
  // Neither file is committed until both are completely written, and a failed first commit skips
  // the second.
  return a.Commit() && b.Commit();
}

}  // namespace pinswap
