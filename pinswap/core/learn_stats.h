// Counts that a wiring cannot change, up to renaming its lines. A data-line
// permutation renames the bits of every byte; an address-line permutation
// only moves bytes around; a block reordering flips address bits. So:
// - the number of bytes holding each value, seen through the data map;
// - for address line k, the histogram of R[i] xor R[i xor 2^k] (i with bit k
//   clear): the EPROM line that bus line k is wired to has the same histogram,
//   with its bins renamed by the data map, and flipping any address bits
//   leaves it unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace pinswap {

using ByteHistogram = std::array<uint32_t, 256>;

struct ImageStats {
  ByteHistogram bytes{};
  // both[d][e]: bytes with bits d and e set (both[d][d]: bytes with bit d set).
  std::array<std::array<uint64_t, 8>, 8> both{};
  // line_xor[k]: histogram of image[i] ^ image[i ^ 2^k] over i with bit k clear.
  std::vector<ByteHistogram> line_xor;
};

// lines = log2 of the image length. after_line runs after each line's
// histogram (for progress).
ImageStats ComputeStats(std::span<const uint8_t> image, int lines,
                        const std::function<void()>& after_line);

// The histogram with its bins renamed: out[map(x)] = h[x], map a bit permutation.
ByteHistogram RenameBins(const ByteHistogram& h, const std::array<uint8_t, 256>& map);

// How many of the counted pairs differ in exactly b bits, b = 0..8; the same
// under every data map.
std::array<uint32_t, 9> BitDistanceCounts(const ByteHistogram& h);

}  // namespace pinswap
