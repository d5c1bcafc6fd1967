#include "pinswap/core/learn_symmetry.h"

#include <algorithm>

namespace pinswap {

namespace {

// Both relations are equivalences (two swaps that leave the image alone
// combine into a third), so joining each line to the first line it pairs
// with gives the groups.
template <class Same>
std::vector<std::vector<int>> Groups(int count, Same same) {
  std::vector<std::vector<int>> groups;
  std::vector<bool> taken(static_cast<size_t>(count), false);
  for (int a = 0; a < count; ++a) {
    if (taken[static_cast<size_t>(a)]) continue;
    std::vector<int> group{a};
    for (int b = a + 1; b < count; ++b) {
      if (!taken[static_cast<size_t>(b)] && same(a, b)) {
        group.push_back(b);
        taken[static_cast<size_t>(b)] = true;
      }
    }
    if (group.size() > 1) groups.push_back(std::move(group));
  }
  return groups;
}

// image[i] = image[i ^ 2^a ^ 2^b] for every i with bit a set and bit b clear.
bool SwapKeepsImage(std::span<const uint8_t> image, int a, int b) {
  const size_t flip = (size_t{1} << a) | (size_t{1} << b);
  const size_t lo = size_t{1} << std::min(a, b), hi = size_t{1} << std::max(a, b);
  const size_t quarter = image.size() / 4;
  for (size_t q = 0; q < quarter; ++q) {
    // Insert zero bits at the lower and then the higher position, then set bit a.
    size_t i = ((q & ~(lo - 1)) << 1) | (q & (lo - 1));
    i = ((i & ~(hi - 1)) << 1) | (i & (hi - 1));
    i |= size_t{1} << a;
    if (image[i] != image[i ^ flip]) return false;
  }
  return true;
}

}  // namespace

std::vector<std::vector<int>> SwappableDataLines(const ImageStats& stats) {
  return Groups(8, [&](int d, int e) {
    return stats.both[d][e] == stats.both[d][d] && stats.both[d][e] == stats.both[e][e];
  });
}

std::vector<std::vector<int>> SwappableAddressLines(std::span<const uint8_t> image,
                                                    const ImageStats& stats, int lines) {
  return Groups(lines, [&](int a, int b) {
    // A swap that keeps the image carries the pairs along line a onto line b.
    return stats.line_xor[a] == stats.line_xor[b] && SwapKeepsImage(image, a, b);
  });
}

std::vector<int> IdleAddressLines(const ImageStats& stats, uint64_t length, int lines) {
  std::vector<int> idle;
  for (int k = 0; k < lines; ++k)
    if (stats.line_xor[k][0] == length / 2) idle.push_back(k);
  return idle;
}

}  // namespace pinswap
