/*
 * Checks the text of a hex dump: each line holds an offset, up to sixteen byte pairs and their
 * characters, and at most eight lines are shown from a given byte offset. Split cuts the text into
 * lines so that columns can be compared. Scroll positions count lines, so the tests multiply them
 * by 16 before calling FormatHexView.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "pinswap/core/hex_view.h"

namespace pinswap {
namespace {

// The line end acts as a separator: the piece after the last one is kept, so a trailing line end
// would add an empty entry and upset the line counts below.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (;;) {
    const size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) return lines;
    at = end + 2;
  }
}

TEST(HexView, ExampleLine) {
  std::vector<uint8_t> image(1024, 0);
  std::iota(image.begin(), image.begin() + 16, uint8_t{0x41});
  const auto lines = Split(FormatHexView(image, 0));
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "00000000    41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50    ABCDEFGHIJKLMNOP");
  EXPECT_EQ(lines[1], "00000010    00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00    ................");
  // The offset and 4 blanks make 12, sixteen pairs with a blank each reach 60, 3 more blanks 63,
  // and the characters 79.
  for (const auto& l : lines) EXPECT_EQ(l.size(), 79u);
  EXPECT_NE(FormatHexView(image, 0).substr(FormatHexView(image, 0).size() - 2), "\r\n")
      << "the last line has no line end";
}

TEST(HexView, Characters) {
  struct Case {
    uint8_t byte;
    char shown;
  } cases[] = {{0x00, '.'}, {0x1F, '.'}, {0x20, ' '}, {0x41, 'A'}, {0x7E, '~'},
               {0x7F, '\x7F'}, {0x80, '.'}, {0xA0, '.'}, {0xE7, '.'}, {0xFF, '.'}};
  for (const Case& c : cases) {
    std::vector<uint8_t> image(16, c.byte);
    const std::string text = FormatHexView(image, 0);
    ASSERT_EQ(text.size(), 79u);
    EXPECT_EQ(text.substr(63), std::string(16, c.shown)) << int(c.byte);
    const char hex[] = "0123456789ABCDEF";
    const std::string pair = {hex[c.byte >> 4], hex[c.byte & 15], ' '};
    EXPECT_EQ(text.substr(12, 3), pair);
  }
  std::vector<uint8_t> every(256);
  std::iota(every.begin(), every.end(), uint8_t{0});
  std::string shown;
  for (const auto& l : Split(FormatHexView(every, 0x80))) shown += l.substr(63);
  EXPECT_EQ(shown, std::string(128, '.'));
}

TEST(HexView, ShortLastLine) {
  std::vector<uint8_t> image(20, 0x31);
  const auto lines = Split(FormatHexView(image, 0));
  ASSERT_EQ(lines.size(), 2u);
  // Four pairs end at column 24, so 36 blanks keep the characters at column 63.
  EXPECT_EQ(lines[1], "00000010    31 31 31 31 " + std::string(60 - 24, ' ') + "   1111");
}

TEST(HexView, ScrollPositions) {
  std::vector<uint8_t> kb(1024);
  for (size_t i = 0; i < kb.size(); ++i) kb[i] = static_cast<uint8_t>(i >> 4);
  // 1024 bytes are 64 lines; less the 8 on show, 56 is the highest top line.
  EXPECT_EQ(HexScrollMaximum(1024), 56);
  const auto last = Split(FormatHexView(kb, 16 * 56));
  ASSERT_EQ(last.size(), 8u) << "the last position shows eight full lines";
  EXPECT_EQ(last.front().substr(0, 15), "00000380    38 ");
  EXPECT_EQ(last.back().substr(0, 15), "000003F0    3F ");

  EXPECT_EQ(HexScrollMaximum(64 * 1024), 4088);
  EXPECT_EQ(HexScrollMaximum(16 * 1024 * 1024), 1048568);
  std::vector<uint8_t> big(16 * 1024 * 1024, 0xAA);
  const auto end = Split(FormatHexView(big, 16 * 1048568));
  ASSERT_EQ(end.size(), 8u);
  EXPECT_EQ(end.front().substr(0, 8), "00FFFF80");
  EXPECT_EQ(end.back().substr(0, 8), "00FFFFF0");
  EXPECT_EQ(FormatHexView(big, 0xFFFFF0).substr(0, 8), "00FFFFF0");
  EXPECT_EQ(Split(FormatHexView(big, 0xFFFFF0)).size(), 1u) << "stops after the last byte";
}

TEST(HexView, EmptyImage) { EXPECT_EQ(FormatHexView({}, 0), ""); }

}  // namespace
}  // namespace pinswap
