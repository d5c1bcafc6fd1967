// Console output of the converter. Banner, usage, information and progress
// lines go to standard output, errors to standard error. Standard output is
// flushed before every error line so that both streams keep their order when
// they end up in the same place.
#pragma once

namespace zebconv {

void OutText(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ErrText(const char* format, ...) __attribute__((format(printf, 1, 2)));
void FlushOut();
// Drops all output from now on (a fuzz target converting many small files).
void SetConsoleQuiet(bool quiet);

// Other programs that read movies through the converter may take its lines
// instead: with a sink set, every line goes to it (error tells which stream
// it was meant for) and nothing is written. Null restores the streams.
using ConsoleSink = void (*)(bool error, const char* text);
void SetConsoleSink(ConsoleSink sink);

}  // namespace zebconv
