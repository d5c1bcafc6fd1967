/*
 * Matches a file's device and inode against descriptors 1 and 2; when both lead to it, 1 is
 * returned.
 */
#include "zebconv/standard_streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>

namespace zebconv {

int StandardStreamOf(dev_t dev, ino_t ino) {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && !S_ISCHR(st.st_mode) && st.st_dev == dev && st.st_ino == ino) return fd;
  }
  return 0;
}

}  // namespace zebconv
