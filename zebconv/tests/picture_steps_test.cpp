// The steps between scaling and encoding: brightness, contrast, saturation
// and gamma, then grey, over the part of the picture the frame shows.
#include "zebconv/picture_steps.h"

#include <gtest/gtest.h>

#include <vector>

#include "zebconv/options.h"

namespace zebconv {
namespace {

// Runs chosen adjustments over small pictures and compares the bytes that come out. One-pixel
// pictures go through Adjusted against a table of worked values, and a picture wider than the
// frame shows which columns may change. Options are built by With, and PictureSteps rewrites the
// pixels in place.
struct Bgr {
  int b, g, r;
  bool operator==(const Bgr&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Bgr; a
// failure then prints the channels as numbers.
void PrintTo(const Bgr& p, std::ostream* os) { *os << "(" << p.b << ", " << p.g << ", " << p.r << ")"; }

// gammaMilli is in thousandths, so 1000 leaves the picture as it is and 2000 is gamma 2; the other
// three are neutral at 0.
ConvertOptions With(int bright, int contrast, int saturation, int gammaMilli, bool mono = false) {
  ConvertOptions o;
  o.bright = bright;
  o.contrast = contrast;
  o.saturation = saturation;
  o.gammaMilli = gammaMilli;
  o.mono = mono;
  return o;
}

Bgr Adjusted(const ConvertOptions& o, Bgr in) {
  uint8_t pixel[3] = {static_cast<uint8_t>(in.b), static_cast<uint8_t>(in.g),
                      static_cast<uint8_t>(in.r)};
  PictureSteps(o, 1, 1).Apply(pixel);
  return {pixel[0], pixel[1], pixel[2]};
}

// Two rows pin the order of steps. Gamma takes 64 to 128, contrast about 128 leaves it there, and
// 10% of 255 makes 153; contrast first would darken 64 to 32. Saturation before grey gives 160,
// where grey first would give 159.
TEST(PictureStepsTest, EachAdjustmentGivesItsValues) {
  struct Case {
    const char* name;
    ConvertOptions options;
    Bgr in, out;
  } cases[] = {
      {"bright +20% of 255", With(20, 0, 0, 1000), {10, 100, 250}, {61, 151, 255}},
      {"bright -100", With(-100, 0, 0, 1000), {10, 100, 250}, {0, 0, 0}},
      {"contrast +50 about 128", With(0, 50, 0, 1000), {100, 200, 128}, {86, 236, 128}},
      {"contrast -100: middle grey", With(0, -100, 0, 1000), {0, 77, 255}, {128, 128, 128}},
      {"saturation -100: the grey of -MONO", With(0, 0, -100, 1000), {10, 100, 250}, {135, 135, 135}},
      {"saturation +100", With(0, 0, 100, 1000), {100, 150, 200}, {41, 141, 241}},
      {"saturation +50, halves upwards", With(0, 0, 50, 1000), {100, 150, 200}, {71, 146, 221}},
      {"gamma 2 lifts the shadows", With(0, 0, 0, 2000), {0, 64, 255}, {0, 128, 255}},
      {"gamma 0.5", With(0, 0, 0, 500), {128, 255, 0}, {64, 255, 0}},
      {"gamma, contrast, then brightness", With(10, 50, 0, 2000), {64, 64, 64}, {153, 153, 153}},
      {"grey after the adjustments", With(0, 0, 100, 1000, true), {100, 150, 200}, {160, 160, 160}},
  };
  for (const Case& c : cases) EXPECT_EQ(Adjusted(c.options, c.in), c.out) << c.name;
}

TEST(PictureStepsTest, NeutralValuesAndThePartNotShownKeepTheirBytes) {
  // 200 x 4: columns 36..163 are shown.
  const int w = 200, h = 4;
  // Rows are packed at w * 3 bytes, without padding.
  std::vector<uint8_t> picture(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 37 + i / 7);
  for (const ConvertOptions& o : {ConvertOptions{}, With(0, 0, 0, 1000)}) {
    std::vector<uint8_t> same = picture;
    PictureSteps(o, w, h).Apply(same.data());
    EXPECT_EQ(same, picture);
  }
  std::vector<uint8_t> adjusted = picture;
  PictureSteps(With(30, 20, -40, 1300), w, h).Apply(adjusted.data());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t at = (static_cast<size_t>(y) * w + x) * 3;
      // (200 - 128) / 2 = 36 columns are cut on either side.
      const bool shown = x >= 36 && x < 164;
      const bool same = adjusted[at] == picture[at] && adjusted[at + 1] == picture[at + 1] &&
                        adjusted[at + 2] == picture[at + 2];
      if (!shown) {
        EXPECT_TRUE(same) << x << "," << y;
      }
    }
  }
  // Without this, steps that changed nothing at all would pass the loop above.
  EXPECT_NE(adjusted, picture);
}

}  // namespace
}  // namespace zebconv
