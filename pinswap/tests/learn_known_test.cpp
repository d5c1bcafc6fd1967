/*
 * Checks that a wiring can be worked out from a few known ROM bytes instead of a whole ROM image.
 * One test pins down the text form of the known bytes; the other parses such a text and hands the
 * result, with an EPROM image, to the learner. That image is made by encoding a ROM under a chosen
 * wiring, so an answer can be judged by decoding with it and by comparing its lines with the
 * chosen ones.
 */
#include "pinswap/core/learn_known.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pinswap/core/learn_report.h"
#include "pinswap/core/mapping.h"
#include "pinswap/core/pass.h"
#include "test_util.h"

namespace pinswap {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(KnownBytes, Parses) {
  std::vector<KnownByte> known;
  std::string bad;
  // A bare offset is decimal while the bytes are hex, and the bytes of one piece fill consecutive
  // offsets: 16:4D,53,58 gives offsets 16, 17 and 18.
  ASSERT_TRUE(ParseKnownBytes("0:41,42;16:4D,53,58", known, bad));
  ASSERT_EQ(known.size(), 5u);
  EXPECT_EQ(known[0].offset, 0u);
  EXPECT_EQ(known[1].value, 0x42);
  EXPECT_EQ(known[2].offset, 16u);
  EXPECT_EQ(known[4].offset, 18u);
  EXPECT_EQ(known[4].value, 0x58);
  // A newline ends a piece as a semicolon does. Three entries after the earlier five show that the
  // list is replaced, not appended to.
  ASSERT_TRUE(ParseKnownBytes(" 0x4000 : ff \r\n4010h:0a, 0B\n\n", known, bad));
  ASSERT_EQ(known.size(), 3u);
  EXPECT_EQ(known[0].offset, 0x4000u);
  EXPECT_EQ(known[2].offset, 0x4011u);
  EXPECT_EQ(known[2].value, 0x0B);
  for (const char* wrong : {"", "41,42", "0:", "0:100", "x:41", "0:4G", "1O:41", "0:41;;5"}) {
    const bool ok = ParseKnownBytes(wrong, known, bad);
    // The empty piece between the semicolons is skipped, so the text reported is the 5, which has
    // no colon.
    if (std::string(wrong) == "0:41;;5") {
      EXPECT_FALSE(ok);
      EXPECT_EQ(bad, "5");
    } else {
      EXPECT_FALSE(ok) << wrong;
    }
  }
}

// A cartridge's header and a string: every wiring that puts them where the
// EPROM holds them; the true one among them, and the written one does too.
TEST(KnownBytes, LearnsFromAHeaderAndAString) {
  Bytes rom = test::CodeImage(32768, 31);
  const std::string header = "AB\x10\x40", name = "MSX GAME (C)1986";
  std::copy(header.begin(), header.end(), rom.begin());
  std::copy(name.begin(), name.end(), rom.begin() + 0x100);
  MappingSettings wiring = test::Identity(15);
  wiring.DataLineMap = {1, 0, 2, 3, 4, 5, 7, 6};
  std::swap(wiring.AddressLineMap[0], wiring.AddressLineMap[1]);
  // Offsets 100h to 10Fh set bit 8, so the string moves to 1000h and up, which reveals where A8
  // goes. No known offset sets bit 12.
  std::swap(wiring.AddressLineMap[8], wiring.AddressLineMap[12]);
  Bytes eprom;
  EncodePass(LineMapper(wiring), rom, eprom, nullptr);

  std::vector<KnownByte> known;
  std::string bad;
  ASSERT_TRUE(ParseKnownBytes("0:41,42,10,40;100h:4D,53,58,20,47,41,4D,45,20,28,43,29,31,39,38,36",
                              known, bad));
  const LearnResult r = LearnFromKnownBytes(known, eprom);
  ASSERT_EQ(r.failure, LearnFailure::None);
  // Bits 4 to 7 and 9 to 14 are 0 in the known offsets, so exchanging those lines moves none of
  // these bytes.
  EXPECT_GT(r.fitting, 1u);
  Bytes decoded;
  for (const MappingSettings& s : r.alternatives) {
    DecodePass(LineMapper(s), eprom, decoded, nullptr);
    for (const KnownByte& k : known) ASSERT_EQ(decoded[k.offset], k.value) << k.offset;
  }
  // The lines the known offsets set are found as wired.
  for (int k : {0, 1, 2, 3, 8}) EXPECT_EQ(r.settings.AddressLineMap[k], wiring.AddressLineMap[k]) << k;
  EXPECT_NE(DescribeUndetermined(r), "Todas as vias foram determinadas.\n");
  EXPECT_NE(DescribeAlternatives(r, 8, true).find("põem estes bytes conhecidos nesta EPROM"),
            std::string::npos);

  // Every byte known: the one wiring, as from the whole ROM.
  const Bytes small = test::CodeImage(1024, 32);
  MappingSettings w10 = test::Identity(10);
  w10.DataLineMap = {7, 6, 5, 4, 3, 2, 1, 0};
  std::swap(w10.AddressLineMap[2], w10.AddressLineMap[9]);
  Bytes small_eprom;
  EncodePass(LineMapper(w10), small, small_eprom, nullptr);
  std::vector<KnownByte> all;
  for (uint32_t i = 0; i < small.size(); ++i) all.push_back({i, small[i]});
  const LearnResult one = LearnFromKnownBytes(all, small_eprom);
  ASSERT_EQ(one.failure, LearnFailure::None);
  EXPECT_EQ(one.fitting, 1u);
  EXPECT_TRUE(one.fitting_exact);
  EXPECT_EQ(one.settings.AddressLineMap, w10.AddressLineMap);
  EXPECT_EQ(one.settings.DataLineMap, w10.DataLineMap);

  // Bytes no wiring puts there (one offset, two values), and an offset
  // outside the image.
  EXPECT_EQ(LearnFromKnownBytes(std::vector<KnownByte>{{5, 0x01}, {5, 0x03}}, eprom).failure,
            LearnFailure::NoWiring);
  const Bytes ones(1024, 0x01);  // no byte with two bits set
  // A one-to-one data wiring moves bits but keeps how many are set, so 03h cannot come from 01h.
  EXPECT_EQ(LearnFromKnownBytes(std::vector<KnownByte>{{7, 0x03}}, ones).failure,
            LearnFailure::NoWiring);
  EXPECT_EQ(LearnFromKnownBytes(std::vector<KnownByte>{{40000, 1}}, eprom).failure,
            LearnFailure::NoWiring);
}

}  // namespace
}  // namespace pinswap
