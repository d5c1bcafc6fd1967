// Learning the wiring from a few known bytes of the ROM instead of the whole
// image: a cartridge's header, a string, a table whose place is known. Every
// wiring under which the EPROM image holds those bytes where the known
// offsets land is counted (exactly up to kFittingCap); lines that no known
// offset sets can go anywhere, so few known bytes leave many wirings.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pinswap/core/learn.h"

namespace pinswap {

struct KnownByte {
  uint32_t offset = 0;
  uint8_t value = 0;
};

// Parses "offset:hex bytes" items separated by ";" or line breaks, e.g.
// "0:41,42;16:4D,53,58": offsets in decimal, or hexadecimal with "0x" or a
// final "h" ("4000h"); bytes in hexadecimal separated by ",". False (with
// the offending item in `bad`) on a malformed item.
bool ParseKnownBytes(const std::string& text, std::vector<KnownByte>& out, std::string& bad);

// The message for known bytes ParseKnownBytes refused at `bad`.
std::string KnownBytesParseMessage(const std::string& bad);

// Why the known bytes cannot be looked for in an EPROM image of eprom_size
// bytes, or "" when they can: the first entry, in the order given, whose
// offset lies past the image's end, or that gives an offset already given
// with another byte (by the same item or by an overlapping one). The same
// byte given twice is fine. Offsets in decimal, bytes as "41h".
std::string KnownBytesProblem(std::span<const KnownByte> known, uint64_t eprom_size);

// The wirings under which eprom holds the known bytes (a ROM of eprom's
// size, blocks reordered as the block orders allow). The result is filled
// as LearnWiring fills it, without the exchangeable groups and idle lines
// (which need the whole ROM). Failures: SizeNotPower, NoWiring (none fits,
// or an offset lies outside the image), TooManyChoices.
LearnResult LearnFromKnownBytes(std::span<const KnownByte> known, std::span<const uint8_t> eprom,
                                const LearnOptions& options = {});

}  // namespace pinswap
