// zebtool's command line. Input: arguments separated by zero bytes.
#include "fuzz/fuzz_util.h"
#include "zebtool/command_line.h"
#include "zebtool/sample.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) return 0;
  const std::vector<std::string> args = fuzz::SplitArgs(data, size);
  zebtool::Command command;
  std::string error;
  // A refusal must come with a message; for an accepted command the error string is not looked at.
  if (!zebtool::ParseCommandLine(args, &command, &error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  using Kind = zebtool::Command::Kind;
  // Each kind is checked only for its own fields: a frame's contrast and bright within -31 to 31,
  // a sample's frame count from 1 up to kMaxSampleFrames.
  switch (command.kind) {
    case Kind::kFrame:
      FUZZ_CHECK(command.frame.contrast >= -31 && command.frame.contrast <= 31);
      FUZZ_CHECK(command.frame.bright >= -31 && command.frame.bright <= 31);
      break;
    case Kind::kSample:
      FUZZ_CHECK(command.frames >= 1 && command.frames <= zebtool::kMaxSampleFrames);
      break;
    default:
      break;
  }
  return 0;
}
