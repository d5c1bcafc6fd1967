#include "safewrite/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

#include "safewrite/signal_cleanup.h"

namespace safewrite {

namespace {

constexpr int kMaxLinkHops = 40;
// Temporary names keep at most this much of the target's name, so that a
// long name still leaves room for the prefix and suffix (".", ".NNNNNN.tmp")
// within the longest name a folder holds.
constexpr size_t kMaxTempBase = 200;
static_assert(kMaxTempBase + 12 <= NAME_MAX);

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(int fd, const uint8_t* data, size_t size, int* error) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = n < 0 ? errno : ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool PwriteAll(int fd, uint64_t offset, const uint8_t* data, size_t size, int* error) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = n < 0 ? errno : ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

bool PreadAll(int fd, std::vector<uint8_t>& out, size_t size) {
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The folder of a target, opened to take names relative to it (readable
// where it may be read, so that it can be flushed). -1 with errno set.
int OpenFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

// A new file beside `target` with `mode` (the process's umask applies);
// its name within the folder in *temp, the folder opened in *folder (kept
// for the rename). Names are taken relative to the folder, so a target
// whose path is close to PATH_MAX still has room for its temporary file.
// -1 with errno set on failure.
int CreateTemp(const std::string& target, mode_t mode, std::string* temp, int* folder) {
  if (*folder < 0) *folder = OpenFolder(FolderOf(target));
  if (*folder < 0) return -1;
  std::string base = BaseOf(target);
  if (base.size() > kMaxTempBase) base.resize(kMaxTempBase);
  const std::string prefix = "." + base + ".";
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06u.tmp", static_cast<unsigned>(random() % 1000000));
    *temp = prefix + suffix;
    const int fd = ::openat(*folder, temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

std::string FollowLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::vector<char> text(static_cast<size_t>(std::max<off_t>(st.st_size, 255)) + 2);
    const ssize_t n = ::readlink(current.c_str(), text.data(), text.size() - 1);
    if (n <= 0) return current;
    const std::string link(text.data(), static_cast<size_t>(n));
    current = link[0] == '/' ? link : FolderOf(current) + "/" + link;
  }
  return current;  // a loop: opening it reports the error
}

Writer::~Writer() { Abandon(); }

bool Writer::Fail(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
  Abandon();
  return false;
}

void Writer::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (method_ == Method::kReplace && !temp_.empty()) ::unlinkat(folder_, temp_.c_str(), 0);
  detail::Untrack(tracked_);
  tracked_ = -1;
  temp_.clear();
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
  contents_ = {};
  written_ = 0;
  method_ = Method::kNone;
}

int Writer::MakeTemp(unsigned mode) {
  detail::HoldStopSignals hold;
  const int fd = CreateTemp(target_, static_cast<mode_t>(mode & 07777), &temp_, &folder_);
  if (fd >= 0) tracked_ = detail::Track(folder_, temp_.c_str());
  return fd;
}

bool Writer::Open(const std::string& path, const Options& options) {
  Abandon();
  error_ = 0;
  target_.clear();
  if (path.empty()) return Fail(ENOENT);

  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return Fail(errno);
  if (exists && S_ISDIR(st.st_mode)) return Fail(EISDIR);
  const std::string resolved = FollowLinks(path);
  // A device or pipe, or a process's open file named through /proc (the
  // /dev/stdout of a shell), is written as it stands.
  const bool special = exists && (!S_ISREG(st.st_mode) || resolved.rfind("/proc/", 0) == 0);
  if (special) {
    if (!options.writeDevices) return Fail(EINVAL);
    target_ = path;
    fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) return Fail(errno);
    method_ = Method::kDirect;
    return true;
  }
  target_ = resolved;

  if (!exists) {
    fd_ = MakeTemp(options.newFileMode);
    if (fd_ < 0) return Fail(errno);
    method_ = Method::kReplace;
    return true;
  }

  // An existing file that may not be written is left alone.
  if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return Fail(errno);
  // Renaming would split hard links apart: those files are written in place.
  bool inPlace = st.st_nlink > 1;
  if (!inPlace) {
    fd_ = MakeTemp(0600);
    if (fd_ < 0) {
      // A folder that may not be written: the file itself still may be.
      if (errno != EACCES && errno != EPERM) return Fail(errno);
      inPlace = true;
    } else {
      method_ = Method::kReplace;
      // The new file is the old one's: owner and group first (changing them
      // clears set-id bits), then the mode. An owner that cannot be kept
      // means writing in place instead.
      bool kept = true;
      if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
        kept = ::fchown(fd_, st.st_uid, st.st_gid) == 0;
      if (kept && ::fchmod(fd_, st.st_mode & 07777) != 0) return Fail(errno);
      if (!kept) {
        Abandon();
        inPlace = true;
      }
    }
  }
  if (inPlace) {
    fd_ = ::open(target_.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0 && errno == EACCES) fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return Fail(errno);
    method_ = Method::kInPlace;
  }
  return true;
}

bool Writer::Write(const void* data, size_t size) {
  if (method_ == Method::kNone) return Fail(error_ != 0 ? error_ : EBADF);
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (method_ == Method::kInPlace) {
    contents_.insert(contents_.end(), bytes, bytes + size);
  } else {
    int error = 0;
    if (!WriteAll(fd_, bytes, size, &error)) return Fail(error);
  }
  written_ += size;
  return true;
}

bool Writer::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (method_ == Method::kNone) return Fail(error_ != 0 ? error_ : EBADF);
  if (offset > written_ || size > written_ - offset) return Fail(EINVAL);
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (method_ == Method::kInPlace) {
    std::copy(bytes, bytes + size, contents_.begin() + static_cast<ptrdiff_t>(offset));
    return true;
  }
  int error = 0;
  if (!PwriteAll(fd_, offset, bytes, size, &error)) return Fail(error);
  return true;
}

bool Writer::Commit() {
  switch (method_) {
    case Method::kNone:
      return Fail(error_ != 0 ? error_ : EBADF);
    case Method::kDirect: {
      const int fd = fd_;
      fd_ = -1;
      method_ = Method::kNone;
      if (::close(fd) != 0) return Fail(errno);
      return true;
    }
    case Method::kInPlace:
      return CommitInPlace();
    case Method::kReplace:
      break;
  }
  if (::fsync(fd_) != 0) return Fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return Fail(errno);
  if (::renameat(folder_, temp_.c_str(), folder_, BaseOf(target_).c_str()) != 0)
    return Fail(errno);
  temp_.clear();  // it is the target now
  detail::Untrack(tracked_);
  tracked_ = -1;
  method_ = Method::kNone;
  // Makes the folder's entry lasting; some file systems (and a folder that
  // may not be read) cannot be flushed, which changes nothing for the file.
  ::fsync(folder_);
  ::close(folder_);
  folder_ = -1;
  return true;
}

// Rewrites the open target with contents_. Room for a longer file is taken
// before anything is overwritten; if writing fails anyway, the old contents
// (read first, where the file may be read) are written back.
bool Writer::CommitInPlace() {
  // A stop signal waits until the file is whole again, new or old.
  detail::HoldStopSignals hold;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return Fail(errno);
  const uint64_t oldSize = static_cast<uint64_t>(st.st_size);
  std::vector<uint8_t> old;
  const bool haveOld = PreadAll(fd_, old, static_cast<size_t>(oldSize));
  const uint64_t newSize = contents_.size();
  if (newSize > oldSize &&
      ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(oldSize),
                  static_cast<off_t>(newSize - oldSize)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    const int error = errno;
    [[maybe_unused]] int freed = ::ftruncate(fd_, static_cast<off_t>(oldSize));  // frees what was reserved
    return Fail(error);
  }
  int error = 0;
  bool ok = PwriteAll(fd_, 0, contents_.data(), contents_.size(), &error);
  if (ok && ::ftruncate(fd_, static_cast<off_t>(newSize)) != 0) {
    error = errno;
    ok = false;
  }
  if (ok && ::fsync(fd_) != 0) {
    error = errno;
    ok = false;
  }
  if (!ok) {
    if (haveOld) {
      int ignored = 0;
      PwriteAll(fd_, 0, old.data(), old.size(), &ignored);
      // Best effort: the write has failed already.
      [[maybe_unused]] int cut = ::ftruncate(fd_, static_cast<off_t>(oldSize));
      ::fsync(fd_);
    }
    return Fail(error);
  }
  const int fd = fd_;
  fd_ = -1;
  method_ = Method::kNone;
  contents_ = {};
  if (::close(fd) != 0) return Fail(errno);
  return true;
}

bool WriteFile(const std::string& path, std::span<const uint8_t> bytes, const Options& options,
               int* error) {
  Writer writer;
  const bool ok = writer.Open(path, options) && writer.Write(bytes.data(), bytes.size()) &&
                  writer.Commit();
  if (!ok && error) *error = writer.Error();
  return ok;
}

bool WriteFile(const std::string& path, std::string_view bytes, const Options& options,
               int* error) {
  return WriteFile(path,
                   std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                            bytes.size()),
                   options, error);
}

}  // namespace safewrite
