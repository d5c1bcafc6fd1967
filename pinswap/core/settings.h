// The wiring description: which EPROM pin each bus line is wired to, how many
// address lines take part, and how the memory blocks are ordered.
#pragma once

#include <array>
#include <string>

namespace pinswap {

inline constexpr int kMaxAddressLines = 24;
inline constexpr int kDataLines = 8;
inline constexpr int kBlockSizeCount = 15;   // 1 kB .. 16384 kB, doubling
inline constexpr int kBlockOrderCount = 3;

struct MappingSettings {
  int AddressLines = 0;     // 1..24
  int BlockSizeKB = 0;      // 1, 2, 4 .. 16384
  int BlockOrderIndex = 0;  // 0 unchanged, 1 reversed, 2 pairs swapped
  std::array<int, kDataLines> DataLineMap{};           // bus Dk -> EPROM line
  std::array<int, kMaxAddressLines> AddressLineMap{};  // bus Ak -> EPROM line
  std::string comment;                                 // UTF-8, one line

  // Identity wiring for n address lines (entries at and above n are 0).
  void ResetLineMaps(int n);
};

// The display texts of the selection lists; the configuration file stores
// these texts, never the numbers.
std::string AddressSizeText(int index);  // 0 -> "1 bit", 1 -> "2 bits" .. 23 -> "24 bits"
std::string BlockSizeText(int index);    // 0 -> "1 kB" .. 14 -> "16384 kB"
const char* BlockOrderText(int index);   // "0,1,2,3...n", "n...3,2,1,0", "1,0,3,2...n"
std::string DataLineText(int line);      // "D0" .. "D7"
std::string AddressLineText(int line);   // "A0" .. "A23"

// Block size in kB of a BlockSize list entry, and the entry of a size (-1 if none).
int BlockSizeKBOf(int index);
int BlockSizeIndexOf(int kb);

}  // namespace pinswap
