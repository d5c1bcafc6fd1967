#include "zebview/engine/yjk.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "zebformat/frame.h"

namespace {

using namespace zebformat;

uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// The decoding written out the long way, for comparison.
uint32_t ReferenceYJK(int y, int j, int k) {
  // Six-bit two's complement: 31 stays 31, 32 becomes -32 and 61 becomes -3.
  int J = j >= 32 ? j - 64 : j;
  int K = k >= 32 ? k - 64 : k;
  auto clamp = [](int v) { return v < 0 ? 0 : v > 31 ? 31 : v; };
  // Stretches 0..31 over 0..255: 16 gives 128 + 4 = 132 and 31 gives 248 + 7 = 255.
  auto widen = [](int v) { return v * 8 + v / 4; };
  int r = clamp(y + J);
  int g = clamp(y + K);
  // Each quotient truncates toward zero on its own, so the terms can't be merged: y=20, J=-3, K=-5
  // gives 25 + 1 + 1 = 27, widened to 222.
  int b = clamp(5 * y / 4 - K / 4 - J / 2);
  return Rgb(widen(r), widen(g), widen(b));
}

struct PixelCase {
  int y, j, k;  // j and k signed here, passed as 6-bit fields
  int r, g, b;
};

TEST(YJK24, KnownColours) {
  // The last case clamps at both ends: red is 31 - 32 = -1, green 31 + 31 = 62.
  const PixelCase cases[] = {
      {31, 0, 0, 255, 255, 255},   {0, 0, 0, 0, 0, 0},          {0, 31, 0, 255, 0, 0},
      {16, 0, 0, 132, 132, 165},   {16, 0, -1, 132, 123, 165},  {20, -3, -5, 140, 123, 222},
      {31, -32, 31, 0, 255, 255},
  };
  for (const PixelCase& c : cases) {
    EXPECT_EQ(YJK24(c.y, c.j & 63, c.k & 63), Rgb(c.r, c.g, c.b))
        << "y=" << c.y << " J=" << c.j << " K=" << c.k;
  }
}

TEST(YJK24, EveryInputMatchesTheFormulas) {
  for (int y = 0; y < 32; ++y)
    for (int j = 0; j < 64; ++j)
      for (int k = 0; k < 64; ++k) ASSERT_EQ(YJK24(y, j, k), ReferenceYJK(y, j, k)) << y << " " << j << " " << k;
}

struct GroupCase {
  std::array<uint8_t, 4> bytes;
  std::array<uint32_t, 4> pixels;
};

TEST(DecodeYJK32, GroupsAndRowOrder) {
  const GroupCase cases[] = {
      {{128, 128, 128, 128}, {Rgb(132, 132, 165), Rgb(132, 132, 165), Rgb(132, 132, 165), Rgb(132, 132, 165)}},
      // K = 61 - 64 = -3, J = 2.
      {{253, 255, 2, 0}, {Rgb(255, 231, 255), Rgb(255, 231, 255), Rgb(16, 0, 0), Rgb(16, 0, 0)}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const GroupCase& c : cases) {
    std::vector<uint8_t> src(kPictureBytes, 0);
    // The group at the start of the top line and at the end of the bottom line.
    std::copy(c.bytes.begin(), c.bytes.end(), src.begin());
    std::copy(c.bytes.begin(), c.bytes.end(), src.end() - 4);
    // A filler no decoded pixel can equal, so a skipped pixel shows.
    std::vector<uint32_t> dst(kPixelCount, 0xdeadbeef);
    EXPECT_EQ(DecodeYJK32(dst.data(), src.data()), 1);
    for (int i = 0; i < 4; ++i) {
      // Top line -> last row of memory; bottom line -> first row.
      EXPECT_EQ(dst[105 * 128 + i], c.pixels[i]) << i;
      EXPECT_EQ(dst[124 + i], c.pixels[i]) << i;
    }
    EXPECT_EQ(dst[105 * 128 + 4], 0u);  // black
  }
}

TEST(DecodeYJK32, EveryPixelAsTheSingleDecoderGivesIt) {
  std::mt19937 rng(42);
  std::vector<uint8_t> src(kPictureBytes);
  for (uint8_t& b : src) b = static_cast<uint8_t>(rng());
  std::vector<uint32_t> dst(kPixelCount);
  DecodeYJK32(dst.data(), src.data());
  for (int line = 0; line < kPictureHeight; ++line) {
    for (int x = 0; x < kPictureWidth; ++x) {
      // Four pixels share one J and K: x = 6 uses the group at 4 and takes its brightness from
      // g[2].
      const uint8_t* g = &src[line * 128 + (x & ~3)];
      int k = (g[1] & 7) * 8 + (g[0] & 7);
      int j = (g[3] & 7) * 8 + (g[2] & 7);
      ASSERT_EQ(dst[(105 - line) * 128 + x], ReferenceYJK(g[x & 3] >> 3, j, k)) << line << "," << x;
    }
  }
}

}  // namespace
