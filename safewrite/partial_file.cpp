/*
 * Names a hidden file beside the target and later flushes and renames it into place; sharing a
 * folder keeps the rename within one file system.
 */
#include "safewrite/partial_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace safewrite {

std::string PartialName(const std::string& target) {
  const size_t slash = target.rfind('/');
  // Keeps the slash, so "/a" gives "/.a.partial" and a bare "a" gives ".a.partial".
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.size() > 200) name.resize(200);
  return folder + "." + name + ".partial";
}

bool CommitPartial(const std::string& partial, const std::string& target) {
  // Read-only is enough: fsync flushes the file's data whichever descriptor wrote it.
  const int fd = ::open(partial.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  // close may overwrite errno, and the caller needs fsync's.
  const int saved = errno;
  ::close(fd);
  if (!synced) {
    errno = saved;
    return false;
  }
  return std::rename(partial.c_str(), target.c_str()) == 0;
}

}  // namespace safewrite
