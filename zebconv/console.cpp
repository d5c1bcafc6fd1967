#include "zebconv/console.h"

#include <cstdarg>
#include <cstdio>

namespace zebconv {

namespace {

bool g_quiet = false;
ConsoleSink g_sink = nullptr;

void ToSink(bool error, const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  g_sink(error, text);
}

}  // namespace

void SetConsoleQuiet(bool quiet) { g_quiet = quiet; }
void SetConsoleSink(ConsoleSink sink) { g_sink = sink; }

void OutText(const char* format, ...) {
  if (g_quiet) return;
  va_list args;
  if (g_sink) {
    va_start(args, format);
    ToSink(false, format, args);
    va_end(args);
    return;
  }
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

void ErrText(const char* format, ...) {
  if (g_quiet) return;
  va_list args;
  if (g_sink) {
    va_start(args, format);
    ToSink(true, format, args);
    va_end(args);
    return;
  }
  std::fflush(stdout);
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void FlushOut() { std::fflush(stdout); }

}  // namespace zebconv
