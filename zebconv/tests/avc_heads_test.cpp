// The part of an H.264 picture that the header parser reads: the units
// before the first slice, and 60 or 1000 bytes of that slice.
#include "zebconv/avc_heads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace zebconv {
namespace {

// A picture of units, each with its length (`width` bytes) before it: its
// first byte as given, the rest filled up to `size` bytes.
struct Unit {
  uint8_t first;
  size_t size;
};
std::vector<uint8_t> Picture(const std::vector<Unit>& units, int width) {
  std::vector<uint8_t> out;
  for (const Unit& u : units) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(u.size >> (8 * i)));
    out.push_back(u.first);
    out.insert(out.end(), u.size - 1, 0xaa);
  }
  return out;
}

uint64_t Head(const std::vector<uint8_t>& bytes, int width, size_t shortBy = 0) {
  const PictureReader read = [&](uint64_t offset, uint8_t* buf, size_t n) -> size_t {
    const size_t end = bytes.size() - shortBy;
    if (offset >= end) return 0;
    const size_t k = std::min(n, end - static_cast<size_t>(offset));
    std::memcpy(buf, bytes.data() + offset, k);
    return k;
  };
  return AvcHeadBytes(read, bytes.size(), width);
}

constexpr uint8_t kAud = 0x09, kSei = 0x06, kIdr = 0x65, kRefSlice = 0x41, kPlainSlice = 0x01;

TEST(AvcHeadsTest, UnitsBeforeTheFirstSliceWholeThenItsHead) {
  struct Case {
    std::vector<Unit> units;
    int width;
    uint64_t head;  // without the margin of 16 bytes
  } cases[] = {
      // An IDR slice: 60 bytes of it.
      {{{kAud, 2}, {kSei, 700}, {kIdr, 5000}}, 4, 6 + 704 + 4 + 60},
      // A slice others refer to: 1000 bytes (up to its reference marking).
      {{{kAud, 2}, {kRefSlice, 5000}, {kRefSlice, 3000}}, 4, 6 + 4 + 1000},
      // A slice nobody refers to: 60 bytes.
      {{{kPlainSlice, 5000}}, 4, 4 + 60},
      // Two-byte lengths; a slice shorter than its head is read whole.
      {{{kSei, 30}, {kRefSlice, 500}, {kIdr, 400}}, 2, 32 + 2 + 500},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = Picture(c.units, c.width);
    EXPECT_EQ(Head(bytes, c.width), std::min<uint64_t>(bytes.size(), c.head + 16));
  }
}

TEST(AvcHeadsTest, PicturesLaidOutOtherwiseAreReadWhole) {
  const std::vector<uint8_t> noSlice = Picture({{kAud, 2}, {kSei, 3000}}, 4);
  EXPECT_EQ(Head(noSlice, 4), noSlice.size());
  // A length past the end, a length of zero.
  std::vector<uint8_t> bad = Picture({{kSei, 10}, {kIdr, 3000}}, 4);
  bad[4 + 10 + 1] = 0x7f;
  EXPECT_EQ(Head(bad, 4), bad.size());
  std::vector<uint8_t> zero = Picture({{kSei, 10}, {kIdr, 3000}}, 4);
  std::memset(zero.data() + 14, 0, 4);
  EXPECT_EQ(Head(zero, 4), zero.size());
  // A width out of range, and a read that comes back short.
  const std::vector<uint8_t> good = Picture({{kIdr, 3000}}, 4);
  EXPECT_EQ(Head(good, 0), good.size());
  EXPECT_EQ(Head(good, 5), good.size());
  EXPECT_EQ(Head(good, 4, good.size() - 2), good.size());
}

}  // namespace
}  // namespace zebconv
