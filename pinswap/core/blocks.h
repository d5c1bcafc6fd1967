// Block reordering of an image: unchanged, reversed, or neighbours swapped in pairs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pinswap/core/settings.h"

namespace pinswap {

enum class ReorderResult { Ok, BlockTooLarge, SizeNotBlocks, OddBlocks };

// The message of a failed check ("" for Ok).
const char* ReorderMessage(ReorderResult r);

// Puts the reordered image into out (same length as image). Every order is its
// own inverse, so the same call serves encoding and decoding. On failure out
// is left untouched.
ReorderResult ReorderBlocks(const MappingSettings& s, std::span<const uint8_t> image,
                            std::vector<uint8_t>& out);

}  // namespace pinswap
