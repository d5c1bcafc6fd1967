// What the contents of two images tell beyond the wiring: whether the ROM
// and the EPROM may have been given the other way round.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pinswap {

// True when image holds an MSX cartridge header ("AB") at the start of one
// of its 16 kB pages (at its start, for smaller images).
bool HasCartridgeHeader(std::span<const uint8_t> image);

// A warning (one line, "\n" at its end) when the EPROM image has a
// cartridge header and the ROM image has none, so that the two may be the
// other way round; "" otherwise.
std::string SwappedImagesWarning(std::span<const uint8_t> rom, std::span<const uint8_t> eprom);

}  // namespace pinswap
