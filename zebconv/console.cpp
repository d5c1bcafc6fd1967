#include "zebconv/console.h"

#include <cstdarg>
#include <cstdio>

namespace zebconv {

void OutText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

void ErrText(const char* format, ...) {
  std::fflush(stdout);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void FlushOut() { std::fflush(stdout); }

}  // namespace zebconv
