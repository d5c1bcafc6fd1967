// Finding the wiring from two images: a ROM image and the same ROM as the
// adapter's EPROM holds it. The answer is a MappingSettings record under which
// encoding the ROM gives the EPROM image byte for byte (and decoding the EPROM
// gives the ROM back); nothing else is ever returned.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pinswap/core/pass.h"
#include "pinswap/core/settings.h"

namespace pinswap {

enum class LearnFailure {
  None,
  SizesDiffer,     // the two images have different lengths
  SizeNotPower,    // not a power of two between 1 kB and 16 MB
  NoWiring,        // no one-to-one wiring and block order explains the images
  TooManyChoices,  // the search ran out of its work budget without an answer
};

const char* LearnMessage(LearnFailure f);  // "" for None

struct LearnResult {
  LearnFailure failure = LearnFailure::None;
  MappingSettings settings;
  // Bus lines that cannot be told apart: swapping any two lines of a group
  // leaves the ROM image as it is, so every order among them explains the
  // images equally well. Groups of two or more, each in ascending order.
  std::vector<std::vector<int>> data_groups;
  std::vector<std::vector<int>> address_groups;
  // Bus address lines whose level changes nothing in the ROM image (the bytes
  // on both sides of the line are equal), so nothing tells whether blocks
  // along them were exchanged.
  std::vector<int> idle_address_lines;

  // Every wiring that explains the images, counted: `fitting` of them
  // (exactly when fitting_exact; otherwise at least that many, and more
  // than kFittingCap when fitting_over_cap). `alternatives` lists the first
  // of them, the written one (`settings`) first.
  uint64_t fitting = 0;
  bool fitting_exact = false;
  bool fitting_over_cap = false;
  std::vector<MappingSettings> alternatives;
  // Bus lines wired to different EPROM lines by wirings that fit, and
  // whether their block orders differ: what the user has to check.
  std::vector<int> doubtful_data_lines;
  std::vector<int> doubtful_address_lines;
  bool doubtful_blocks = false;
};

// Counting stops above this many fitting wirings.
inline constexpr uint64_t kFittingCap = 100000;

struct LearnOptions {
  size_t listed = 8;  // alternatives kept (--all: 1000)
};

// The length checks alone (None when two images of these lengths may be
// related), so that files can be refused before they are read.
LearnFailure CheckLearnLengths(uint64_t rom_length, uint64_t eprom_length);

// The lengths of the files given to learn from, before either is read:
// those CheckLearnLengths accepts, and an EPROM dump of twice the chip's
// size as well (read to see whether its halves repeat). None, or the
// failure to report.
LearnFailure CheckLearnFileLengths(uint64_t rom_length, uint64_t eprom_length);

// Solves the wiring. The observer (may be null) gets progress about every
// few per cent and a chance to process events.
LearnResult LearnWiring(std::span<const uint8_t> rom, std::span<const uint8_t> eprom,
                        PassObserver* observer, const LearnOptions& options = {});

// True when encoding rom under s, exactly as a conversion run does it (block
// order, then the byte pass), gives eprom, and decoding eprom gives rom.
bool WiringExplains(const MappingSettings& s, std::span<const uint8_t> rom,
                    std::span<const uint8_t> eprom);

}  // namespace pinswap
