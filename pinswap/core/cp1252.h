// Windows-1252 <-> UTF-8, for configuration files that move between systems.
#pragma once

#include <string>
#include <string_view>

namespace pinswap {

// Every byte has a meaning; the five bytes Windows-1252 leaves unassigned
// (81h, 8Dh, 8Fh, 90h, 9Dh) come out as the control characters of the same number.
std::string Cp1252ToUtf8(std::string_view bytes);
// True when c has a Windows-1252 byte, so that it survives a save and a read
// (the five unassigned bytes count as the control characters of the same number).
bool Cp1252Holds(char32_t c);
// Characters without a Windows-1252 byte (and malformed UTF-8) become '?'.
std::string Utf8ToCp1252(std::string_view text);

}  // namespace pinswap
