/*
 * Converts between stored setting values and their display texts, answering out-of-range input
 * with an empty text, 0 or -1 instead of failing.
 */
#include "pinswap/core/settings.h"

namespace pinswap {

void MappingSettings::ResetLineMaps(int n) {
  for (int k = 0; k < kDataLines; ++k) DataLineMap[k] = k;
  // Entries from n up become 0, so nothing of a former, larger map remains.
  for (int k = 0; k < kMaxAddressLines; ++k) AddressLineMap[k] = k < n ? k : 0;
}

std::string AddressSizeText(int index) {
  const int bits = index + 1;
  return std::to_string(bits) + (bits == 1 ? " bit" : " bits");
}

std::string BlockSizeText(int index) { return std::to_string(BlockSizeKBOf(index)) + " kB"; }

const char* BlockOrderText(int index) {
  static const char* const kTexts[kBlockOrderCount] = {"0,1,2,3...n", "n...3,2,1,0",
                                                       "1,0,3,2...n"};
  return index >= 0 && index < kBlockOrderCount ? kTexts[index] : "";
}

std::string DataLineText(int line) { return line < 0 ? std::string() : "D" + std::to_string(line); }

std::string AddressLineText(int line) {
  return line < 0 ? std::string() : "A" + std::to_string(line);
}

// The index is the exponent: 3 gives 8 kB.
int BlockSizeKBOf(int index) { return index >= 0 && index < kBlockSizeCount ? 1 << index : 0; }

// Inverse of BlockSizeKBOf by trial; a size that is no power of two, such as 3, gives -1.
int BlockSizeIndexOf(int kb) {
  for (int i = 0; i < kBlockSizeCount; ++i)
    if (BlockSizeKBOf(i) == kb) return i;
  return -1;
}

}  // namespace pinswap
