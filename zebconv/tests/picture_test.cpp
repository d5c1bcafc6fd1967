// The scaler, the grey conversion, the size table, placement and the four
// encoders.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numeric>
#include <vector>

#include "zebconv/convert.h"
#include "zebconv/encode.h"
#include "zebconv/scale.h"
#include "zebformat/frame.h"

namespace zebconv {
namespace {

using Picture = std::vector<uint8_t>;
using Frame = std::array<uint8_t, zebformat::kFrameBytes>;

Picture Uniform(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  Picture p(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < p.size(); i += 3) {
    p[i] = b;
    p[i + 1] = g;
    p[i + 2] = r;
  }
  return p;
}

std::array<uint8_t, 4> Group(const Frame& f, int line, int group) {
  const uint8_t* p = f.data() + line * 128 + group * 4;
  return {p[0], p[1], p[2], p[3]};
}

using Bytes4 = std::array<uint8_t, 4>;

// One line of samples scaled with the walk, first channel only.
std::vector<int> Resample(const std::vector<int>& in, int m) {
  ResamplePlan plan = MakeResamplePlan(static_cast<int>(in.size()), m);
  std::vector<uint8_t> src(in.begin(), in.end());
  std::vector<uint8_t> dst(m);
  ResampleLine(plan, src.data(), 1, dst.data(), 1, 1);
  return std::vector<int>(dst.begin(), dst.end());
}

TEST(ScaleTest, AreaAveragingExamples) {
  // 3 to 2: (2 p0 + p1) / 3 and (p1 + 2 p2) / 3.
  EXPECT_EQ(Resample({30, 60, 91}, 2), (std::vector<int>{40, 80}));
  // 2 to 3: p0, (p0 + p1) / 2, p1.
  EXPECT_EQ(Resample({10, 21}, 3), (std::vector<int>{10, 15, 21}));
  // Reductions average whole pixels; ratios are reduced by their gcd.
  EXPECT_EQ(Resample({0, 255, 100, 100, 7, 9}, 3), (std::vector<int>{127, 100, 8}));
  EXPECT_EQ(Resample({1, 2, 3, 4}, 4), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Resample({200, 100, 50}, 1), (std::vector<int>{116}));
  ResamplePlan plan = MakeResamplePlan(640, 128);
  EXPECT_EQ(plan.a, 1);
  EXPECT_EQ(plan.b, 5);
}

TEST(ScaleTest, SumDividerIsExactDivision) {
  // Every sum a scaler can make (0..255 * d) for small divisors, and the
  // sums around each multiple for large ones, on both sides of the limit
  // where it falls back to plain division.
  for (int d = 1; d <= 300; ++d) {
    SumDivider divide(d);
    for (int n = 0; n <= 255 * d; ++n) ASSERT_EQ(divide(n), n / d) << n << " / " << d;
  }
  for (int d : {4096, 65535, 65659, 65660, 65661, 100000, 7000000}) {
    SumDivider divide(d);
    for (int k = 0; k <= 255; ++k) {
      for (int64_t n : {int64_t{k} * d - 1, int64_t{k} * d, int64_t{k} * d + 1}) {
        if (n < 0 || n > int64_t{255} * d) continue;
        ASSERT_EQ(divide(static_cast<int>(n)), n / d) << n << " / " << d;
      }
    }
  }
}

// The walk exactly as described, one sample at a time: the reference for
// the scaler's faster paths.
std::vector<uint8_t> ReferenceScale(const std::vector<uint8_t>& rows, int sw, int sh, int w,
                                    int h) {
  auto walk = [](const uint8_t* src, size_t srcStep, int n, uint8_t* dst, size_t dstStep,
                 int m) {
    int g = std::gcd(n, m), a = m / g, b = n / g;
    int source = 0, left = a;
    for (int i = 0; i < m; ++i) {
      int need = b, sum[3] = {0, 0, 0};
      while (need > 0) {
        int t = std::min(need, left);
        for (int c = 0; c < 3; ++c) sum[c] += t * src[source * srcStep + c];
        need -= t;
        left -= t;
        if (left == 0) {
          ++source;
          left = a;
        }
      }
      for (int c = 0; c < 3; ++c) dst[i * dstStep + c] = static_cast<uint8_t>(sum[c] / b);
    }
  };
  std::vector<uint8_t> temp(static_cast<size_t>(w) * sh * 3), out(static_cast<size_t>(w) * h * 3);
  for (int r = 0; r < sh; ++r)
    walk(rows.data() + r * SourceStride(sw), 3, sw, temp.data() + r * w * 3, 3, w);
  for (int x = 0; x < w; ++x) walk(temp.data() + x * 3, w * 3, sh, out.data() + x * 3, w * 3, h);
  return out;
}

TEST(ScaleTest, AgreesWithTheWalkOnRandomPictures) {
  uint32_t seed = 7;
  auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 8; };
  const int sizes[][4] = {{640, 480, 128, 106}, {320, 240, 128, 96}, {318, 17, 160, 40},
                          {7, 5, 13, 11},       {100, 3, 3, 100},   {1, 1, 4, 3},
                          {720, 576, 128, 120}, {33, 65, 32, 64},   {5, 9, 5, 9}};
  for (const auto& size : sizes) {
    const int sw = size[0], sh = size[1], w = size[2], h = size[3];
    std::vector<uint8_t> rows(SourceStride(sw) * sh);
    for (auto& byte : rows) byte = static_cast<uint8_t>(next());
    ImageScale scale = MakeImageScale(sw, sh, w, h);
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
    ASSERT_TRUE(ScaleImage(scale, out.data(), rows.data()));
    ASSERT_EQ(out, ReferenceScale(rows, sw, sh, w, h)) << sw << "x" << sh << " to " << w << "x" << h;
  }
}

TEST(ScaleTest, SameSizeIsACopyAndRowsKeepTheirOrder) {
  const int sw = 5, sh = 3;
  const size_t stride = SourceStride(sw);
  ASSERT_EQ(stride, 16u);
  std::vector<uint8_t> rows(stride * sh, 0xee);  // padding bytes must not leak
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw * 3; ++x) rows[y * stride + x] = static_cast<uint8_t>(y * 50 + x);
  ImageScale scale = MakeImageScale(sw, sh, sw, sh);
  Picture out(sw * sh * 3);
  ASSERT_TRUE(ScaleImage(scale, out.data(), rows.data()));
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw * 3; ++x) EXPECT_EQ(out[y * sw * 3 + x], y * 50 + x);
}

