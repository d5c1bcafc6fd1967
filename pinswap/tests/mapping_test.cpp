/*
 * Pins down how address and data bits move between lines: bit k of the input adds 2 to the power
 * map[k] to the output. Since the parts are added, not ORed, two lines on one target still give a
 * defined result. The single-value functions are checked on worked values and then serve as the
 * reference for LineMapper.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "pinswap/core/mapping.h"
#include "test_util.h"

namespace pinswap {
namespace {

using test::Identity;

TEST(MapAddress, MovesEachBitToItsLine) {
  MappingSettings crossed = Identity(10);
  std::swap(crossed.AddressLineMap[0], crossed.AddressLineMap[1]);
  MappingSettings reversed = Identity(4);
  for (int k = 0; k < 4; ++k) reversed.AddressLineMap[k] = 3 - k;
  MappingSettings shared = Identity(2);
  // Input 3 gives 1 + 1 = 2 here, where an OR would give 1.
  shared.AddressLineMap = {0, 0};

  struct Case {
    const char* what;
    // Braced initialization keeps the temporaries from Identity(24) and Identity(0) alive as long
    // as cases; with a constructor this reference would dangle.
    const MappingSettings& s;
    uint32_t in, out;
  } cases[] = {
      {"identity keeps the address", Identity(24), 0xABCDEF, 0xABCDEF},
      {"A0 and A1 crossed: 1 -> 2", crossed, 1, 2},
      {"A0 and A1 crossed: 2 -> 1", crossed, 2, 1},
      {"A0 and A1 crossed: 3 -> 3", crossed, 3, 3},
      {"A0 and A1 crossed: upper bits stay", crossed, 0x3FD, 0x3FE},
      {"bits at and above the line count are ignored", crossed, 0xFFFC00 | 1, 2},
      {"reversed lines", reversed, 0x1, 0x8},
      {"reversed lines, several bits", reversed, 0x3, 0xC},
      {"two lines on one target add up", shared, 3, 2},
      {"no lines at all", Identity(0), 0x1234, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MapAddress(c.s, c.in), c.out) << c.what;
}

TEST(MapData, CrossedAndReversedLines) {
  MappingSettings crossed = Identity(1);
  crossed.DataLineMap = {1, 0, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(MapDataToEprom(crossed, 0x01), 0x02u);
  EXPECT_EQ(MapDataToRom(crossed, 0x02), 0x01);
  EXPECT_EQ(MapDataToEprom(crossed, 0xFC), 0xFCu);

  MappingSettings reversed = Identity(1);
  reversed.DataLineMap = {7, 6, 5, 4, 3, 2, 1, 0};
  EXPECT_EQ(MapDataToEprom(reversed, 0x01), 0x80u);
  EXPECT_EQ(MapDataToEprom(reversed, 0x0F), 0xF0u);
  EXPECT_EQ(MapDataToRom(reversed, 0x80), 0x01);

  MappingSettings shared = Identity(1);
  shared.DataLineMap = {7, 7, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(MapDataToEprom(shared, 0x03), 0x100u) << "the sum carries past bit 7";
}

TEST(MapData, OneToOneMapsAreInverse) {
  std::mt19937 random(7);
  MappingSettings s = Identity(1);
  for (int trial = 0; trial < 20; ++trial) {
    std::shuffle(s.DataLineMap.begin(), s.DataLineMap.end(), random);
    for (int b = 0; b < 256; ++b) {
      const uint32_t e = MapDataToEprom(s, static_cast<uint8_t>(b));
      // Must come before the cast below, which would cut off a carry and hide it.
      ASSERT_LT(e, 256u);
      ASSERT_EQ(MapDataToRom(s, static_cast<uint8_t>(e)), b);
    }
  }
}

// The table look-up of the byte pass must agree with the line-by-line definition.
TEST(LineMapper, AgreesWithTheDefinitions) {
  std::mt19937 random(11);
  for (int n : {1, 8, 9, 10, 15, 16, 17, 23, 24}) {
    MappingSettings s = Identity(n);
    // Only the first n entries are shuffled, so they stay a permutation of 0 to n - 1.
    std::shuffle(s.AddressLineMap.begin(), s.AddressLineMap.begin() + n, random);
    std::shuffle(s.DataLineMap.begin(), s.DataLineMap.end(), random);
    const LineMapper m(s);
    for (int trial = 0; trial < 2000; ++trial) {
      // Full 32-bit values also test that bits from n up are ignored.
      const uint32_t i = random();
      ASSERT_EQ(m.Address(i), MapAddress(s, i)) << "n=" << n << " i=" << i;
    }
    for (int b = 0; b < 256; ++b) {
      ASSERT_EQ(m.ToEprom(static_cast<uint8_t>(b)), MapDataToEprom(s, static_cast<uint8_t>(b)));
      ASSERT_EQ(m.ToRom(static_cast<uint8_t>(b)), MapDataToRom(s, static_cast<uint8_t>(b)));
    }
  }
}

// The size texts take list positions: p means p + 1 address bits or 2^p kB. BlockSizeIndexOf goes
// back and gives -1 for a size that is not listed.
TEST(Settings, ListTexts) {
  EXPECT_EQ(AddressSizeText(0), "1 bit");
  EXPECT_EQ(AddressSizeText(1), "2 bits");
  EXPECT_EQ(AddressSizeText(23), "24 bits");
  EXPECT_EQ(BlockSizeText(0), "1 kB");
  EXPECT_EQ(BlockSizeText(3), "8 kB");
  EXPECT_EQ(BlockSizeText(14), "16384 kB");
  EXPECT_STREQ(BlockOrderText(0), "0,1,2,3...n");
  EXPECT_STREQ(BlockOrderText(1), "n...3,2,1,0");
  EXPECT_STREQ(BlockOrderText(2), "1,0,3,2...n");
  EXPECT_EQ(DataLineText(3), "D3");
  EXPECT_EQ(AddressLineText(12), "A12");
  EXPECT_EQ(BlockSizeIndexOf(8), 3);
  EXPECT_EQ(BlockSizeIndexOf(3), -1);
}

}  // namespace
}  // namespace pinswap
