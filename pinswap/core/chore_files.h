// The chores of chores.h on files, for both fronts: the inputs read (any
// length up to a limit, sizes checked before anything is read), the chore
// run, the outputs written the safe way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pinswap {

enum class Chore { Pad, Mirror, SwapBytes, Split, Merge, TestImage };

struct ChoreJob {
  Chore chore = Chore::Pad;
  uint64_t size = 0;    // Pad, Mirror, TestImage: the chip's size in bytes
  uint8_t fill = 0xFF;  // Pad
  bool upper = false;   // Pad: the image at the end of the chip
  // Pad, Mirror, SwapBytes, Split: one input; Merge: even, odd; TestImage: none.
  std::vector<std::string> inputs;
  // Split: even, odd; the others: one output.
  std::vector<std::string> outputs;
};

// Runs the job; "" when every output was written, else the message (nothing
// written then).
std::string RunChoreJob(const ChoreJob& job);

}  // namespace pinswap
