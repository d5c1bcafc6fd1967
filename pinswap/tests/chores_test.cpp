/*
 * Checks the image chores and the parsing of their sizes and fill bytes. The expected images are
 * worked out by plain index loops, refusals are compared as result codes, and the last test sends
 * generated images through a shuffled wiring that LearnWiring must then recover. The first two
 * tests reuse their output buffers from call to call, so a chore has to replace what an earlier
 * one left there, its length included.
 */
#include "pinswap/core/chores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <string>
#include <vector>

#include "pinswap/core/learn.h"
#include "pinswap/core/learn_report.h"
#include "pinswap/core/messages.h"
#include "pinswap/core/pass.h"
#include "test_util.h"

namespace pinswap {
namespace {

using test::PatternImage;

using Bytes = std::vector<uint8_t>;

// Each chore against the bytes worked out here one by one.
TEST(Chores, GiveTheReferenceBytes) {
  // 3000 is even, so swapping and splitting accept it, and it is not a power of two, so padding
  // leaves a real gap.
  const Bytes image = PatternImage(3000, 7);
  Bytes out, second;

  ASSERT_EQ(PadImage(image, 4096, 0xFF, false, out), ChoreResult::Ok);
  Bytes ref(4096, 0xFF);
  for (size_t i = 0; i < image.size(); ++i) ref[i] = image[i];
  EXPECT_EQ(out, ref);

  // With the flag set the image ends at the top of the chip: 4096 - 3000 = 1096, so image[0] lands
  // at 1096 and bytes 0 to 1095 are fill.
  ASSERT_EQ(PadImage(image, 4096, 0x00, true, out), ChoreResult::Ok);
  ref.assign(4096, 0x00);
  for (size_t i = 0; i < image.size(); ++i) ref[4096 - 3000 + i] = image[i];
  EXPECT_EQ(out, ref);

  const Bytes kb = PatternImage(1024, 3);
  ASSERT_EQ(MirrorImage(kb, 8192, out), ChoreResult::Ok);
  ASSERT_EQ(out.size(), 8192u);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], kb[i % 1024]) << i;

  ASSERT_EQ(SwapByteOrder(image, out), ChoreResult::Ok);
  ASSERT_EQ(out.size(), image.size());
  // i ^ 1 flips the lowest address bit, so out[0] is image[1] and out[1] is image[0].
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], image[i ^ 1]) << i;

  ASSERT_EQ(SplitImage(image, out, second), ChoreResult::Ok);
  ASSERT_EQ(out.size(), 1500u);
  ASSERT_EQ(second.size(), 1500u);
  for (size_t i = 0; i < 1500; ++i) {
    ASSERT_EQ(out[i], image[2 * i]) << i;
    ASSERT_EQ(second[i], image[2 * i + 1]) << i;
  }
  Bytes merged;
  ASSERT_EQ(MergeImages(out, second, merged), ChoreResult::Ok);
  EXPECT_EQ(merged, image);
}

TEST(Chores, Refusals) {
  const Bytes kb(1024, 1), odd(1025, 1), three_kb(3072, 1);
  Bytes out, second;
  struct Case {
    const char* what;
    ChoreResult got, want;
  };
  // The calls run while this table is built, and only their codes are kept. An empty image would
  // fit into 1000 bytes, so that row fails on the chip size alone; 3072 bytes into 2048 count as
  // too large, not as a bad divisor.
  const Case cases[] = {
      {"pad to 0", PadImage(kb, 0, 0xFF, false, out), ChoreResult::BadChipSize},
      {"pad to 1000", PadImage({}, 1000, 0xFF, false, out), ChoreResult::BadChipSize},
      {"pad to 32 MB", PadImage(kb, uint64_t{32} << 20, 0xFF, false, out), ChoreResult::BadChipSize},
      {"pad into less", PadImage(three_kb, 2048, 0xFF, false, out), ChoreResult::ImageTooLarge},
      {"mirror empty", MirrorImage({}, 2048, out), ChoreResult::EmptyImage},
      {"mirror 3 kB into 4", MirrorImage(three_kb, 4096, out), ChoreResult::NotDivisor},
      {"mirror into less", MirrorImage(three_kb, 2048, out), ChoreResult::ImageTooLarge},
      {"swap odd", SwapByteOrder(odd, out), ChoreResult::OddLength},
      {"split odd", SplitImage(odd, out, second), ChoreResult::OddLength},
      {"merge unequal", MergeImages(kb, odd, out), ChoreResult::HalvesDiffer},
      {"test 3 kB", MakeTestImage(3072, out), ChoreResult::TestSizeNotPower},
      {"test 512 B", MakeTestImage(512, out), ChoreResult::TestSizeNotPower},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_STRNE(ChoreMessage(c.got), "") << c.what;
  }
  EXPECT_STREQ(ChoreMessage(ChoreResult::ImageTooLarge), kMsgImageLargerThanChip);
}