TEST(ScaleTest, WidthNotAMultipleOfFourIsReadAtItsPaddedStride) {
  // A vertical stripe at column 100 of a 318-pixel source must stay in one
  // column on every row (a wrong stride would slant it).
  const int sw = 318, sh = 20;
  const size_t stride = SourceStride(sw);
  ASSERT_EQ(stride, 956u);
  std::vector<uint8_t> rows(stride * sh, 0);
  for (int y = 0; y < sh; ++y)
    for (int c = 0; c < 3; ++c) rows[y * stride + 100 * 3 + c] = 255;
  ImageScale scale = MakeImageScale(sw, sh, 159, 10);  // exactly half
  Picture out(159 * 10 * 3);
  ASSERT_TRUE(ScaleImage(scale, out.data(), rows.data()));
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 159; ++x) {
      int expect = x == 50 ? 127 : 0;
      ASSERT_EQ(out[(y * 159 + x) * 3], expect) << "x " << x << " y " << y;
    }
  }
}

TEST(ScaleTest, TwoDimensionsAverageAreas) {
  // 4x2 source to 2x1: each output pixel is the mean of a 2x2 block.
  const int sw = 4, sh = 2;
  std::vector<uint8_t> rows(SourceStride(sw) * sh, 0);
  const int values[2][4] = {{10, 20, 100, 200}, {30, 40, 0, 4}};
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x)
      for (int c = 0; c < 3; ++c) rows[y * SourceStride(sw) + x * 3 + c] = values[y][x] + c;
  ImageScale scale = MakeImageScale(sw, sh, 2, 1);
  Picture out(2 * 3);
  ASSERT_TRUE(ScaleImage(scale, out.data(), rows.data()));
  EXPECT_EQ(out, (Picture{25, 26, 27, 76, 77, 78}));
}

TEST(MonoImageTest, GreyValues) {
  struct Case {
    uint8_t b, g, r;
    int v;
  } cases[] = {{0, 255, 0, 152}, {0, 0, 255, 75}, {255, 0, 0, 26}, {255, 255, 255, 255},
               {0, 0, 0, 0}};
  for (const Case& c : cases) {
    Picture p = Uniform(2, 1, c.b, c.g, c.r);
    EXPECT_TRUE(MonoImage(p.data(), 2, 1));
    EXPECT_EQ(p, Picture(6, static_cast<uint8_t>(c.v)));
  }
}

