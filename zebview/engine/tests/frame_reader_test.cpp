#include "zebview/engine/frame_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "zebview/engine/control_work.h"
#include "zebview/engine/tests/zeb_fixture.h"

namespace {

using namespace zebformat;
using zeb::testing::Frame;
using zeb::testing::MakePlanarFrame;
using zeb::testing::TempDir;
using zeb::testing::ToInterleaved;
using zeb::testing::WriteFrames;

std::unique_ptr<ZEBCTRLWORK> OpenWork(const std::string& path) {
  auto work = std::make_unique<ZEBCTRLWORK>();
  EXPECT_TRUE(work->hFile.OpenRead(path)) << path;
  return work;
}

// Frames with the given counts, on disk in the layout the first count picks.
std::vector<Frame> DiskFrames(const std::vector<unsigned>& counts, bool interleaved) {
  std::vector<Frame> frames;
  for (size_t i = 0; i < counts.size(); ++i) {
    Frame f = MakePlanarFrame(counts[i], static_cast<unsigned>(i));
    frames.push_back(interleaved ? ToInterleaved(f) : f);
  }
  return frames;
}

struct RateCase {
  const char* name;
  std::vector<unsigned> counts;
  size_t tail;           // bytes after the last whole frame
  bool ok;               // CheckRate's result
  int rate;              // nRate after
  int interleaved;       // bInterleaved after (starts at 7 to see it untouched)
  size_t positionFrame;  // the frame ReadFrame reads next
};
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class CheckRateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(CheckRateTest, MeasuresLayoutAndRate) {
  const RateCase& c = GetParam();
  TempDir dir;
  std::string path = dir.File("f.zeb");
  bool disk = !c.counts.empty() && IsInterleavedCount(static_cast<uint16_t>(c.counts[0]));
  WriteFrames(path, DiskFrames(c.counts, disk), c.tail);
  auto work = OpenWork(path);
  work->bInterleaved = 7;
  work->nRate = -5;
  // Start somewhere else: CheckRate rewinds first.
  ASSERT_TRUE(work->hFile.Seek(100));

  EXPECT_EQ(CheckRate(work.get()), c.ok);
  EXPECT_EQ(work->nRate.load(), c.rate);
  EXPECT_EQ(work->bInterleaved, c.interleaved);

  // The core on a plain file, and on the counts alone, agree.
  zeb::File plain;
  ASSERT_TRUE(plain.OpenRead(path));
  ZebRate measured;
  EXPECT_EQ(MeasureRate(plain, &measured), c.ok);
  EXPECT_EQ(measured.rate, c.rate);
  if (c.ok) {
    EXPECT_EQ(int(measured.interleaved), c.interleaved);
  }
  std::vector<uint16_t> counts(c.counts.begin(), c.counts.end());
  ZebRate fromCounts = RateFromCounts(counts.data(), int(counts.size()));
  EXPECT_EQ(fromCounts.rate, c.rate);
  if (c.ok) {
    EXPECT_EQ(int(fromCounts.interleaved), c.interleaved);
  }

  // The position is left after the last frame CheckRate read.
  if (c.positionFrame < c.counts.size()) {
    Frame got{};
    int count = -1;
    ASSERT_TRUE(ReadFrame(work.get(), got.data(), &count));
    unsigned want = c.counts[c.positionFrame];
    EXPECT_EQ(count, int(want == 0 ? 1 : want));
    Frame planar = MakePlanarFrame(c.counts[c.positionFrame], unsigned(c.positionFrame));
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + kPictureBytes, planar.begin()));
  } else {
    Frame got{};
    EXPECT_FALSE(ReadFrame(work.get(), got.data(), nullptr));
  }
}

