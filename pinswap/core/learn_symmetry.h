// Which lines of a ROM image cannot be told apart: swapping them, or
// flipping one, leaves the image as it is, so any wiring found for them is
// one of several that explain the images equally well.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pinswap/core/learn_stats.h"

namespace pinswap {

// Groups of data lines with the same bit in every byte.
std::vector<std::vector<int>> SwappableDataLines(const ImageStats& stats);

// Groups of address lines any two of which can be swapped without changing
// the image (image[i] = image[i with bits a and b exchanged] for every i).
std::vector<std::vector<int>> SwappableAddressLines(std::span<const uint8_t> image,
                                                    const ImageStats& stats, int lines);

// Address lines k with image[i] = image[i xor 2^k] for every i.
std::vector<int> IdleAddressLines(const ImageStats& stats, uint64_t length, int lines);

}  // namespace pinswap
