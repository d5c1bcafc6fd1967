/*
 * Ties each chore to its option and arguments through one table, and turns the positional
 * arguments into a ChoreJob. RunCommandLine finds the chore with ChoreOfOption and checks the
 * number of arguments before it calls RunChore, which depends on that check. The message of
 * RunChoreJob then decides the exit code.
 */
#include "pinswap/cli_chores.h"

#include "pinswap/core/chores.h"

namespace pinswap {

namespace {

struct ChoreInfo {
  Chore chore;
  const char* option;
  size_t arguments;
  const char* names;
};

// Each count must equal the number of words in the names beside it, and a new chore needs a row
// here.
constexpr ChoreInfo kChores[] = {
    {Chore::Pad, "--pad", 3, "TAMANHO ENTRADA SAIDA"},
    {Chore::Mirror, "--mirror", 3, "TAMANHO ENTRADA SAIDA"},
    {Chore::SwapBytes, "--swap-bytes", 2, "ENTRADA SAIDA"},
    {Chore::Split, "--split", 3, "ENTRADA PAR IMPAR"},
    {Chore::Merge, "--merge", 3, "PAR IMPAR SAIDA"},
    {Chore::TestImage, "--test-image", 2, "TAMANHO SAIDA"},
};

const ChoreInfo& InfoOf(Chore c) {
  for (const ChoreInfo& i : kChores)
    if (i.chore == c) return i;
  // Reached only by a chore without a row; it keeps the returned reference valid.
  return kChores[0];
}

// The chip size of the first argument; a usage error when it is no size.
bool ChipSize(const std::string& text, uint64_t& size, std::ostream& err) {
  if (!ParseChipSize(text, size)) {
    err << "pinswap: tamanho inválido: " << text << '\n';
    return false;
  }
  return true;
}

}  // namespace

const char* ChoreOption(Chore c) { return InfoOf(c).option; }

bool ChoreOfOption(const std::string& option, Chore& c) {
  for (const ChoreInfo& i : kChores) {
    if (option == i.option) {
      c = i.chore;
      return true;
    }
  }
  return false;
}

size_t ChoreArgumentCount(Chore c) { return InfoOf(c).arguments; }
const char* ChoreArgumentNames(Chore c) { return InfoOf(c).names; }

int RunChore(Chore c, const std::vector<std::string>& args, const ChoreOptions& options,
             std::ostream& err) {
  ChoreJob job;
  job.chore = c;
  job.fill = options.fill;
  job.upper = options.upper;
  size_t first_file = 0;
  // These chores start with a size, so their files begin at the second argument.
  if (c == Chore::Pad || c == Chore::Mirror || c == Chore::TestImage) {
    if (!ChipSize(args[0], job.size, err)) return 1;
    first_file = 1;
  }
  // The last argument is the output (the last two for a split).
  const size_t outputs = c == Chore::Split ? 2 : 1;
  // For a split of three arguments, i = 0 gives 0 + 2 < 3, an input, while 1 and 2 are outputs.
  // For --pad, i starts at 1: 1 + 1 < 3 is the input and 2 the output.
  for (size_t i = first_file; i < args.size(); ++i)
    (i + outputs >= args.size() ? job.outputs : job.inputs).push_back(args[i]);
  const std::string failed = RunChoreJob(job);
  if (failed.empty()) return 0;
  err << failed << '\n';
  return 1;
}

}  // namespace pinswap
