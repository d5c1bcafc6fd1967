/*
 * Formats printf-style text and hands it to the sink, or to the standard streams when none is set;
 * quiet is tested first and so silences the sink too.
 */
#include "zebconv/console.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

namespace zebconv {

void Console::Write(bool error, const char* format, va_list args) {
  if (quiet_) return;
  if (sink_) {
    // A sink gets at most 1023 characters of a line and the rest is cut; the streams get it whole.
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    sink_(error, text);
    return;
  }
  if (error) {
    std::fflush(stdout);
    std::vfprintf(stderr, format, args);
  } else {
    std::vprintf(format, args);
  }
}

void Console::OutText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(false, format, args);
  va_end(args);
}

void Console::ErrText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(true, format, args);
  va_end(args);
}

void Console::FlushOut() { std::fflush(stdout); }

bool Console::ToTerminal() const { return !quiet_ && !sink_ && isatty(STDOUT_FILENO) == 1; }

}  // namespace zebconv
