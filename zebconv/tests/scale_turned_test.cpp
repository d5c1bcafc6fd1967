// Scaling a turned or mirrored picture from its coded rows: the bytes are
// those of turning the whole picture upright and scaling it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "zebconv/orientation.h"
#include "zebconv/scale.h"
#include "zebconv/scale_turned.h"

namespace zebconv {
namespace {

TEST(ScaleTurnedTest, TheBytesAreThoseOfTheTurnedPictureScaled) {
  // Every turn by quarters, mirrored or not: a b c d of Orientation.
  const Orientation turns[] = {{1, 0, 0, 1},  {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0},
                               {-1, 0, 0, 1}, {1, 0, 0, -1}, {0, 1, 1, 0},   {0, -1, -1, 0}};
  struct Case {
    int cw, ch;            // coded size
    int left, top, sw, sh;  // the cut of the shown picture (sw 0: all of it)
    int w, h;              // scaled size
    bool visibleOnly;
  } cases[] = {
      {192, 108, 0, 0, 0, 0, 128, 106, true},   // shown 108 wide: scaled up across
      {256, 144, 0, 0, 0, 0, 128, 106, true},   // 144 to 128: not a whole factor
      {384, 256, 0, 0, 0, 0, 128, 96, true},    // 256 to 128: a whole factor
      {203, 157, 0, 0, 0, 0, 61, 77, false},    // odd sizes, the whole picture
      {203, 157, 9, 14, 100, 120, 50, 60, true},  // a cut out of the shown picture
      {640, 360, 0, 0, 0, 0, 640, 106, true},   // wider than the area
      {31, 17, 0, 0, 0, 0, 128, 106, true},     // scaled up both ways
      {40, 600, 0, 0, 0, 0, 2, 50, false},      // 300 shown columns a sample: sums past 16 bits
  };
  uint32_t seed = 11;
  for (const Case& c : cases) {
    std::vector<uint8_t> coded(static_cast<size_t>(c.cw) * c.ch * 3);
    for (uint8_t& b : coded) {
      seed = seed * 1664525 + 1013904223;
      b = static_cast<uint8_t>(seed >> 24);
    }
    for (const Orientation& o : turns) {
      const int uw = o.ShownWidth(c.cw, c.ch), uh = o.ShownHeight(c.cw, c.ch);
      const int sw = c.sw > 0 ? c.sw : uw, sh = c.sw > 0 ? c.sh : uh;
      if (c.left + sw > uw || c.top + sh > uh) continue;
      SCOPED_TRACE(testing::Message() << c.cw << "x" << c.ch << " cut " << sw << "x" << sh << "+"
                                      << c.left << "+" << c.top << " to " << c.w << "x" << c.h
                                      << ", turn " << o.a << " " << o.b << " " << o.c << " " << o.d);
      // The way without the coded rows: the picture turned whole, scaled.
      const size_t stride = SourceStride(uw);
      std::vector<uint8_t> upright(stride * uh);
      TurnPicture(o, coded.data(), static_cast<size_t>(c.cw) * 3, c.cw, c.ch, upright.data(), stride);
      ImageScale whole = MakeImageScale(sw, sh, c.w, c.h, c.visibleOnly);
      std::vector<uint8_t> expected(static_cast<size_t>(c.w) * c.h * 3, 0x5A);
      const uint8_t* bottom = upright.data() + (c.top + sh - 1) * stride + c.left * 3;
      ASSERT_TRUE(ScaleImage(whole, expected.data(), bottom, -static_cast<ptrdiff_t>(stride)));

      ImageScale scale = MakeImageScale(sw, sh, c.w, c.h, c.visibleOnly);
      TurnedScale turned;
      std::vector<uint8_t> got(expected.size(), 0x5A);
      // Twice, as the work memory is kept from one picture to the next; the
      // second time with the rows from the bottom up.
      for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(turned.Start(scale, o, c.cw, c.ch, c.left, c.top));
        for (int i = 0; i < c.ch; ++i) {
          const int y = pass == 0 ? i : c.ch - 1 - i;
          turned.CodedRow(coded.data() + static_cast<size_t>(y) * c.cw * 3, y);
        }
        turned.Finish(got.data());
        ASSERT_EQ(got, expected) << "pass " << pass;
      }
    }
  }
}

}  // namespace
}  // namespace zebconv
