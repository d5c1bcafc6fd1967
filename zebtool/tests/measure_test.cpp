// PSNR and SSIM of a decoded picture against the scaled picture.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zebconv/encode.h"
#include "zebformat/frame.h"
#include "zebtool/measure.h"

namespace zebtool {
namespace {

constexpr int kW = zebformat::kPictureWidth, kH = zebformat::kPictureHeight;

// The decoded form (bottom row first, 0x00RRGGBB) of a w x h picture placed
// as the encoders place it; `outside` everywhere else.
std::vector<uint32_t> Placed(const std::vector<uint8_t>& picture, int w, int h, uint32_t outside) {
  std::vector<uint32_t> out(zebformat::kPixelCount, outside);
  const zebconv::Placement place = zebconv::PlacePicture(w, h);
  for (int y = place.top; y < place.bottom; ++y)
    for (int x = 0; x < kW; ++x) {
      const int px = place.c0 + x, t = place.first + (y - place.top);
      if (px < 0 || px >= w) continue;
      const uint8_t* s = &picture[(size_t(h - 1 - t) * w + px) * 3];
      out[size_t(kH - 1 - y) * kW + x] = uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
    }
  return out;
}

std::vector<uint8_t> Pattern(int w, int h) {
  std::vector<uint8_t> p(size_t(w) * h * 3);
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t((i * 37 + i / 7) % 200 + 20);
  return p;
}

TEST(MeasureTest, OnlyThePixelsThatCarryThePictureCount) {
  struct Case {
    int w, h;
  } cases[] = {{128, 106}, {50, 30}, {200, 150}, {7, 107}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const std::vector<uint8_t> p = Pattern(c.w, c.h);
    // Garbage outside the picture changes nothing.
    const PictureScore same = ScorePicture(Placed(p, c.w, c.h, 0xffffff).data(), p.data(), c.w, c.h);
    EXPECT_TRUE(std::isinf(same.psnr));
    EXPECT_EQ(same.mse, 0.0);
    EXPECT_NEAR(same.ssim, 1.0, 1e-12);
    EXPECT_EQ(same.pixels, int64_t{std::min(c.w, kW)} * std::min(c.h, kH));
  }
}

TEST(MeasureTest, KnownErrors) {
  const std::vector<uint8_t> p = Pattern(kW, kH);
  std::vector<uint32_t> decoded = Placed(p, kW, kH, 0);
  // Red 3 higher everywhere: a mean squared error of 9 / 3 per value.
  for (uint32_t& v : decoded) v += 3u << 16;
  const PictureScore s = ScorePicture(decoded.data(), p.data(), kW, kH);
  EXPECT_DOUBLE_EQ(s.mse, 3.0);
  EXPECT_NEAR(s.psnr, 10 * std::log10(255.0 * 255.0 / 3.0), 1e-9);
  // A uniform shift barely changes the structure.
  EXPECT_GT(s.ssim, 0.99);
  EXPECT_LT(s.ssim, 1.0);
  EXPECT_NEAR(PsnrOf(255.0 * 255.0), 0.0, 1e-12);
}

}  // namespace
}  // namespace zebtool
