// Whether an output file is where the program's own text goes.
#pragma once

#include <sys/types.h>

namespace zebconv {

// 1 when the file (device and inode) is the one standard output writes to,
// 2 when standard error writes to it, 0 for neither. A character device
// (a terminal, /dev/null) counts as neither: nothing written there is kept,
// so nothing kept is mixed.
int StandardStreamOf(dev_t dev, ino_t ino);

}  // namespace zebconv
