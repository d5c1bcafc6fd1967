// Checks a wiring before a byte pass. A wiring that puts two bus lines on one
// EPROM line, or that maps some address of the image outside the image, would
// make the pass write outside the image or produce bytes that mean nothing;
// such wirings are refused instead.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pinswap/core/settings.h"

namespace pinswap {

enum class WiringResult { Ok, DataLinesShared, AddressLinesShared, AddressOutside };

const char* WiringMessage(WiringResult r);  // "" for Ok

// The largest MapAddress(i) for 0 <= i < length (0 for an empty image).
uint64_t HighestMappedAddress(const MappingSettings& s, uint64_t length);

WiringResult CheckWiring(const MappingSettings& s, uint64_t image_length);

// The message of a refusal: the general sentence, and for shared lines one
// more line per EPROM line that takes more than one bus line, naming them
// ("D0 e D1 estão ligadas a D0."), so the user knows which lists to change.
std::string WiringRefusal(const MappingSettings& s, WiringResult r);

// Encoding sends image offset i to MapAddress(i), which ignores the address
// bits at and above AddressLines. With a one-to-one wiring (CheckWiring said
// Ok) offsets that agree below that bit land on one EPROM offset, and the last
// of them wins. That loses nothing when they hold the same byte (an image whose
// upper parts mirror its lower part, or a dump read from a larger chip);
// otherwise the encoded image would silently lose bytes. True in that case.
bool EncodeLosesBytes(const MappingSettings& s, std::span<const uint8_t> image);

// Why such an encoding is refused, and what to choose instead:
// "A imagem tem 1024 kB, mas 15 vias de endereço alcançam só 32 kB." and
// "Escolha ao menos 20 bits em Endereço." on a second line.
std::string LostBytesMessage(int address_lines, uint64_t image_length);

}  // namespace pinswap
