/*
 * Builds the text of a hex dump page from an image and a start offset, and works out how far such
 * a page can scroll.
 */
#include "pinswap/core/hex_view.h"

namespace pinswap {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";
constexpr size_t kHexColumns = 60;

}  // namespace

std::string FormatHexView(std::span<const uint8_t> image, uint64_t start) {
  std::string text;
  const uint64_t n = image.size();
  for (int l = 0; l < kHexViewLines; ++l) {
    const uint64_t offset = start + 16 * static_cast<uint64_t>(l);
    if (offset >= n) break;
    if (l > 0) text += "\r\n";
    const size_t line_start = text.size();
    for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(offset >> shift) & 0xF];
    text += "    ";
    const uint64_t count = n - offset < 16 ? n - offset : 16;
    for (uint64_t b = 0; b < count; ++b) {
      const uint8_t v = image[offset + b];
      text += kDigits[v >> 4];
      text += kDigits[v & 0xF];
      text += ' ';
    }
    // A full line already has 8 + 4 + 16 * 3 = 60 characters and gets no padding; a line with one
    // byte has 15 and gets 45 spaces, keeping the text column aligned.
    text.append(kHexColumns - (text.size() - line_start), ' ');
    text += "   ";
    for (uint64_t b = 0; b < count; ++b) {
      const uint8_t v = image[offset + b];
      text += v >= 0x20 && v <= 0x7F ? static_cast<char>(v) : '.';
    }
  }
  return text;
}

// 1024 bytes give 64 - 8 = 56; images under 128 bytes give a negative result.
int64_t HexScrollMaximum(uint64_t n) { return static_cast<int64_t>(n / 16) - kHexViewLines; }

}  // namespace pinswap
