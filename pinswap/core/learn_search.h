// The block choices and the answer record of the wiring search
// (learn_enumerate.h). With E the EPROM image, R the ROM image, P the
// address-line map, D the data-line map and m the bus address bits a block
// reordering flips, encoding gives E[P(j) xor P(m)] = D(R[j]) for every j:
// reversing N blocks of 2^t bytes (N a power of two) flips address bits t
// and up, swapping neighbours flips bit t alone.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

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

}  // namespace pinswap
