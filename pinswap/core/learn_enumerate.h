// Every wiring that explains a ROM image and its EPROM image, counted.
//
// With E the EPROM image, R the ROM image, D the data-line map, P the
// address-line map and m the bus address bits a block reordering flips, a
// wiring explains the images when E[P(j xor m)] = D(R[j]) for every j. The
// search takes every data map the byte counts allow, gathered into classes
// that act alike on the values R holds (the others only differ in lines no
// byte tells apart); for each class and each block choice it narrows each
// bus line to the EPROM lines whose counts agree (per value, the bytes whose
// address has the line set, and the pairs along the line), then places the
// lines one by one, checking every byte of R that is not the most common
// value as soon as all the lines of its address are placed. Checking only
// those bytes is enough: the byte counts agree, so the most common value
// fills exactly the positions that are left. Sparse images (a little code
// in a chip of FFh) therefore cost what their code costs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "pinswap/core/learn_search.h"
#include "pinswap/core/learn_stats.h"

namespace pinswap {

struct EnumerationLimits {
  size_t keep = 8;               // wirings kept for listing
  uint64_t count_cap = 100000;   // counting stops above this many
  int64_t budget = 0;            // comparisons; 0: a budget from the image size
};

struct Enumeration {
  // The first `keep` wirings found, distinct, in the order found (the
  // identity and the simplest block choices first).
  std::vector<SearchAnswer> answers;
  // The simplest wiring found: the fewest lines moved, then the simplest
  // block choice (BlockChoices order). Valid when count > 0.
  SearchAnswer best;
  uint64_t count = 0;      // wirings counted (at most count_cap + the last class)
  bool complete = false;   // every wiring was counted: count is exact
  bool over_cap = false;   // stopped because more than count_cap fit
  // Over every wiring counted: the EPROM lines each bus line was wired to,
  // and the block choices (bits of their BlockChoices index) used.
  std::array<uint32_t, 8> data_seen{};
  std::array<uint32_t, 24> address_seen{};
  uint64_t blocks_seen = 0;
};

Enumeration EnumerateWirings(std::span<const uint8_t> rom, std::span<const uint8_t> eprom,
                             const ImageStats& rom_stats, const ImageStats& eprom_stats,
                             int lines, const EnumerationLimits& limits,
                             const std::function<void()>& tick);

// True when the wiring explains the images (checked on every byte that is
// not the ROM's most common value, and on the byte counts). Much cheaper
// than the conversion passes for sparse images.
bool AnswerExplains(const SearchAnswer& a, std::span<const uint8_t> rom,
                    std::span<const uint8_t> eprom, const ImageStats& rom_stats,
                    const ImageStats& eprom_stats, int lines);

// count[v][k]: the bytes holding v whose address has bit k set.
using LineCounts = std::vector<std::array<uint32_t, 24>>;
LineCounts CountByLine(std::span<const uint8_t> image, int lines);

// How many lines the answer wires away from their own number.
int MovedLines(const SearchAnswer& a, int lines);

}  // namespace pinswap
