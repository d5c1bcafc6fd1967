/*
 * Looks for "AB" at the 16 kB page starts of both images and warns when the EPROM image alone has
 * it.
 */
#include "pinswap/core/learn_hints.h"

#include "pinswap/core/messages.h"

namespace pinswap {

bool HasCartridgeHeader(std::span<const uint8_t> image) {
  constexpr size_t kPage = 16 * 1024;
  // Testing at + 1 keeps both reads inside the image, so 0 or 1 bytes hold no header.
  for (size_t at = 0; at + 1 < image.size(); at += kPage)
    if (image[at] == 'A' && image[at + 1] == 'B') return true;
  return false;
}

std::string SwappedImagesWarning(std::span<const uint8_t> rom, std::span<const uint8_t> eprom) {
  if (HasCartridgeHeader(eprom) && !HasCartridgeHeader(rom))
    return std::string(kMsgLearnImagesSwapped) + "\n";
  return "";
}

}  // namespace pinswap
