#include <gtest/gtest.h>

#include <deque>
#include <numeric>
#include <vector>

#include "zebconv/sound_supply.h"

namespace zebconv {
namespace {

// Chunks of given sizes whose samples count up 0, 1, 2, ... (mod 128, so
// they never look like silence's 128), then the end or a failure.
class CountingChunks : public SoundChunkSource {
 public:
  CountingChunks(std::vector<int> sizes, bool failAtEnd = false)
      : sizes_(sizes.begin(), sizes.end()), failAtEnd_(failAtEnd) {}
  Result NextChunk(std::vector<uint8_t>& out) override {
    ++calls;
    out.clear();
    if (sizes_.empty()) return failAtEnd_ ? Result::kFailed : Result::kEnded;
    for (int i = 0; i < sizes_.front(); ++i) out.push_back(static_cast<uint8_t>(next_++ % 128));
    sizes_.pop_front();
    return Result::kChunk;
  }
  int calls = 0;

 private:
  std::deque<int> sizes_;
  bool failAtEnd_;
  int next_ = 0;
};

std::vector<uint8_t> Read(SoundSupply& supply, int n, bool* ok = nullptr) {
  std::vector<uint8_t> out(static_cast<size_t>(n), 0xAA);
  bool result = ReadAudio(supply, out.data(), n);
  if (ok) *ok = result;
  return out;
}

std::vector<uint8_t> Counting(int from, int n) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((from + i) % 128);
  return v;
}

TEST(SoundSupplyTest, FramesFollowEachOtherAcrossChunksWithoutGapOrRepeat) {
  // Chunks straddle frames, and empty chunks lead straight to the next one.
  CountingChunks chunks({700, 0, 0, 1000, 3, 5000});
  SoundSupply supply;
  supply.source = &chunks;
  int from = 0;
  for (int n : {1312, 1313, 1312, 1313}) {
    bool ok = false;
    EXPECT_EQ(Read(supply, n, &ok), Counting(from, n));
    EXPECT_TRUE(ok);
    from += n;
  }
}

TEST(SoundSupplyTest, SilenceAfterTheEnd) {
  CountingChunks chunks({1000});
  SoundSupply supply;
  supply.source = &chunks;
  std::vector<uint8_t> first = Read(supply, 1575);
  std::vector<uint8_t> expect = Counting(0, 1000);
  expect.resize(1575, 128);
  EXPECT_EQ(first, expect);
  // Well past one silence buffer.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(Read(supply, 1575), std::vector<uint8_t>(1575, 128));
  EXPECT_EQ(chunks.calls, 2);  // the end is asked for once
}

TEST(SoundSupplyTest, NoSourceGivesSilence) {
  SoundSupply supply;
  EXPECT_EQ(Read(supply, 1789), std::vector<uint8_t>(1789, 128));
  EXPECT_EQ(Read(supply, 20000), std::vector<uint8_t>(20000, 128));
}

TEST(SoundSupplyTest, AUsedUpBufferIsRefilledAtOnce) {
  CountingChunks chunks({100, 100, 100});
  SoundSupply supply;
  supply.source = &chunks;
  Read(supply, 100);
  // The first call found the buffer empty, filled it, used it up and
  // refilled it.
  EXPECT_EQ(chunks.calls, 2);
  EXPECT_EQ(supply.readPos, 0u);
  EXPECT_EQ(supply.buffer.size(), 100u);
  EXPECT_EQ(Read(supply, 0), std::vector<uint8_t>());
  EXPECT_EQ(chunks.calls, 2);
}

TEST(SoundSupplyTest, AFailedRefillFails) {
  CountingChunks chunks({10}, /*failAtEnd=*/true);
  SoundSupply supply;
  supply.source = &chunks;
  bool ok = true;
  Read(supply, 20, &ok);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(supply.present);
}

}  // namespace
}  // namespace zebconv
