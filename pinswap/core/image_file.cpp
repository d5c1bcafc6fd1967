#include "pinswap/core/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <random>
#include <stdexcept>

#include "pinswap/core/messages.h"

namespace pinswap {

namespace {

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
    fd_ = -1;
    return r == 0;
  }

 private:
  int fd_;
};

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

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t r = ::write(fd, data + done, size - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

// Writing through a symbolic link replaces the file it points to, as writing
// in place would.
std::string ResolveTarget(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      std::string r(real);
      std::free(real);
      return r;
    }
  }
  return path;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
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

const char* ImageReadMessage(ImageReadResult r) {
  switch (r) {
    case ImageReadResult::Ok: return "";
    case ImageReadResult::CannotExamine: return kMsgInvalidFile;
    // The length was a whole number of kB when the file was accepted; a file
    // that changed since is a file that could not be read as accepted.
    case ImageReadResult::NotWholeKb: return kMsgReadError;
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
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return ImageReadResult::ReadError;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size % 1024 != 0) return ImageReadResult::NotWholeKb;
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
    const ssize_t r = ::read(fd.get(), buffer, std::min(sizeof buffer, max_bytes - out.size()));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) return true;
    out.append(buffer, static_cast<size_t>(r));
  }
  return true;
}

bool WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes) {
  if (path.empty()) return false;
  const std::string target = ResolveTarget(path);
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && (!S_ISREG(old.st_mode) || ::access(target.c_str(), W_OK) != 0)) return false;

  const std::string prefix = FolderOf(target) + "/." + BaseOf(target) + ".";
  std::random_device seed;
  std::mt19937 random(seed());
  std::string temp;
  int raw = -1;
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    temp = prefix + std::to_string(random() % 1000000) + ".tmp";
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0 && errno != EEXIST) return false;
  }
  if (raw < 0) return false;
  Fd fd(raw);
  bool ok = WriteAll(fd.get(), bytes.data(), bytes.size());
  // The replaced file keeps its permissions.
  if (ok && exists) ok = ::fchmod(fd.get(), old.st_mode & 07777) == 0;
  if (ok) ok = ::fsync(fd.get()) == 0;
  ok = fd.Close() && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool WriteFileReplacing(const std::string& path, std::string_view bytes) {
  return WriteFileReplacing(
      path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace pinswap
