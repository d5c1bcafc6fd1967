// zebconv: converts a movie into a ZEB file.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>
#include <string>

#include "zebconv/converter.h"
#include "zebconv/options.h"
#include "zebconv/stop_signals.h"
#include "zeb_version.h"

int main(int argc, char** argv) {
  using namespace zebconv;
  // The tool set's version, as every program shows it; the banner keeps the
  // converter's own.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("zebconv %s\n", ZEB_VERSION);
      return 0;
    }
  }
  // A file size limit (ulimit -f) makes the write fail with EFBIG, which
  // ends the run with its message and whole frames, instead of killing it.
  std::signal(SIGXFSZ, SIG_IGN);
  // One run, and one converter for it: its console speaks for the whole
  // program, and a second stop signal cuts its output back.
  Converter converter;
  Console& console = converter.console();
  converter.SetStopQuery(StopSignal);
  CutOnSecondSignal(&converter.writer());
  CatchStopSignals();
  Banner(console);
  std::vector<std::string> args(argv + 1, argv + argc);
  ParseResult parsed = ParseCommandLine(args);
  int code = 1;
  switch (parsed.outcome) {
    case ParseOutcome::kHelp:
      Usage(console);
      code = 0;
      break;
    case ParseOutcome::kUnknownOption:
      console.ErrText("unknown option '%s'\n", parsed.offending.c_str());
      break;
    case ParseOutcome::kUsageError:
      Usage(console);
      break;
    case ParseOutcome::kBadValue:
      console.ErrText("%s", parsed.message.c_str());
      break;
    case ParseOutcome::kConvert: {
      code = converter.ConvertFile(parsed.options) ? 0 : 1;
      // Stopped by a signal: the exit code shells give for it.
      if (code != 0 && StopSignal() != 0) code = 128 + StopSignal();
      break;
    }
  }
  CutOnSecondSignal(nullptr);
  console.FlushOut();
  return code;
}
