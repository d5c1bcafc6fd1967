#include "zebconv/avc_heads.h"

#include <algorithm>

namespace zebconv {

namespace {

// The bytes of the first slice the parser reads (see avc_heads.h).
constexpr uint64_t kShortSliceHead = 60;
constexpr uint64_t kLongSliceHead = 1000;
// Read beyond them, in case a unit's escapes are looked at a little ahead.
constexpr uint64_t kMargin = 16;

constexpr int kSlice = 1;
constexpr int kIdrSlice = 5;

}  // namespace

uint64_t AvcHeadBytes(const PictureReader& read, uint64_t size, int lengthSize) {
  if (lengthSize < 1 || lengthSize > 4) return size;
  const auto width = static_cast<uint64_t>(lengthSize);
  uint64_t at = 0;
  uint8_t head[5];
  // Each unit: its length and its first byte (the unit's type and whether
  // other pictures refer to it).
  while (size - at > width) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(width + 1, size - at));
    if (read(at, head, n) != n || n < width + 1) return size;
    uint64_t length = 0;
    for (uint64_t i = 0; i < width; ++i) length = (length << 8) | head[i];
    if (length == 0 || length > size - at - width) return size;
    const uint8_t unit = head[width];
    const int type = unit & 0x1f;
    if (type == kSlice || type == kIdrSlice) {
      const bool shortHead = type == kIdrSlice || ((unit >> 5) & 3) == 0;
      const uint64_t part = std::min(length, shortHead ? kShortSliceHead : kLongSliceHead);
      return std::min(size, at + width + part + kMargin);
    }
    at += width + length;
  }
  return size;
}

}  // namespace zebconv