TEST(DeriveImageSizeTest, SizeTable) {
  struct Case {
    int hsize, vsize, sw, sh;
    bool adjust;
    int64_t w, h;
  } cases[] = {
      {0, 0, 320, 240, false, 320, 240},
      {0, 0, 320, 240, true, 320, 240},
      {128, 0, 320, 240, false, 128, 96},
      {128, 0, 320, 240, true, 128, 120},
      {0, 106, 320, 240, false, 141, 106},
      {0, 106, 320, 240, true, 113, 106},
      {100, 50, 320, 240, false, 100, 50},
      {100, 50, 320, 240, true, 100, 125},
      // Sizes that come out at 0 or below are for the driver to refuse.
      {1, 0, 640, 480, false, 1, 0},
      {-8, 0, 320, 240, false, -8, -6},
      // Wide arithmetic: no overflow for large options.
      {2000000000, 0, 2, 30000, true, 2000000000, 37500000000000LL},
  };
  for (const Case& c : cases) {
    ImageSize s = DeriveImageSize(c.hsize, c.vsize, c.sw, c.sh, c.adjust);
    EXPECT_EQ(s.w, c.w) << c.hsize << " " << c.vsize << " " << c.adjust;
    EXPECT_EQ(s.h, c.h) << c.hsize << " " << c.vsize << " " << c.adjust;
  }
}

TEST(LayoutTest, InterleavedExactlyWhenReadersSayInterleaved) {
  EXPECT_FALSE(UsesInterleavedLayout(9));   // 1750 samples
  EXPECT_FALSE(UsesInterleavedLayout(10));  // 1575
  EXPECT_TRUE(UsesInterleavedLayout(11));   // 1431 and 1432
  EXPECT_TRUE(UsesInterleavedLayout(12));
  EXPECT_TRUE(UsesInterleavedLayout(30));
  EXPECT_TRUE(UsesInterleavedLayout(100000));
}

TEST(EncodeTest, UniformColourGroups) {
  struct Case {
    const char* name;
    uint8_t b, g, r;
    Bytes4 bytes;
  } cases[] = {
      {"black", 0, 0, 0, {0x00, 0x00, 0x00, 0x00}},
      {"white", 255, 255, 255, {0xDC, 0xD8, 0xDC, 0xD8}},
      {"grey", 128, 128, 128, {0x72, 0x70, 0x72, 0x70}},
      {"red", 0, 0, 255, {0x38, 0x3F, 0x38, 0x3B}},
      {"green", 0, 255, 0, {0x1C, 0x1B, 0x1C, 0x1F}},
      {"blue", 255, 0, 0, {0x78, 0x7E, 0x78, 0x7E}},
  };
  for (const Case& c : cases) {
    Picture p = Uniform(128, 106, c.b, c.g, c.r);
    Frame f{};
    EXPECT_TRUE(EncodeYJK(f.data(), p.data(), 128, 106));
    for (int line : {0, 53, 105})
      for (int g : {0, 17, 31}) EXPECT_EQ(Group(f, line, g), c.bytes) << c.name;
  }
}

TEST(EncodeTest, DitheredColourGroups) {
  Frame f{};
  Picture black = Uniform(128, 106, 0, 0, 0);
  EncodeYJKDither(f.data(), black.data(), 128, 106);
  for (int line = 0; line < 106; ++line) {
    Bytes4 expect = line % 2 == 0 ? Bytes4{0x07, 0x07, 0x07, 0x07} : Bytes4{0x0F, 0x07, 0x0F, 0x07};
    ASSERT_EQ(Group(f, line, 5), expect) << line;
  }
  Picture white = Uniform(128, 106, 255, 255, 255);
  EncodeYJKDither(f.data(), white.data(), 128, 106);
  for (int line = 0; line < 106; ++line) {
    Bytes4 expect = line % 4 == 0   ? Bytes4{0xDC, 0xE0, 0xDC, 0xE0}
                    : line % 4 == 3 ? Bytes4{0xEB, 0xE0, 0xEB, 0xE0}
                                    : Bytes4{0xE3, 0xE0, 0xE3, 0xE0};
    ASSERT_EQ(Group(f, line, 31), expect) << line;
  }
}

TEST(EncodeTest, GreyEncoders) {
  Frame f{};
  Picture grey100 = Uniform(128, 106, 100, 100, 100);
  EncodeMonoDither(f.data(), grey100.data(), 128, 106);
  EXPECT_EQ(Group(f, 0, 0), (Bytes4{0x60, 0x68, 0x60, 0x68}));
  EXPECT_EQ(Group(f, 1, 0), (Bytes4{0x68, 0x60, 0x68, 0x60}));  // 106, 102
  EncodeMono(f.data(), grey100.data(), 128, 106);
  EXPECT_EQ(Group(f, 1, 3), (Bytes4{0x60, 0x60, 0x60, 0x60}));
  for (int v : {0, 255}) {
    Picture p = Uniform(128, 106, v, v, v);
    EncodeMonoDither(f.data(), p.data(), 128, 106);
    uint8_t expect = v == 0 ? 0x00 : 0xF8;
    for (size_t i = 0; i < zebformat::kPictureBytes; ++i) ASSERT_EQ(f[i], expect) << v << " " << i;
  }
}

