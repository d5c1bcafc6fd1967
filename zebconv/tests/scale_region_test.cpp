// The scaler computing only the part of the picture that lands in the
// frame: which part that is, and that the encoded frame is the same as from
// the whole scaled picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "zebconv/encode.h"
#include "zebconv/scale.h"

namespace zebconv {
namespace {

TEST(ScaleRegionTest, TheShownPartIsWhereTheEncodersPlaceThePicture) {
  struct Case {
    int w, h;
    PictureRegion r;  // columns x0..x1, rows r0..r1 counted from the bottom
  } cases[] = {
      {128, 106, {0, 128, 0, 106}},  {100, 96, {0, 100, 0, 96}},
      {160, 106, {16, 144, 0, 106}}, {161, 107, {16, 144, 0, 106}},
      {640, 120, {256, 384, 7, 113}}, {129, 121, {0, 128, 7, 113}},
      {1, 1, {0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    PictureRegion r = VisibleRegion(c.w, c.h);
    EXPECT_EQ(r.x0, c.r.x0) << c.w << "x" << c.h;
    EXPECT_EQ(r.x1, c.r.x1) << c.w << "x" << c.h;
    EXPECT_EQ(r.r0, c.r.r0) << c.w << "x" << c.h;
    EXPECT_EQ(r.r1, c.r.r1) << c.w << "x" << c.h;
  }
}

TEST(ScaleRegionTest, EncodedFramesAreThoseOfTheWholePicture) {
  const int sw = 203, sh = 157;
  std::vector<uint8_t> rows(SourceStride(sw) * sh);
  uint32_t seed = 7;
  for (uint8_t& b : rows) {
    seed = seed * 1664525 + 1013904223;
    b = static_cast<uint8_t>(seed >> 24);
  }
  const int sizes[][2] = {{128, 106}, {203, 157}, {160, 120}, {161, 121}, {300, 107},
                          {406, 314}, {100, 80},  {129, 200}, {640, 480}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    ImageScale whole = MakeImageScale(sw, sh, w, h);
    ImageScale shown = MakeImageScale(sw, sh, w, h, true);
    std::vector<uint8_t> a(static_cast<size_t>(w) * h * 3, 0);
    std::vector<uint8_t> b(a.size(), 0xCD);
    // Twice, as the work memory is kept from one frame to the next.
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_TRUE(ScaleImage(whole, a.data(), rows.data()));
      ASSERT_TRUE(ScaleImage(shown, b.data(), rows.data()));
    }
    std::vector<uint8_t> fa(13568), fb(13568);
    EncodeYJK(fa.data(), a.data(), w, h);
    EncodeYJK(fb.data(), b.data(), w, h);
    EXPECT_EQ(fa, fb) << w << "x" << h;
    MonoImage(a.data(), w, h);
    MonoRegion(b.data(), w, VisibleRegion(w, h));
    EncodeMonoDither(fa.data(), a.data(), w, h);
    EncodeMonoDither(fb.data(), b.data(), w, h);
    EXPECT_EQ(fa, fb) << "grey " << w << "x" << h;
  }
}

}  // namespace
}  // namespace zebconv