std::vector<unsigned> Repeat(std::vector<unsigned> pattern, size_t n) {
  std::vector<unsigned> out;
  for (size_t i = 0; i < n; ++i) out.push_back(pattern[i % pattern.size()]);
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Files, CheckRateTest,
    ::testing::Values(
        RateCase{"Empty", {}, 0, false, 0, 7, 0},
        RateCase{"OneByteShortOfAFrame", {}, 15359, false, 0, 7, 0},
        RateCase{"TenFpsPlanar", Repeat({1575}, 16), 0, true, 10000, 0, 16},
        RateCase{"TwelveFpsInterleaved", Repeat({1312, 1313}, 16), 0, true, 12000, 1, 16},
        // Only the first 16 frames count; the rest are never looked at.
        RateCase{"SixteenFramesAtMost", [] {
                   auto v = Repeat({1575}, 16);
                   v.push_back(100);
                   v.push_back(100);
                   return v;
                 }(), 0, true, 10000, 0, 16},
        RateCase{"ThreeFramesAndATail", {1575, 1575, 1575}, 100, true, 10000, 0, 3},
        RateCase{"FiveFramesStopAtShortRead", Repeat({1312, 1313}, 5), 0, true,
                 int(5LL * 15750000 / (3 * 1312 + 2 * 1313)), 1, 5},
        RateCase{"FirstCount1439IsInterleaved", {1439, 1575, 1575}, 0, true,
                 int(3LL * 15750000 / (1439 + 1575 + 1575)), 1, 3},
        RateCase{"FirstCount1440IsPlanar", {1440, 1000, 1000}, 0, true,
                 int(3LL * 15750000 / (1440 + 1000 + 1000)), 0, 3},
        // A zero count adds nothing to the sum (ReadFrame plays it as 1).
        RateCase{"ZeroCountAddsNothing", {1575, 0}, 0, true, int(2LL * 15750000 / 1575), 0, 2},
        RateCase{"AllCountsZeroGiveNoRate", {0, 0, 0}, 0, true, 0, 1, 3},
        RateCase{"LargestCounts", Repeat({65535}, 16), 0, true, 240, 0, 16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckRate, NoFileOpen) {
  auto work = std::make_unique<ZEBCTRLWORK>();
  work->nRate = 123;
  EXPECT_FALSE(CheckRate(work.get()));
  EXPECT_EQ(work->nRate.load(), 0);
}

// Every count a frame can have round-trips through either layout.
struct ReadCase {
  unsigned count;
  bool interleaved;
};
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << (c.interleaved ? "interleaved " : "planar ") << c.count;
}

class ReadFrameTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadFrameTest, DeliversThePlanarForm) {
  const ReadCase c = GetParam();
  TempDir dir;
  std::string path = dir.File("f.zeb");
  Frame planar = MakePlanarFrame(c.count, 3);
  Frame disk = c.interleaved ? ToInterleaved(planar) : planar;
  // A second frame checks the position moved on by exactly one frame.
  Frame second = MakePlanarFrame(c.count, 4);
  WriteFrames(path, {disk, c.interleaved ? ToInterleaved(second) : second});
  auto work = OpenWork(path);
  work->bInterleaved = c.interleaved;

  Frame got;
  got.fill(0x5A);
  int count = -1;
  ASSERT_TRUE(ReadFrame(work.get(), got.data(), &count));
  EXPECT_EQ(count, int(c.count == 0 ? 1 : c.count));
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + kPictureBytes, planar.begin()));

  // Sound bytes the reader must deliver: a planar frame carries the whole
  // buffer; an interleaved one all 1272 line positions plus the rest.
  size_t soundEnd;
  if (!c.interleaved) {
    soundEnd = kFrameBytes;
  } else {
    soundEnd = kSoundOffset + kLineSamples;
    if (c.count > kLineSamples) soundEnd += std::min<size_t>(c.count - kLineSamples, kMaxRestBytes);
  }
  Frame want = planar;
  if (c.count == 0) want[kSoundOffset] = 128;
  for (size_t i = kSoundOffset; i < soundEnd; ++i) {
    // Planar count bytes, and interleaved bytes past 15357, are the count
    // field, not sound.
    if (i >= kCountOffset && c.interleaved) {
      EXPECT_EQ(got[i], disk[i]) << "offset " << i;
      continue;
    }
    ASSERT_EQ(got[i], want[i]) << "offset " << i;
  }
  // Nothing beyond what the layout carries is written.
  for (size_t i = soundEnd; i < kFrameBytes; ++i) ASSERT_EQ(got[i], 0x5A) << "offset " << i;

  ASSERT_TRUE(ReadFrame(work.get(), got.data(), nullptr));
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + kPictureBytes, second.begin()));
  EXPECT_FALSE(ReadFrame(work.get(), got.data(), &count));

  // The buffer core turns the bytes on disk into the same planar frame, and
  // the file core reads it without a work record.
  Frame unpacked;
  unpacked.fill(0x5A);
  EXPECT_EQ(UnpackFrame(unpacked.data(), disk.data(), c.interleaved), int(c.count == 0 ? 1 : c.count));
  Frame viaFile;
  viaFile.fill(0x5A);
  zeb::File plain;
  ASSERT_TRUE(plain.OpenRead(path));
  ASSERT_TRUE(ReadFrameFrom(plain, c.interleaved, viaFile.data(), &count));
  EXPECT_EQ(viaFile, unpacked);
  ASSERT_TRUE(work->hFile.Seek(0));
  ASSERT_TRUE(ReadFrame(work.get(), got.data(), nullptr));
  got.fill(0x5A);
  ASSERT_TRUE(work->hFile.Seek(0));
  ASSERT_TRUE(ReadFrame(work.get(), got.data(), nullptr));
  EXPECT_EQ(got, unpacked);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, ReadFrameTest,
    ::testing::Values(ReadCase{0, false}, ReadCase{1, false}, ReadCase{1575, false},
                      ReadCase{1790, false}, ReadCase{1791, false}, ReadCase{0, true},
                      ReadCase{300, true}, ReadCase{1271, true}, ReadCase{1272, true},
                      ReadCase{1273, true}, ReadCase{1312, true}, ReadCase{1790, true},
                      ReadCase{1792, true}, ReadCase{65535, true}),
    [](const auto& info) {
      return std::string(info.param.interleaved ? "Interleaved" : "Planar") +
             std::to_string(info.param.count);
    });