// A picture whose every line holds its own number (from the top) in the
// blue byte of every pixel and whose every column holds its number in green.
Picture Numbered(int w, int h) {
  Picture p(static_cast<size_t>(w) * h * 3, 0);
  for (int t = 0; t < h; ++t) {
    int row = h - 1 - t;  // bottom line first
    for (int x = 0; x < w; ++x) {
      p[(row * w + x) * 3] = static_cast<uint8_t>(t);
      p[(row * w + x) * 3 + 1] = static_cast<uint8_t>(x);
    }
  }
  return p;
}

// Which picture line (from the top) output line y shows, read back through
// EncodeMono, which keeps the blue byte; -1 for a zero line.
int ShownLine(const Frame& f, int y) {
  bool zero = true;
  for (int x = 0; x < 128; ++x) zero = zero && f[y * 128 + x] == 0;
  return zero ? -1 : f[y * 128 + 64];
}

TEST(PlacementTest, LinesAreCentredCutOrPadded) {
  struct Case {
    int h;
    int firstShown;  // picture line on the first non-zero output line
    int top;         // first non-zero output line
    int bottom;      // one past the last
  } cases[] = {
      {106, 0, 0, 106}, {96, 0, 5, 101}, {105, 0, 0, 105},
      {107, 1, 0, 106}, {120, 7, 0, 106}, {121, 8, 0, 106},
  };
  for (const Case& c : cases) {
    // Lines are numbered 8, 16, ... so EncodeMono keeps them apart, and line
    // 0 shows as 8 rather than as a zero byte.
    Picture p(static_cast<size_t>(128) * c.h * 3);
    for (int t = 0; t < c.h; ++t)
      for (int x = 0; x < 128 * 3; ++x)
        p[(c.h - 1 - t) * 128 * 3 + x] = static_cast<uint8_t>(8 + t * 8 % 240);
    Frame f{};
    EncodeMono(f.data(), p.data(), 128, c.h);
    for (int y = 0; y < 106; ++y) {
      int shown = ShownLine(f, y);
      if (y < c.top || y >= c.bottom) {
        EXPECT_EQ(shown, -1) << "h " << c.h << " y " << y;
      } else {
        int t = c.firstShown + (y - c.top);
        EXPECT_EQ(shown, 8 + t * 8 % 240) << "h " << c.h << " y " << y;
      }
    }
  }
}

TEST(PlacementTest, ColumnsAreCentredAndCut) {
  struct Case {
    int w;
    int firstColumn;  // picture column on output column 0
  } cases[] = {{128, 0}, {160, 16}, {161, 16}, {255, 63}};
  for (const Case& c : cases) {
    Picture p(static_cast<size_t>(c.w) * 106 * 3);
    for (int i = 0; i < c.w * 106; ++i) p[i * 3] = static_cast<uint8_t>(i % c.w);
    Frame f{};
    EncodeMono(f.data(), p.data(), c.w, 106);
    for (int x = 0; x < 128; ++x) {
      ASSERT_EQ(f[50 * 128 + x], (c.firstColumn + x) & ~7) << "w " << c.w << " x " << x;
    }
  }
}

TEST(PlacementTest, NarrowPicturesHaveZeroBytesBeside) {
  // 100 columns: c0 = -14, so output columns 14..113 carry the picture.
  // Whole groups outside are zero with every encoder, even the dithered
  // ones that would not encode black as zero.
  Picture p = Uniform(100, 106, 200, 200, 200);
  using Encoder = bool (*)(uint8_t*, const uint8_t*, int, int);
  for (Encoder encode : {EncodeYJK, EncodeYJKDither, EncodeMono, EncodeMonoDither}) {
    Frame f;
    f.fill(0x55);
    encode(f.data(), p.data(), 100, 106);
    for (int y = 0; y < 106; ++y) {
      for (int x = 0; x < 12; ++x) ASSERT_EQ(f[y * 128 + x], 0) << x;
      for (int x = 116; x < 128; ++x) ASSERT_EQ(f[y * 128 + x], 0) << x;
      for (int x = 16; x < 112; ++x) ASSERT_NE(f[y * 128 + x] & 0xF8, 0) << x;
    }
  }
  // The groups that straddle the edge: outside pixels are black, the
  // group's colour is shared.
  Frame f{};
  EncodeMono(f.data(), p.data(), 100, 106);
  EXPECT_EQ(Group(f, 0, 3), (Bytes4{0, 0, 200 & ~7, 200 & ~7}));
  EXPECT_EQ(Group(f, 0, 28), (Bytes4{200 & ~7, 200 & ~7, 0, 0}));
}

TEST(PlacementTest, PictureLinesComeFromTheBottomUpBuffer) {
  Picture p = Numbered(128, 106);
  Frame f{};
  EncodeMono(f.data(), p.data(), 128, 106);
  for (int y = 0; y < 106; ++y) EXPECT_EQ(f[y * 128], y & ~7) << y;
}

}  // namespace
}  // namespace zebconv
