// The shape of pictures whose pixels are not square.
#include <gtest/gtest.h>

#include <climits>

#include "zebconv/convert.h"
#include "zebconv/pixel_aspect.h"

namespace zebconv {
namespace {

TEST(PixelAspectTest, ShapeWidthRoundsToTheNearestPixel) {
  struct Case {
    int width, num, den, shaped;
  } cases[] = {
      {720, 64, 45, 1024},  // 16:9 PAL DVD
      {720, 16, 15, 768},   // 4:3 PAL DVD
      {720, 8, 9, 640},     // 4:3 NTSC DVD
      {720, 10, 11, 655},   // 654.5: halves go up
      {720, 32, 27, 853},   // 16:9 NTSC DVD, 853.33
      {1440, 4, 3, 1920},   // HDV
      {352, 1, 1, 352},     // square
      {352, 0, 1, 352},     // unset
      {352, 1, 0, 352},
      {352, -4, 3, 352},
      {352, 9, 1, 352},     // beyond eight times: not a shape
      {352, 1, 9, 352},
      {352, 8, 1, 2816},    // eight times is still one
      {32768, INT_MAX, INT_MAX - 1, 32768},  // wide arithmetic
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShapeWidth(c.width, c.num, c.den), c.shaped) << c.width << " " << c.num << ":" << c.den;
  }
}

TEST(PixelAspectTest, TurnedPicturesTakeTheirShapeBeforeTheTurn) {
  Orientation quarter;  // a quarter turn: the sides swap
  quarter.a = 0;
  quarter.b = 1;
  quarter.c = -1;
  quarter.d = 0;
  PictureShape upright = ShapeOfPicture(720, 576, 64, 45, Orientation{});
  EXPECT_EQ(upright.width, 1024);
  EXPECT_EQ(upright.height, 576);
  PictureShape turned = ShapeOfPicture(720, 576, 64, 45, quarter);
  EXPECT_EQ(turned.width, 576);
  EXPECT_EQ(turned.height, 1024);
}

// The size table counts from the shape: a 16:9 720 x 576 picture sized as
// a square-pixel 1024 x 576 one.
TEST(PixelAspectTest, SizeTableOfAnAnamorphicPicture) {
  const PictureShape s = ShapeOfPicture(720, 576, 64, 45, Orientation{});
  ImageSize size = DeriveImageSize(128, 0, s.width, s.height, false);
  EXPECT_EQ(size.w, 128);
  EXPECT_EQ(size.h, 72);
  size = DeriveImageSize(128, 0, s.width, s.height, true);
  EXPECT_EQ(size.h, 90);
  size = DeriveImageSize(0, 106, s.width, s.height, false);
  EXPECT_EQ(size.w, 188);
}

}  // namespace
}  // namespace zebconv
