/*
 * Checks how a wiring of data and address lines is judged against an image size, and what the user
 * is told when it is refused. Each wiring starts as the identity and has a few map entries
 * swapped, duplicated or unset, so one departure explains the expected result. Refusal texts are
 * built from the result of the wiring check. A second group covers images longer than the address
 * lines reach, where several offsets fold onto one. Most cases sit in tables whose label or line
 * count is printed on failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "pinswap/core/mapping.h"
#include "test_util.h"
#include "pinswap/core/messages.h"
#include "pinswap/core/wiring_check.h"

namespace pinswap {
namespace {

using test::Identity;

// The range cases depend on the addresses the image really uses, not on the line count. In 48 kB
// the highest address is BFFFh: crossing A14 and A15 sends 4000h-7FFFh to 8000h-BFFFh, still
// inside, while crossing A13 and A14 sends A000h to C000h, the first address past the end.
TEST(CheckWiring, AcceptsAndRefuses) {
  auto swapped = [](int n, int a, int b) {
    MappingSettings s = Identity(n);
    // A swap keeps the map one-to-one, so these wirings can be refused only for their range. With
    // 11 lines and A0 and A10 crossed, address 1 goes to 1024, just outside 1 kB.
    std::swap(s.AddressLineMap[a], s.AddressLineMap[b]);
    return s;
  };
  MappingSettings data_shared = Identity(10);
  // D2 is still on 2 from the identity, so D2 and D3 now share it.
  data_shared.DataLineMap[3] = 2;
  MappingSettings data_unset = Identity(10);
  // -1 leaves D7 unconnected; the check reports this with the same result as a shared line.
  data_unset.DataLineMap[7] = -1;
  MappingSettings address_shared = Identity(10);
  address_shared.AddressLineMap[9] = 0;
  MappingSettings address_beyond = Identity(10);
  // Ten lines are numbered 0 to 9, so 10 names no line. This is expected as AddressLinesShared,
  // not as AddressOutside, which is about where the image's bytes land.
  address_beyond.AddressLineMap[0] = 10;

  struct Case {
    const char* what;
    MappingSettings s;
    uint64_t length;
    WiringResult expected;
  } cases[] = {
      {"identity, exact size", Identity(10), 1024, WiringResult::Ok},
      {"A0 and A1 crossed on 1 kB", swapped(10, 0, 1), 1024, WiringResult::Ok},
      {"fewer lines than the image needs", swapped(4, 0, 3), 2048, WiringResult::Ok},
      {"more lines than needed, unmoved", Identity(16), 1024, WiringResult::Ok},
      {"more lines than needed, lower lines moved among themselves", swapped(16, 2, 7), 1024,
       WiringResult::Ok},
      {"more lines than needed, upper line moved down", swapped(11, 0, 10), 1024,
       WiringResult::AddressOutside},
      {"more lines than needed, lower line moved up", swapped(16, 9, 15), 1024,
       WiringResult::AddressOutside},
      {"48 kB image, A14 and A15 crossed (both never set together)", swapped(16, 14, 15),
       48 * 1024, WiringResult::Ok},
      {"48 kB image, A12 and A13 crossed", swapped(16, 12, 13), 48 * 1024, WiringResult::Ok},
      {"48 kB image, A13 and A14 crossed", swapped(16, 13, 14), 48 * 1024,
       WiringResult::AddressOutside},
      {"two data lines on one EPROM line", data_shared, 1024, WiringResult::DataLinesShared},
      {"a data line without EPROM line", data_unset, 1024, WiringResult::DataLinesShared},
      {"two address lines on one EPROM line", address_shared, 1024,
       WiringResult::AddressLinesShared},
      {"an EPROM line beyond the line count", address_beyond, 1024,
       WiringResult::AddressLinesShared},
      {"empty image, lines moved", swapped(16, 0, 15), 0, WiringResult::Ok},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckWiring(c.s, c.length), c.expected) << c.what;

  EXPECT_STREQ(WiringMessage(WiringResult::DataLinesShared), kMsgDataLinesShared);
  EXPECT_STREQ(WiringMessage(WiringResult::AddressLinesShared), kMsgAddressLinesShared);
  EXPECT_STREQ(WiringMessage(WiringResult::AddressOutside), kMsgAddressOutside);
  EXPECT_STREQ(WiringMessage(WiringResult::Ok), "");
}

// The shortcut for the highest mapped address against trying every address.
TEST(CheckWiring, HighestMappedAddressMatchesEveryAddress) {
  std::mt19937 random(5);
  for (int trial = 0; trial < 120; ++trial) {
    // 1 to 17 lines reach 2 bytes to 128 kB, against images of 1 to 40 kB, so the trials can fall
    // on both sides of the image size.
    const int n = 1 + static_cast<int>(random() % 17);
    MappingSettings s = Identity(n);
    // Only the first n entries are shuffled, which keeps them a permutation of 0 to n-1.
    std::shuffle(s.AddressLineMap.begin(), s.AddressLineMap.begin() + n, random);
    const uint64_t length = 1024 * (1 + random() % 40);
    uint64_t highest = 0;
    for (uint64_t i = 0; i < length; ++i)
      highest = std::max<uint64_t>(highest, MapAddress(s, static_cast<uint32_t>(i)));
    ASSERT_EQ(HighestMappedAddress(s, length), highest) << "n=" << n << " length=" << length;
  }
}

TEST(CheckWiring, RefusalsNameTheSharedLines) {
  MappingSettings data_pair = Identity(10);
  data_pair.DataLineMap[1] = 0;
  MappingSettings data_three = Identity(10);
  data_three.DataLineMap = {5, 1, 5, 3, 4, 5, 1, 7};  // D0, D2, D5 on D5; D1, D6 on D1
  MappingSettings data_unset = Identity(10);
  data_unset.DataLineMap[7] = -1;
  MappingSettings address_pair = Identity(16);
  // A15 is never set within the 1 kB used below, yet sharing its line with A3 is still refused.
  address_pair.AddressLineMap[15] = 3;
  MappingSettings address_beyond = Identity(10);
  address_beyond.AddressLineMap[0] = 10;

  // A refusal is the general message followed by one line of detail for each group or unconnected
  // line.
  const std::string data = kMsgDataLinesShared, address = kMsgAddressLinesShared;
  struct Case {
    const char* what;
    MappingSettings s;
    std::string message;
  } cases[] = {
      {"two data lines", data_pair, data + "\nD0 e D1 estão ligadas a D0."},
      {"two groups of data lines", data_three,
       data + "\nD1 e D6 estão ligadas a D1.\nD0, D2 e D5 estão ligadas a D5."},
      {"a data line without EPROM line", data_unset,
       data + "\nD7 não está ligada a nenhuma via da EPROM."},
      {"two address lines", address_pair, address + "\nA3 e A15 estão ligadas a A3."},
      {"an address line beyond the count", address_beyond,
       address + "\nA0 não está ligada a nenhuma via da EPROM."},
  };
  for (const Case& c : cases) {
    const WiringResult r = CheckWiring(c.s, 1024);
    EXPECT_EQ(WiringRefusal(c.s, r), c.message) << c.what;
  }
  // The result is passed in directly here. For AddressOutside no lines are named, so the text is
  // the general message alone.
  MappingSettings outside = Identity(11);
  std::swap(outside.AddressLineMap[0], outside.AddressLineMap[10]);
  EXPECT_EQ(WiringRefusal(outside, WiringResult::AddressOutside), kMsgAddressOutside);
}

// Offsets that differ only in bits at and above the line count land on one
// EPROM offset: harmless when they hold the same byte, a loss otherwise.
TEST(EncodeLosesBytes, OnlyWhenFoldedOffsetsDiffer) {
  // Repeats the first `reach` bytes up to n. With reach equal to 2 to the power of the line count,
  // offsets that fold together hold the same byte.
  auto mirrored = [](size_t reach, size_t n) {
    std::vector<uint8_t> image(n);
    const auto part = test::PatternImage(reach);
    for (size_t i = 0; i < n; ++i) image[i] = part[i % reach];
    return image;
  };
  // Takes the image by value and flips one bit, so the byte surely differs from its copies. With 8
  // lines, offset 600 folds onto 600 - 2 * 256 = 88, which still holds the old value.
  auto changed = [](std::vector<uint8_t> image, size_t at) {
    image[at] ^= 0x01;
    return image;
  };
  // 16384 kB is exactly what 24 lines reach; one more kB folds back onto offset 0 onwards.
  const size_t k16 = 16u << 20;
  struct Case {
    const char* what;
    int lines;
    std::vector<uint8_t> image;
    bool loses;
  } cases[] = {
      {"1 line, one byte repeated", 1, std::vector<uint8_t>(1024, 0xE5), false},
      {"1 line, two bytes alternating", 1, mirrored(2, 1024), false},
      {"1 line, last byte differs", 1, changed(mirrored(2, 1024), 1023), true},
      {"8 lines, 256 bytes four times", 8, mirrored(256, 1024), false},
      {"8 lines, third copy differs", 8, changed(mirrored(256, 1024), 600), true},
      {"10 lines, exact size", 10, test::PatternImage(1024), false},
      {"15 lines, 64 kB of two equal halves", 15, mirrored(32768, 65536), false},
      {"15 lines, 64 kB with halves differing", 15, test::PatternImage(65536), true},
      {"15 lines, 48 kB, the half part differs", 15, changed(mirrored(32768, 49152), 40000), true},
      {"15 lines, 48 kB, the half part mirrors", 15, mirrored(32768, 49152), false},
      {"15 lines, 1024 kB mirrored", 15, mirrored(32768, 1 << 20), false},
      {"15 lines, 1024 kB, one byte near the end differs", 15,
       changed(mirrored(32768, 1 << 20), (1 << 20) - 2), true},
      {"16 lines on 32 kB", 16, test::PatternImage(32768), false},
      {"24 lines, 16384 kB", 24, std::vector<uint8_t>(k16, 0), false},
      {"24 lines, 16385 kB, last kB mirrors", 24, std::vector<uint8_t>(k16 + 1024, 0), false},
      {"24 lines, 16385 kB, last kB differs", 24, changed(std::vector<uint8_t>(k16 + 1024, 0), k16 + 5),
       true},
      {"empty image", 1, {}, false},
  };
  // Cases are taken by reference because some hold images of 16 MB.
  for (const Case& c : cases) EXPECT_EQ(EncodeLosesBytes(Identity(c.lines), c.image), c.loses) << c.what;
}

// The bits advised are the fewest that cover the length: 48 kB lies between 2^15 and 2^16 bytes,
// so 16. A reach below 1 kB is given in bytes, one line takes the singular, and the 24-line case
// expects no advice.
TEST(EncodeLosesBytes, MessageGivesSizeReachAndLinesNeeded) {
  struct Case {
    int lines;
    uint64_t length;
    std::string message;
  } cases[] = {
      {15, 1024 * 1024,
       "A imagem tem 1024 kB, mas 15 vias de endereço alcançam só 32 kB.\n"
       "Escolha ao menos 20 bits em Endereço."},
      {15, 48 * 1024,
       "A imagem tem 48 kB, mas 15 vias de endereço alcançam só 32 kB.\n"
       "Escolha ao menos 16 bits em Endereço."},
      {8, 1024,
       "A imagem tem 1 kB, mas 8 vias de endereço alcançam só 256 bytes.\n"
       "Escolha ao menos 10 bits em Endereço."},
      {1, 2048,
       "A imagem tem 2 kB, mas 1 via de endereço alcança só 2 bytes.\n"
       "Escolha ao menos 11 bits em Endereço."},
      {24, (16u << 20) + 1024,
       "A imagem tem 16385 kB, mas 24 vias de endereço alcançam só 16384 kB."},
  };
  for (const Case& c : cases) EXPECT_EQ(LostBytesMessage(c.lines, c.length), c.message) << c.lines;
}

}  // namespace
}  // namespace pinswap
