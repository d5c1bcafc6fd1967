// Address and data line mapping between the bus and the EPROM pins.
#pragma once

#include <array>
#include <cstdint>

#include "pinswap/core/settings.h"

namespace pinswap {

// Sum of 2^AddressLineMap[k] over the set bits k of address below AddressLines;
// higher address bits are ignored.
uint32_t MapAddress(const MappingSettings& s, uint32_t address);
// Byte as the EPROM stores it: bus bit k goes to bit DataLineMap[k].
uint32_t MapDataToEprom(const MappingSettings& s, uint8_t b);
// Byte as the bus sees it: EPROM bit DataLineMap[k] comes back as bit k.
uint8_t MapDataToRom(const MappingSettings& s, uint8_t b);

// The same mappings by table look-up, for the byte pass. Built once from the
// settings at the start of a run; gives exactly the results of the functions
// above (the address contributions of each byte of the address simply add up).
class LineMapper {
 public:
  explicit LineMapper(const MappingSettings& s);

  uint32_t Address(uint32_t i) const {
    return low_[i & 0xFF] + mid_[(i >> 8) & 0xFF] + high_[(i >> 16) & 0xFF];
  }
  uint8_t ToEprom(uint8_t b) const { return to_eprom_[b]; }
  uint8_t ToRom(uint8_t b) const { return to_rom_[b]; }

 private:
  std::array<uint32_t, 256> low_{}, mid_{}, high_{};
  std::array<uint8_t, 256> to_eprom_{}, to_rom_{};
};

}  // namespace pinswap