TEST(Chores, ParsesSizesAndFillBytes) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t bytes;
  };
  for (const Case& c : {Case{"32768", true, 32768}, Case{"32k", true, 32768},
                        Case{"32kB", true, 32768}, Case{"2M", true, 2 << 20},
                        Case{"2MB", true, 2 << 20}, Case{"", false, 0}, Case{"k", false, 0},
                        Case{"32 k", false, 0}, Case{"-1", false, 0}, Case{"32x", false, 0}}) {
    uint64_t bytes = 0;
    EXPECT_EQ(ParseChipSize(c.text, bytes), c.ok) << c.text;
    // The value is looked at only after a success; nothing is required of it after a refusal.
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << c.text;
    }
  }
  uint8_t fill = 0;
  EXPECT_TRUE(ParseFillByte("00", fill));
  EXPECT_EQ(fill, 0x00);
  EXPECT_TRUE(ParseFillByte("fF", fill));
  EXPECT_EQ(fill, 0xFF);
  for (const char* bad : {"", "0", "100", "G0", "0x"}) EXPECT_FALSE(ParseFillByte(bad, fill)) << bad;
}

// Through a random wiring, the test image gives that wiring back, with no
// line in doubt.
TEST(Chores, TestImageTellsEveryLineApart) {
  // The fixed seed makes a failing wiring come up again on the next run.
  std::mt19937 random(11);
  for (const uint64_t size : {uint64_t{1024}, uint64_t{2048}, uint64_t{64} << 10, uint64_t{1} << 20}) {
    Bytes image, again;
    ASSERT_EQ(MakeTestImage(size, image), ChoreResult::Ok);
    ASSERT_EQ(MakeTestImage(size, again), ChoreResult::Ok);
    EXPECT_EQ(image, again) << "the same size gives the same bytes";
    EXPECT_NE(image[0], 'A');

    // The sizes are powers of two, so the trailing zeros count the address lines: 1024 gives 10.
    const int lines = std::countr_zero(size);
    MappingSettings s = test::Identity(lines);
    std::shuffle(s.DataLineMap.begin(), s.DataLineMap.end(), random);
    // Only the first `lines` entries are shuffled, so that each line of the image still goes to
    // one the image has.
    std::shuffle(s.AddressLineMap.begin(), s.AddressLineMap.begin() + lines, random);
    s.BlockSizeKB = 1;
    Bytes eprom;
    EncodePass(LineMapper(s), image, eprom, nullptr);

    const LearnResult r = LearnWiring(image, eprom, nullptr);
    ASSERT_EQ(r.failure, LearnFailure::None) << size;
    EXPECT_EQ(r.settings.DataLineMap, s.DataLineMap) << size;
    EXPECT_EQ(r.settings.AddressLineMap, s.AddressLineMap) << size;
    EXPECT_EQ(r.settings.BlockOrderIndex, 0) << size;
    EXPECT_EQ(DescribeUndetermined(r), "Todas as vias foram determinadas.\n") << size;
  }
}

}  // namespace
}  // namespace pinswap
