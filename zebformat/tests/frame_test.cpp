#include "zebformat/frame.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace zebformat {
namespace {

using Frame = std::array<uint8_t, kFrameBytes>;

// A planar frame whose picture bytes and samples are all distinguishable.
Frame MakePlanar(unsigned count) {
  Frame f{};
  for (size_t i = 0; i < kPictureBytes; ++i) f[i] = static_cast<uint8_t>(i * 7 + 3);
  for (unsigned s = 0; s < count && kSoundOffset + s < kCountOffset; ++s)
    f[kSoundOffset + s] = static_cast<uint8_t>(s * 13 + 1);
  SetSampleCount(f.data(), static_cast<uint16_t>(count));
  return f;
}

TEST(ZebFrame, ConstantsAgree) {
  EXPECT_EQ(kPictureBytes, size_t(kPixelCount));
  EXPECT_EQ(kSoundOffset + kMaxPlanarSamples, kCountOffset);
  EXPECT_EQ(kLineSamples, 1272u);
  EXPECT_EQ(kRestOffset, 14840u);
  EXPECT_EQ(kLineBytes, kSamplesPerLine + size_t(kPictureWidth));
}

TEST(ZebFrame, SampleCountIsLittleEndian) {
  Frame f{};
  SetSampleCount(f.data(), 0x1234);
  EXPECT_EQ(f[15358], 0x34);
  EXPECT_EQ(f[15359], 0x12);
  EXPECT_EQ(GetSampleCount(f.data()), 0x1234);
}

TEST(ZebFrame, LayoutDecidedByFirstCount) {
  EXPECT_TRUE(IsInterleavedCount(0));
  EXPECT_TRUE(IsInterleavedCount(1439));
  EXPECT_FALSE(IsInterleavedCount(1440));
  EXPECT_FALSE(IsInterleavedCount(1575));
  EXPECT_FALSE(IsInterleavedCount(0xffff));
}

TEST(ZebFrame, InterleavedLinePositions) {
  Frame planar = MakePlanar(1790);
  Frame woven{};
  PlanarToInterleaved(woven.data(), planar.data(), 1789);
  // Line 1: sample 12 at offset 140, picture byte 128 at 141, sample 23 at 272,
  // picture bytes 249..255 at 273..279.
  EXPECT_EQ(woven[140], planar[kSoundOffset + 12]);
  EXPECT_EQ(woven[141], planar[128]);
  EXPECT_EQ(woven[140 + 132], planar[kSoundOffset + 23]);
  EXPECT_EQ(woven[140 + 133], planar[128 + 121]);
  EXPECT_EQ(woven[140 + 139], planar[128 + 127]);
  // The rest of the sound follows the lines.
  EXPECT_EQ(woven[14840], planar[kSoundOffset + 1272]);
  EXPECT_EQ(woven[14840 + 516], planar[kSoundOffset + 1788]);
  EXPECT_EQ(woven[15358], 0);  // count field left to the caller
}

TEST(ZebFrame, RoundTripThroughInterleaved) {
  for (unsigned count : {0u, 1u, 300u, 1271u, 1272u, 1273u, 1312u, 1439u, 1750u, 1789u}) {
    SCOPED_TRACE(count);
    Frame planar = MakePlanar(count);
    Frame woven{};
    PlanarToInterleaved(woven.data(), planar.data(), count);
    Frame back{};
    InterleavedToPlanar(back.data(), woven.data(), count);
    for (size_t i = 0; i < kPictureBytes; ++i) ASSERT_EQ(back[i], planar[i]) << "picture byte " << i;
    // All 1272 line positions come back, and every sample that belongs to the frame.
    unsigned checked = std::max(count, kLineSamples);
    for (unsigned s = 0; s < checked; ++s)
      ASSERT_EQ(back[kSoundOffset + s], planar[kSoundOffset + s]) << "sample " << s;
  }
}

TEST(ZebFrame, RestIsLimitedToTheBuffer) {
  // A count far above the maximum copies only the 520 bytes up to the end.
  Frame woven;
  woven.fill(0x5a);
  Frame back{};
  InterleavedToPlanar(back.data(), woven.data(), 5000);
  EXPECT_EQ(back[15359], 0x5a);
  // With 1272 or fewer samples nothing is copied after the lines.
  Frame back2{};
  InterleavedToPlanar(back2.data(), woven.data(), 1272);
  EXPECT_EQ(back2[14840], 0);
}

}  // namespace
}  // namespace zebformat
