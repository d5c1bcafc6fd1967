// The scaler's row reduction by whole factors: the SSE2 code against the
// plain code (the same bytes), and whole pictures of the sizes people meet
// against the walk.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "zebconv/scale.h"

namespace zebconv {
namespace {

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) {
    seed = seed * 1664525 + 1013904223;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return v;
}

#if ZEBCONV_SCALE_SSE2
TEST(ScaleSimdTest, Sse2ReductionIsThePlainOneByteForByte) {
  const int factors[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 30, 31, 64, 257, 258};
  for (int b : factors) {
    for (int m : {1, 2, 3, 13, 128}) {
      const ResamplePlan plan = MakeResamplePlan(b * m, m);
      ASSERT_EQ(plan.a, 1);
      // The row exactly as long as its pixels, so that reads past its end
      // would be seen by the address sanitizer; saturated rows test the
      // 16-bit sums at their limit.
      for (int fill : {-1, 0, 255}) {
        std::vector<uint8_t> row = RandomBytes(static_cast<size_t>(b) * m * 3, b * 131 + m);
        if (fill >= 0) row.assign(row.size(), static_cast<uint8_t>(fill));
        for (int i0 : {0, m / 2}) {
          std::vector<uint8_t> plain(static_cast<size_t>(m) * 3, 1), sse2(plain);
          ReduceRowPlain(plan, row.data(), plain.data(), i0, m);
          ReduceRowSse2(plan, row.data(), sse2.data(), i0, m);
          ASSERT_EQ(sse2, plain) << "factor " << b << " outputs " << m << " from " << i0;
        }
      }
    }
  }
}

TEST(ScaleSimdTest, Sse2DownPassIsThePlainOneByteForByte) {
  // Heights down and up (whole and broken factors, sums at the 16-bit
  // limit and past it), widths with and without a tail of 16 bytes.
  const int heights[][2] = {{480, 106}, {480, 96}, {720, 106}, {1080, 106}, {2160, 106},
                            {257, 1},   {258, 1},  {1000, 3},  {100, 37},   {37, 100},
                            {106, 106}, {2, 1}};
  for (const auto& hh : heights) {
    for (int w : {128, 13, 1}) {
      for (int fill : {-1, 255}) {
        const int sw = w * 2, sh = hh[0], h = hh[1];
        std::vector<uint8_t> rows = RandomBytes(SourceStride(sw) * sh, sh * 7 + w);
        if (fill >= 0) rows.assign(rows.size(), static_cast<uint8_t>(fill));
        ImageScale scale = MakeImageScale(sw, sh, w, h);
        ASSERT_TRUE(StartScale(scale));
        for (int r = 0; r < sh; ++r) {
          const size_t fromBottom = static_cast<size_t>(sh - 1 - r);
          ScaleSourceRow(scale, rows.data() + fromBottom * SourceStride(sw), r);
        }
        std::vector<uint8_t> plain(static_cast<size_t>(w) * h * 3, 1), sse2(plain);
        FinishScalePlain(scale, plain.data());
        FinishScaleSse2(scale, sse2.data());
        ASSERT_EQ(sse2, plain) << sh << " rows to " << h << ", " << w << " wide";
      }
    }
  }
}
#endif

// Each scaled pixel from its source block, summed one sample at a time:
// across first with its own truncation, then down, as the scaler does.
std::vector<uint8_t> WalkScale(const std::vector<uint8_t>& rows, int sw, int sh, int w, int h) {
  const int bx = sw / w, by = sh / h;  // whole factors only
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        int down = 0;
        for (int j = 0; j < by; ++j) {
          const uint8_t* s = rows.data() + (static_cast<size_t>(r) * by + j) * SourceStride(sw);
          int across = 0;
          for (int i = 0; i < bx; ++i) across += s[(static_cast<size_t>(x) * bx + i) * 3 + c];
          down += across / bx;
        }
        out[(static_cast<size_t>(r) * w + x) * 3 + c] = static_cast<uint8_t>(down / by);
      }
  return out;
}

TEST(ScaleSimdTest, SourcesPeopleMeetScaleToTheWalk) {
  // 1280, 1920 and 3840 pixels wide to 128 (factors 10, 15, 30), and 640.
  const int sizes[][4] = {{1280, 720, 128, 72}, {1920, 1080, 128, 72}, {3840, 2160, 128, 72},
                          {640, 480, 128, 96}};
  for (const auto& size : sizes) {
    const int sw = size[0], sh = size[1], w = size[2], h = size[3];
    const std::vector<uint8_t> rows = RandomBytes(SourceStride(sw) * sh, sw);
    ImageScale scale = MakeImageScale(sw, sh, w, h);
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
    ASSERT_TRUE(ScaleImage(scale, out.data(), rows.data()));
    ASSERT_EQ(out, WalkScale(rows, sw, sh, w, h)) << sw << "x" << sh;
  }
}

}  // namespace
}  // namespace zebconv
