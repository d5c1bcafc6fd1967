// When no wiring turns the ROM image exactly into the EPROM image: the
// wiring that comes closest, how many bytes it leaves different and where,
// and the fault that explains the difference when one does (a data line of
// the EPROM stuck at 0 or 1, a dump shifted by a few bytes, a dump of twice
// the chip's size whose halves repeat).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pinswap/core/settings.h"

namespace pinswap {

struct ClosestWiring {
  bool found = false;
  MappingSettings settings;        // for the ROM image's size
  uint64_t differing = 0;          // EPROM bytes the wiring does not give
  std::vector<uint64_t> offsets;   // the first 16 of them, offsets in the EPROM file
  int stuck_line = -1;             // an EPROM data line that never changes ...
  int stuck_level = 0;             // ... and its level
  int shift = 0;                   // the dump holds the EPROM from this offset on (cyclically)
  bool doubled = false;            // the dump is twice the ROM's size and its halves repeat
};

// Looks for the closest wiring; found is false when none comes near (more
// than a quarter of the bytes differ) or the sizes leave no wiring possible.
ClosestWiring FindClosestWiring(std::span<const uint8_t> rom, std::span<const uint8_t> eprom);

// The finding in Portuguese, one line per fact, each ending in "\n".
std::string DescribeClosest(const ClosestWiring& c);

}  // namespace pinswap
