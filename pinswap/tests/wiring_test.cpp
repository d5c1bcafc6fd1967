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

TEST(CheckWiring, AcceptsAndRefuses) {
  auto swapped = [](int n, int a, int b) {
    MappingSettings s = Identity(n);
    std::swap(s.AddressLineMap[a], s.AddressLineMap[b]);
    return s;
  };
  MappingSettings data_shared = Identity(10);
  data_shared.DataLineMap[3] = 2;
  MappingSettings data_unset = Identity(10);
  data_unset.DataLineMap[7] = -1;
  MappingSettings address_shared = Identity(10);
  address_shared.AddressLineMap[9] = 0;
  MappingSettings address_beyond = Identity(10);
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
    const int n = 1 + static_cast<int>(random() % 17);
    MappingSettings s = Identity(n);
    std::shuffle(s.AddressLineMap.begin(), s.AddressLineMap.begin() + n, random);
    const uint64_t length = 1024 * (1 + random() % 40);
    uint64_t highest = 0;
    for (uint64_t i = 0; i < length; ++i)
      highest = std::max<uint64_t>(highest, MapAddress(s, static_cast<uint32_t>(i)));
    ASSERT_EQ(HighestMappedAddress(s, length), highest) << "n=" << n << " length=" << length;
  }
}

}  // namespace
}  // namespace pinswap