TEST(ReadFrame, InterleavedCount1790FillsTheRestUpToTheCountField) {
  TempDir dir;
  std::string path = dir.File("f.zeb");
  Frame planar = MakePlanarFrame(1790, 9);
  WriteFrames(path, {ToInterleaved(planar)});
  auto work = OpenWork(path);
  work->bInterleaved = 1;
  Frame got{};
  int count = 0;
  ASSERT_TRUE(ReadFrame(work.get(), got.data(), &count));
  EXPECT_EQ(count, 1790);
  // 518 samples of rest at 14840..15357: the whole sound matches.
  EXPECT_TRUE(std::equal(got.begin() + kSoundOffset, got.begin() + kCountOffset,
                         planar.begin() + kSoundOffset));
}

TEST(ReadFrame, ShortAndFailedReads) {
  TempDir dir;
  std::string path = dir.File("f.zeb");
  WriteFrames(path, {MakePlanarFrame(1575)}, 100);
  for (int interleaved : {0, 1}) {
    auto work = OpenWork(path);
    work->bInterleaved = interleaved;
    Frame got{};
    ASSERT_TRUE(work->hFile.Seek(kFrameBytes));
    EXPECT_FALSE(ReadFrame(work.get(), got.data(), nullptr)) << "tail of 100 bytes";
    ASSERT_TRUE(work->hFile.Seek(5 * kFrameBytes));
    EXPECT_FALSE(ReadFrame(work.get(), got.data(), nullptr)) << "past the end";
  }
  auto closed = std::make_unique<ZEBCTRLWORK>();
  Frame got{};
  int count = 0;
  EXPECT_FALSE(ReadFrame(closed.get(), got.data(), &count));
  EXPECT_NE(closed->hFile.LastReadError(), 0);
}

// The end of the file and a failing read are told apart; a read error can
// be injected at any byte.
TEST(ReadFrame, EndOfFileAndInjectedReadErrors) {
  TempDir dir;
  std::string path = dir.File("f.zeb");
  WriteFrames(path, {MakePlanarFrame(1575, 1), MakePlanarFrame(1575, 2), MakePlanarFrame(1575, 3)}, 100);
  zeb::File file;
  ASSERT_TRUE(file.OpenRead(path));
  Frame got{};
  ASSERT_TRUE(file.Seek(3 * kFrameBytes));
  EXPECT_FALSE(ReadFrameFrom(file, false, got.data(), nullptr));
  EXPECT_EQ(file.LastReadError(), 0) << "the end, not an error";

  file.InjectReadErrorAt(kFrameBytes + 10);
  ASSERT_TRUE(file.Seek(0));
  EXPECT_TRUE(ReadFrameFrom(file, false, got.data(), nullptr));
  EXPECT_EQ(file.LastReadError(), 0);
  EXPECT_FALSE(ReadFrameFrom(file, false, got.data(), nullptr));
  EXPECT_EQ(file.LastReadError(), EIO);
  ASSERT_TRUE(file.Seek(2 * kFrameBytes));
  EXPECT_EQ(file.Read(got.data(), 1), 0u);
  EXPECT_EQ(file.LastReadError(), EIO);
}

}  // namespace
