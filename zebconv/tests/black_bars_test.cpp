// The rectangle outside a picture's black bars, and of several pictures.
#include "zebconv/black_bars.h"

#include <gtest/gtest.h>

#include <vector>

namespace zebconv {

void PrintTo(const CropRect& r, std::ostream* os) {
  *os << r.w << ":" << r.h << ":" << r.x << ":" << r.y;
}

namespace {

// A w x h picture, black but for the rectangle `bright` (grey 200), with
// bars of grey `barGrey` and a few stray pixels in them.
struct Picture {
  int w, h;
  std::vector<uint8_t> bytes;
  Picture(int w_, int h_, CropRect bright, int barGrey = 0, int strays = 0) : w(w_), h(h_) {
    bytes.assign(static_cast<size_t>(w) * h * 3, static_cast<uint8_t>(barGrey));
    for (int y = bright.y; y < bright.y + bright.h; ++y) {
      for (int x = bright.x; x < bright.x + bright.w; ++x) Set(x, y, 200);
    }
    for (int i = 0; i < strays; ++i) Set((i * 7) % w, 0, 255);
  }
  void Set(int x, int y, int v) {
    for (int c = 0; c < 3; ++c) bytes[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<uint8_t>(v);
  }
  CropRect Content() const { return PictureContent(bytes.data(), static_cast<size_t>(w) * 3, w, h); }
};

TEST(BlackBarsTest, ThePartOutsideTheBars) {
  struct Case {
    const char* name;
    Picture picture;
    CropRect content;
  } cases[] = {
      {"letterbox", Picture(320, 240, {0, 52, 320, 136}), {0, 52, 320, 136}},
      {"pillarbox", Picture(320, 240, {40, 0, 240, 240}), {40, 0, 240, 240}},
      {"both", Picture(64, 48, {5, 6, 50, 30}), {5, 6, 50, 30}},
      {"no bars", Picture(64, 48, {0, 0, 64, 48}), {0, 0, 64, 48}},
      // Grain of compression in the bars, and up to one pixel in 50 brighter.
      {"noisy bars", Picture(320, 240, {0, 52, 320, 136}, 30, 6), {0, 52, 320, 136}},
      {"bright strays", Picture(320, 240, {0, 52, 320, 136}, 0, 7), {0, 0, 320, 188}},
      {"black frame", Picture(64, 48, {0, 0, 0, 0}), {}},
      {"dark frame of a fade", Picture(64, 48, {0, 0, 0, 0}, 35), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.picture.Content(), c.content) << c.name;
}

TEST(BlackBarsTest, SeveralPicturesTogether) {
  EXPECT_EQ(Union({0, 52, 320, 136}, {}), (CropRect{0, 52, 320, 136}));
  EXPECT_EQ(Union({}, {4, 5, 6, 7}), (CropRect{4, 5, 6, 7}));
  EXPECT_EQ(Union({0, 60, 320, 100}, {10, 52, 300, 136}), (CropRect{0, 52, 320, 136}));
  EXPECT_TRUE(Union({}, {}).Empty());
}

}  // namespace
}  // namespace zebconv
