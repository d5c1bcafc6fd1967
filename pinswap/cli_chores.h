// The command line's chores around an image (no wiring involved):
//   --pad SIZE IN OUT [--fill HH] [--upper]   --mirror SIZE IN OUT
//   --swap-bytes IN OUT   --split IN EVEN ODD   --merge EVEN ODD OUT
//   --test-image SIZE OUT
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "pinswap/core/chore_files.h"

namespace pinswap {

// The option that names a chore ("--pad" …), and the chore of an option
// (false when it names none).
const char* ChoreOption(Chore c);
bool ChoreOfOption(const std::string& option, Chore& c);

// How many size and file arguments the chore takes, and their names for the
// usage error ("TAMANHO ENTRADA SAIDA").
size_t ChoreArgumentCount(Chore c);
const char* ChoreArgumentNames(Chore c);

struct ChoreOptions {
  uint8_t fill = 0xFF;  // --fill
  bool upper = false;   // --upper
};

// Runs the chore with its arguments (already counted); returns the exit
// code. Usage errors and messages go to err.
int RunChore(Chore c, const std::vector<std::string>& args, const ChoreOptions& options,
             std::ostream& err);

}  // namespace pinswap
