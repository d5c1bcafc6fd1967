// pinswap without its window, for batch work:
//   pinswap --encode|--decode --config WIRING.txt IN OUT
// It runs the same conversion, configuration reader and checks as the window
// and writes the same messages to standard error.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace pinswap {

// True when the arguments (without the program name) ask for the command line
// rather than the window.
bool WantsCommandLine(const std::vector<std::string>& args);

// Runs the command line; returns the exit code (0 success, 1 any failure).
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace pinswap
