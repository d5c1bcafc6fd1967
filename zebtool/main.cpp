// zebtool: looks into ZEB video files from the command line, through the
// player's own reading, decoding and drawing routines.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "safewrite/signal_cleanup.h"
#include "zebtool/command_line.h"
#include "zebtool/commands.h"

#ifndef ZEBTOOL_VERSION
#define ZEBTOOL_VERSION "0"
#endif

namespace {

int Fail(const std::string& message) {
  std::cerr << "zebtool: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using zebtool::Command;
  // A file size limit (ulimit -f) makes a write fail with EFBIG, so that the
  // output is abandoned with its message, instead of killing the program
  // with its temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  // SIGINT, SIGTERM and SIGHUP while a file is written leave no temporary
  // file behind (the old file stays as it was).
  safewrite::RemoveTempFilesOnSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  Command command;
  std::string error;
  if (!zebtool::ParseCommandLine(args, &command, &error)) return Fail(error);
  bool ok = false;
  switch (command.kind) {
    case Command::Kind::kHelp:
      std::cout << zebtool::kUsage;
      return 0;
    case Command::Kind::kVersion:
      std::cout << "zebtool " ZEBTOOL_VERSION "\n";
      return 0;
    case Command::Kind::kInfo:
      ok = zebtool::RunInfo(command.file, std::cout, &error);
      break;
    case Command::Kind::kFrame:
      ok = zebtool::RunFrame(command.frame, &error);
      break;
    case Command::Kind::kAudio:
      ok = zebtool::RunAudio(command.file, command.out, std::cerr, &error);
      break;
    case Command::Kind::kSound:
      ok = zebtool::RunSound(command.file, command.tone, std::cout, &error);
      break;
    case Command::Kind::kSample:
      ok = zebtool::RunSample(command.out, command.interleaved, command.frames, &error);
      break;
    case Command::Kind::kPsnr:
      ok = zebtool::RunPsnr(command.psnr, std::cout, &error);
      break;
    case Command::Kind::kExport:
      ok = zebtool::RunExport(command.exportMovie, &error);
      break;
    case Command::Kind::kPreview:
      ok = zebtool::RunPreview(command.preview, std::cout, &error);
      break;
  }
  return ok ? 0 : Fail(error);
}
