// Faults for tests of file writing: a tiny file system that fills up, a
// file size limit that makes writes fail part way, and running a check as an
// ordinary user (root may write anything, so folder and file permissions
// only count for others).
#pragma once

#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace safewrite::testing {

// A tmpfs of `kilobytes` mounted on a fresh folder under /tmp, when this
// process may mount one (root); Available() says whether it was.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(int kilobytes) {
    char name[] = "/tmp/safewrite-fs-XXXXXX";
    if (!::mkdtemp(name)) return;
    path_ = name;
    const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0777";
    mounted_ = ::mount("tmpfs", name, "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool Available() const { return mounted_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// While alive, no file of this process may grow beyond `bytes`: a write
// past it fails with EFBIG (the signal that would end the process is
// ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t oldHandler_ = SIG_DFL;
};

// The user id checks run as when the tests run as root.
inline constexpr uid_t kUnprivilegedId = 65534;

// Runs `check` in a child process that, when this one is root, first
// becomes user and group kUnprivilegedId; true when the check returned true.
// Files the check needs must be open to that user. The check reports its
// own failures (on standard error).
inline bool RunUnprivileged(const std::function<bool()>& check) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
                             ::setuid(kUnprivilegedId) != 0))
      ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace safewrite::testing
