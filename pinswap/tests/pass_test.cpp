/*
 * Checks the encode and decode passes that carry an image through a line wiring, byte by byte.
 * Small helpers run one pass without an observer, and the tests compare the output with the input,
 * with a slow reference loop or with the fill byte. Wirings with too few lines or with lines
 * pointing outside the image are covered as well as one-to-one ones. The last tests pin down the
 * progress arithmetic and how an observer is called during a pass.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <utility>
#include <vector>

#include "pinswap/core/pass.h"
#include "test_util.h"

namespace pinswap {
namespace {

using test::PatternImage;

using test::Identity;

std::vector<uint8_t> Encode(const MappingSettings& s, const std::vector<uint8_t>& rom) {
  std::vector<uint8_t> eprom;
  EncodePass(LineMapper(s), rom, eprom, nullptr);
  return eprom;
}

std::vector<uint8_t> Decode(const MappingSettings& s, const std::vector<uint8_t>& eprom) {
  std::vector<uint8_t> rom;
  DecodePass(LineMapper(s), eprom, rom, nullptr);
  return rom;
}

// Counts a ProcessEvents call only when a report came since the previous one. The count therefore
// equals the number of reports only if each report is followed by ProcessEvents before the next
// report; repeated calls add nothing.
class Recorder : public PassObserver {
 public:
  void ReportProgress(uint64_t i, uint64_t n) override {
    reports.push_back(i);
    percents.push_back(ProgressPercent(i, n));
    last_was_report = true;
  }
  void ProcessEvents() override {
    if (last_was_report) ++events_after_report;
    last_was_report = false;
  }
  std::vector<uint64_t> reports;
  std::vector<int> percents;
  int events_after_report = 0;
  bool last_was_report = false;
};

// Offset 1 (binary 01) and offset 2 (10) trade places, while 0 and 3 have equal low bits and stay.
TEST(Pass, CrossingA0AndA1SwapsTheMiddleBytesOfEachFour) {
  MappingSettings s = Identity(10);
  std::swap(s.AddressLineMap[0], s.AddressLineMap[1]);
  const auto rom = PatternImage(1024);
  const auto eprom = Encode(s, rom);
  ASSERT_EQ(eprom.size(), rom.size());
  for (size_t m = 0; m < 256; ++m) {
    EXPECT_EQ(eprom[4 * m], rom[4 * m]);
    EXPECT_EQ(eprom[4 * m + 1], rom[4 * m + 2]);
    EXPECT_EQ(eprom[4 * m + 2], rom[4 * m + 1]);
    EXPECT_EQ(eprom[4 * m + 3], rom[4 * m + 3]);
  }
  EXPECT_EQ(Decode(s, eprom), rom);
}

TEST(Pass, IdentityAndOneToOneWiringsRoundTrip) {
  std::mt19937 random(3);
  for (int n : {10, 11, 14, 16}) {
    const size_t length = size_t{1} << n;
    const auto rom = PatternImage(length, static_cast<uint32_t>(n));
    EXPECT_EQ(Encode(Identity(n), rom), rom) << "identity, n=" << n;
    EXPECT_EQ(Encode(Identity(24), rom), rom) << "identity with more lines than needed";

    MappingSettings s = Identity(n);
    // Only the first n entries are shuffled, so each offset stays below 2^n and no byte is lost on
    // the way.
    std::shuffle(s.AddressLineMap.begin(), s.AddressLineMap.begin() + n, random);
    std::shuffle(s.DataLineMap.begin(), s.DataLineMap.end(), random);
    const auto eprom = Encode(s, rom);
    // Guards against a shuffle that changes nothing, which would make the round trip below prove
    // little.
    EXPECT_NE(eprom, rom);
    EXPECT_EQ(Decode(s, eprom), rom) << "n=" << n;
  }
}

// Encoding under one-to-one maps (gathered) gives the bytes the plain
// per-byte definition scatters, also with more address lines than the image
// needs and with folding maps (scattered as before).
TEST(Pass, EncodeGivesTheBytesOfTheDefinition) {
  std::mt19937 random(17);
  struct Case {
    size_t size;
    int lines;
    bool shuffle_all;  // shuffle every listed line (may move upper lines down)
  };
  for (const Case c : {Case{1024, 10, false}, Case{65536, 16, false}, Case{4096, 14, false},
                       Case{8192, 13, true}, Case{2048, 9, false}}) {
    MappingSettings s = test::Identity(c.lines);
    // Shuffling only lines that the image uses keeps destinations inside it. With 9 lines for 2048
    // bytes the limit is 9, and four offsets fold onto each of the first 512 destinations.
    const int used = std::min(c.lines, std::countr_zero(c.size));
    std::shuffle(s.AddressLineMap.begin(), s.AddressLineMap.begin() + (c.shuffle_all ? c.lines : used),
                 random);
    std::shuffle(s.DataLineMap.begin(), s.DataLineMap.end(), random);
    const std::vector<uint8_t> rom = test::PatternImage(c.size, static_cast<uint32_t>(c.size));
    std::vector<uint8_t> want(c.size, kFillByte), got;
    // Ascending order matters for folding maps: later offsets overwrite earlier ones, and
    // destinations never reached keep the fill byte.
    for (size_t i = 0; i < c.size; ++i) {
      const uint32_t j = MapAddress(s, static_cast<uint32_t>(i));
      if (j < c.size) want[j] = static_cast<uint8_t>(MapDataToEprom(s, rom[i]));
    }
    EncodePass(LineMapper(s), rom, got, nullptr);
    EXPECT_TRUE(got == want) << c.size << " " << c.lines;
  }
}

TEST(Pass, FewerAddressLinesThanTheImageNeeds) {
  // 4 kB image, 10 lines: offsets that differ only in bits 10 and 11 meet.
  const MappingSettings s = Identity(10);
  const auto rom = PatternImage(4096);
  const auto eprom = Encode(s, rom);
  // Offsets j, 1024 + j, 2048 + j and 3072 + j all land on j, and the last one written remains.
  for (size_t j = 0; j < 1024; ++j) ASSERT_EQ(eprom[j], rom[3072 + j]) << "the highest offset wins";
  for (size_t j = 1024; j < 4096; ++j) ASSERT_EQ(eprom[j], kFillByte) << "never reached";

  const auto decoded = Decode(s, rom);
  for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(decoded[i], rom[i % 1024]) << "repeats every 1 kB";
}

TEST(Pass, EmptyImage) {
  Recorder recorder;
  // Starts with old contents, so the encode pass must clear the output even when there is nothing
  // to copy.
  std::vector<uint8_t> out = {1, 2};
  EncodePass(LineMapper(Identity(10)), {}, out, &recorder);
  EXPECT_TRUE(out.empty());
  DecodePass(LineMapper(Identity(10)), {}, out, &recorder);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(recorder.reports.empty());
}

// An unchecked wiring that points outside the image must not write there.
TEST(Pass, StaysInsideTheImageWhateverTheWiring) {
  MappingSettings s = Identity(12);
  // Bit 0 now goes to bit 11, so offset 1 maps to 2048, beyond the 1024 bytes, and its byte is
  // dropped.
  std::swap(s.AddressLineMap[0], s.AddressLineMap[11]);
  const auto rom = PatternImage(1024);
  const auto eprom = Encode(s, rom);
  ASSERT_EQ(eprom.size(), 1024u);
  EXPECT_EQ(eprom[1], kFillByte) << "offset 1 is reached only by offset 2048";
  // Decoding looks up EPROM offset 2048 for ROM offset 1; as that lies outside the image, the fill
  // byte is given instead.
  EXPECT_EQ(Decode(s, rom)[1], kFillByte);
}

TEST(Pass, ProgressReports) {
  // Reports fall at multiples of the step below n. For 1024 bytes, step 102 gives 0 to 1020, 11
  // reports; for 2048, step 205 stops at 1845, since 2050 is past the end, leaving 10.
  struct Case {
    size_t n;
    uint64_t step;
    size_t count;
    uint64_t last;
    int last_percent;
  } cases[] = {
      {1024, 102, 11, 1020, 99},
      {2048, 205, 10, 1845, 90},
      {16 * 1024 * 1024, 1677722, 10, 15099498, 90},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ProgressStep(c.n), c.step);
    const std::vector<uint8_t> image(c.n, 0);
    for (bool encode : {true, false}) {
      Recorder recorder;
      std::vector<uint8_t> out;
      if (encode)
        EncodePass(LineMapper(Identity(24)), image, out, &recorder);
      else
        DecodePass(LineMapper(Identity(24)), image, out, &recorder);
      ASSERT_EQ(recorder.reports.size(), c.count) << c.n;
      for (size_t r = 0; r < c.count; ++r) EXPECT_EQ(recorder.reports[r], r * c.step);
      EXPECT_EQ(recorder.reports.back(), c.last);
      EXPECT_EQ(recorder.percents.front(), 0);
      EXPECT_EQ(recorder.percents.back(), c.last_percent) << "no final 100 % report";
      EXPECT_EQ(recorder.events_after_report, static_cast<int>(c.count))
          << "events are let through at every report";
    }
  }
}

TEST(Pass, ProgressArithmetic) {
  // The step is a tenth of the size rounded to the nearest whole number, but at least 1: 1024
  // gives 102, and 2048 in the test above gives 205.
  EXPECT_EQ(ProgressStep(0), 1u);
  EXPECT_EQ(ProgressStep(1024), 102u);
  EXPECT_EQ(ProgressStep(3072), 307u);
  EXPECT_EQ(ProgressStep(5120), 512u);
  EXPECT_EQ(ProgressPercent(0, 1024), 0);
  EXPECT_EQ(ProgressPercent(1020, 1024), 99);
  // The last offset, n - 1, counts as 100 %, so the divisor is n - 1; 1020 of 1023 is 99.7, cut
  // down to 99.
  EXPECT_EQ(ProgressPercent(1023, 1024), 100);
  EXPECT_EQ(ProgressPercent(0, 1), 0) << "a one-byte image divides by nothing";
}

}  // namespace
}  // namespace pinswap
