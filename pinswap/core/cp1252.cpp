/*
 * Converts text between Windows-1252 and UTF-8 by way of code points. One table covers the bytes
 * whose code point can differ from their value: reading indexes it directly, while writing
 * searches it backwards through ByteOf. Cp1252Holds uses that same search, so its answer agrees
 * with what Utf8ToCp1252 can store.
 */
#include "pinswap/core/cp1252.h"

#include <cstdint>

namespace pinswap {

namespace {

// Code points of bytes 80h..9Fh; the others equal their byte value.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Picks the sequence length by the size of c. For example, 20ACh takes the three-byte branch and
// gives E2h 82h ACh.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The byte of c, or -1 when Windows-1252 has none.
int ByteOf(char32_t c) {
  // Code points 80h..9Fh are left to the table: 81h is found there and keeps its number, but 80h
  // is absent and yields -1, because byte 80h means 20ACh.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return 0x80 + i;
  return -1;
}

char ToCp1252(char32_t c) {
  const int b = ByteOf(c);
  return b < 0 ? '?' : static_cast<char>(b);
}

}  // namespace

bool Cp1252Holds(char32_t c) { return ByteOf(c) >= 0; }

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<uint8_t>(ch);
    AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char32_t{b});
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<uint8_t>(text[i]);
    int extra;
    char32_t c;
    if (b < 0x80) {
      extra = 0, c = b;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1, c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, c = b & 0x07;
    } else {
      // A stray continuation byte or an impossible lead byte costs one '?' each.
      out += '?';
      ++i;
      continue;
    }
    bool ok = true;
    size_t j = 1;
    for (; j <= static_cast<size_t>(extra); ++j) {
      // Past the end of the text a zero stands in, which fails the continuation test, so a
      // truncated sequence ends as malformed.
      const auto cont = i + j < text.size() ? static_cast<uint8_t>(text[i + j]) : uint8_t{0};
      if ((cont & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (cont & 0x3F);
    }
    if (!ok) {
      out += '?';
      // E2h 82h 41h gives "?A": j stops at 2, so the 41h is read again as a character of its own.
      i += j;  // skip the lead byte and the continuation bytes that were valid
      continue;
    }
    out += ToCp1252(c);
    i += 1 + extra;
  }
  return out;
}

}  // namespace pinswap
