// Turning pictures upright from display matrices: the turns by quarters,
// mirror images, and matrices that are left alone.
#include "zebconv/orientation.h"

#include <gtest/gtest.h>

#include <vector>

namespace zebconv {
namespace {

constexpr int32_t kOne = 1 << 16;

TEST(OrientationTest, MatricesAndTheirPictures) {
  // A 3 x 2 picture whose pixel values are 1..6 (left to right, top down),
  // shown as the matrix says.
  struct Case {
    const char* name;
    int32_t m[4];  // matrix entries 0, 1, 3 and 4
    int shownWidth;
    std::vector<int> shown;
  } cases[] = {
      {"as stored", {kOne, 0, 0, kOne}, 3, {1, 2, 3, 4, 5, 6}},
      {"90 clockwise", {0, kOne, -kOne, 0}, 2, {4, 1, 5, 2, 6, 3}},
      {"180", {-kOne, 0, 0, -kOne}, 3, {6, 5, 4, 3, 2, 1}},
      {"270 clockwise", {0, -kOne, kOne, 0}, 2, {3, 6, 2, 5, 1, 4}},
      {"mirrored", {-kOne, 0, 0, kOne}, 3, {3, 2, 1, 6, 5, 4}},
      {"mirrored and turned", {0, kOne, kOne, 0}, 2, {1, 4, 2, 5, 3, 6}},
      {"scaled by two", {2 * kOne, 0, 0, 2 * kOne}, 3, {1, 2, 3, 4, 5, 6}},
      // 45 degrees: no right angle, so the picture stays as stored.
      {"free angle", {46341, 46341, -46341, 46341}, 3, {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    const int32_t matrix[9] = {c.m[0], c.m[1], 0, c.m[2], c.m[3], 0, 0, 0, 1 << 30};
    const Orientation o = OrientationOfMatrix(matrix);
    const int w = o.ShownWidth(3, 2), h = o.ShownHeight(3, 2);
    ASSERT_EQ(w, c.shownWidth) << c.name;
    ASSERT_EQ(w * h, 6) << c.name;
    std::vector<uint8_t> src(2 * 9), dst(static_cast<size_t>(h) * w * 3, 0);
    for (int i = 0; i < 6; ++i) {
      src[i * 3] = src[i * 3 + 1] = src[i * 3 + 2] = static_cast<uint8_t>(i + 1);
    }
    TurnPicture(o, src.data(), 9, 3, 2, dst.data(), static_cast<size_t>(w) * 3);
    std::vector<int> got;
    for (int i = 0; i < w * h; ++i) got.push_back(dst[i * 3]);
    EXPECT_EQ(got, c.shown) << c.name;
  }
}

}  // namespace
}  // namespace zebconv
