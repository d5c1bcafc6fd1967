// Console output of the converter. Banner, usage, information and progress
// lines go to standard output, errors to standard error. Standard output is
// flushed before every error line so that both streams keep their order when
// they end up in the same place. Each run speaks through a console of its
// own (the converter's), so a program may quiet one run or take its lines
// without touching another.
#pragma once

#include <cstdarg>
#include <functional>
#include <utility>

namespace zebconv {

class Console {
 public:
  // With a sink set, every line goes to it (error tells which stream it was
  // meant for) and nothing is written: other programs that read movies
  // through the converter take its lines this way.
  using Sink = std::function<void(bool error, const char* text)>;

  void OutText(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void ErrText(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FlushOut();
  // A line of either stream from a va_list.
  void Write(bool error, const char* format, va_list args);
  // Drops all output from now on (a fuzz target converting many small files).
  void SetQuiet(bool quiet) { quiet_ = quiet; }
  // Whether standard output is a terminal that this console writes to.
  bool ToTerminal() const;
  // An empty sink restores the streams.
  void SetSink(Sink sink) { sink_ = std::move(sink); }

 private:
  bool quiet_ = false;
  Sink sink_;
};

}  // namespace zebconv
