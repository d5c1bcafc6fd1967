// Checks a wiring before a byte pass. A wiring that puts two bus lines on one
// EPROM line, or that maps some address of the image outside the image, would
// make the pass write outside the image or produce bytes that mean nothing;
// such wirings are refused instead.
#pragma once

#include <cstdint>

#include "pinswap/core/settings.h"

namespace pinswap {

enum class WiringResult { Ok, DataLinesShared, AddressLinesShared, AddressOutside };

const char* WiringMessage(WiringResult r);  // "" for Ok

// The largest MapAddress(i) for 0 <= i < length (0 for an empty image).
uint64_t HighestMappedAddress(const MappingSettings& s, uint64_t length);

WiringResult CheckWiring(const MappingSettings& s, uint64_t image_length);

}  // namespace pinswap
