#include "pinswap/core/blocks.h"

#include <algorithm>

#include "pinswap/core/messages.h"

namespace pinswap {

const char* ReorderMessage(ReorderResult r) {
  switch (r) {
    case ReorderResult::Ok: return "";
    case ReorderResult::BlockTooLarge: return kMsgBlockTooLarge;
    case ReorderResult::SizeNotBlocks: return kMsgSizeNotBlocks;
    case ReorderResult::OddBlocks: return kMsgOddBlocks;
  }
  return "";
}

ReorderResult ReorderBlocks(const MappingSettings& s, std::span<const uint8_t> image,
                            std::vector<uint8_t>& out) {
  if (s.BlockOrderIndex != 1 && s.BlockOrderIndex != 2) {
    out.assign(image.begin(), image.end());
    return ReorderResult::Ok;
  }
  const uint64_t b = static_cast<uint64_t>(s.BlockSizeKB);
  const uint64_t r = image.size() / 1024;
  // A block size of 0 cannot be chosen; it is refused like a block that does not fit.
  if (b == 0 || b > r) return ReorderResult::BlockTooLarge;
  if (r % b != 0) return ReorderResult::SizeNotBlocks;
  const uint64_t blocks = r / b;
  if (s.BlockOrderIndex == 2 && blocks % 2 != 0) return ReorderResult::OddBlocks;

  const size_t block_bytes = static_cast<size_t>(b * 1024);
  // Anything past the last whole kB (never there for accepted files) stays in place.
  out.assign(image.begin(), image.end());
  for (uint64_t src = 0; src < blocks; ++src) {
    const uint64_t dst = s.BlockOrderIndex == 1 ? blocks - 1 - src : (src ^ 1);
    std::copy_n(image.begin() + static_cast<ptrdiff_t>(src * block_bytes), block_bytes,
                out.begin() + static_cast<ptrdiff_t>(dst * block_bytes));
  }
  return ReorderResult::Ok;
}

}  // namespace pinswap
