// The search behind LearnWiring. With E the EPROM image, R the ROM image, P
// the address-line map, D the data-line map and m the bus address bits a block
// reordering flips, encoding gives E[P(j) xor P(m)] = D(R[j]) for every j:
// reversing N blocks of 2^t bytes (N a power of two) flips address bits t
// and up, swapping neighbours flips bit t alone. The search takes D from the
// per-bit counts, narrows each P(k) to the EPROM lines with the same
// line_xor histogram, and places the lines one by one, checking every address
// spanned by the lines placed so far before going on; lines whose histograms
// tie are tried in turn, the identity first.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "pinswap/core/learn_stats.h"
#include "pinswap/core/settings.h"

namespace pinswap {

struct BlockChoice {
  int order = 0;         // BlockOrderIndex
  int block_kb = 0;      // BlockSizeKB
  uint32_t flipped = 0;  // bus address bits the reordering flips
};

// Every block order and block size that fits an image of 2^lines bytes, each
// distinct set of flipped bits once, simplest first: no reordering, then by
// the number of flipped bits, then order, then the larger block.
std::vector<BlockChoice> BlockChoices(int lines);

struct SearchAnswer {
  std::array<int, 8> data{};
  std::array<int, 24> address{};
  BlockChoice block;
};

enum class SearchOutcome { Found, None, OutOfBudget };

// What to do after a candidate that matched every address.
enum class Verdict {
  Reject,  // not an answer: go on searching
  Stop,    // the answer: stop
  Keep,    // the best answer so far: keep it, go on with the next block choice
  Skip,    // an answer, but no better than the one kept: next block choice
};

// accept sees each complete candidate that matched every address. The search
// ends when accept says Stop or every choice has been tried; the outcome is
// Found when accept said Stop or Keep (out is then the last of those).
// tick runs every few million bytes compared, so a window can repaint.
SearchOutcome SearchWiring(std::span<const uint8_t> rom, std::span<const uint8_t> eprom,
                           const ImageStats& rom_stats, const ImageStats& eprom_stats, int lines,
                           const std::function<Verdict(const SearchAnswer&)>& accept,
                           const std::function<void()>& tick, SearchAnswer& out);

}  // namespace pinswap
