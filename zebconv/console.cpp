#include "zebconv/console.h"

#include <cstdarg>
#include <cstdio>

namespace zebconv {

namespace {
bool g_quiet = false;
}

void SetConsoleQuiet(bool quiet) { g_quiet = quiet; }

void OutText(const char* format, ...) {
  if (g_quiet) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

void ErrText(const char* format, ...) {
  if (g_quiet) return;
  std::fflush(stdout);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void FlushOut() { std::fflush(stdout); }

}  // namespace zebconv
