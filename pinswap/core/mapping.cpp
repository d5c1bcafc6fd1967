#include "pinswap/core/mapping.h"

namespace pinswap {

namespace {

uint32_t Pow2(int e) { return e >= 0 && e < 32 ? uint32_t{1} << e : 0; }

}  // namespace

uint32_t MapAddress(const MappingSettings& s, uint32_t address) {
  uint32_t r = 0;
  for (int k = 0; k < s.AddressLines && k < kMaxAddressLines; ++k)
    if (address & (uint32_t{1} << k)) r += Pow2(s.AddressLineMap[k]);
  return r;
}

uint32_t MapDataToEprom(const MappingSettings& s, uint8_t b) {
  uint32_t r = 0;
  for (int k = 0; k < kDataLines; ++k)
    if (b & (1u << k)) r += Pow2(s.DataLineMap[k]);
  return r;
}

uint8_t MapDataToRom(const MappingSettings& s, uint8_t b) {
  uint32_t r = 0;
  for (int k = 0; k < kDataLines; ++k)
    if (b & Pow2(s.DataLineMap[k])) r += 1u << k;
  return static_cast<uint8_t>(r);
}

LineMapper::LineMapper(const MappingSettings& s) {
  for (uint32_t v = 0; v < 256; ++v) {
    low_[v] = MapAddress(s, v);
    mid_[v] = MapAddress(s, v << 8);
    high_[v] = MapAddress(s, v << 16);
    // Only wirings whose data map is one-to-one reach the byte pass, so the
    // sum always fits in a byte there.
    to_eprom_[v] = static_cast<uint8_t>(MapDataToEprom(s, static_cast<uint8_t>(v)));
    to_rom_[v] = MapDataToRom(s, static_cast<uint8_t>(v));
  }
}

}  // namespace pinswap
