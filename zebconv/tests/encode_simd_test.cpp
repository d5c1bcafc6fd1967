// EncodeYJK's SSE2 code against its plain code: the same bytes for colours
// all over the cube and pictures of every placement.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "zebconv/encode.h"
#include "zebformat/frame.h"

namespace zebconv {
namespace {

#if ZEBCONV_ENCODE_SSE2
void ExpectSameBytes(const std::vector<uint8_t>& picture, int w, int h) {
  std::vector<uint8_t> plain(zebformat::kPictureBytes, 1), sse2(zebformat::kPictureBytes, 2);
  ASSERT_TRUE(EncodeYJKPlain(plain.data(), picture.data(), w, h));
  ASSERT_TRUE(EncodeYJKSse2(sse2.data(), picture.data(), w, h));
  ASSERT_EQ(sse2, plain) << w << "x" << h;
}

TEST(EncodeSimdTest, Sse2YjkIsThePlainOneOverTheColourCube) {
  // Every colour with channels in steps of 3 (0 and 255 among them), in
  // groups of neighbours that differ, 128 x 106 pixels a picture.
  std::vector<uint8_t> colours;
  for (int b = 0; b < 256; b += 3)
    for (int g = 0; g < 256; g += 3)
      for (int r = 0; r < 256; r += 3) {
        colours.insert(colours.end(), {uint8_t(b), uint8_t(g), uint8_t(r)});
      }
  const size_t pictureBytes = size_t{128} * 106 * 3;
  for (size_t at = 0; at < colours.size(); at += pictureBytes / 3 + 3) {
    std::vector<uint8_t> picture(pictureBytes, 0);
    for (size_t i = 0; i < pictureBytes; ++i) picture[i] = colours[(at + i * 7) % colours.size()];
    ExpectSameBytes(picture, 128, 106);
  }
}

TEST(EncodeSimdTest, Sse2YjkIsThePlainOneInEveryPlacement) {
  // Narrower, wider, lower and higher than the picture area, odd widths.
  const int sizes[][2] = {{128, 106}, {13, 5}, {130, 200}, {127, 106}, {1, 1}, {256, 96}};
  uint32_t seed = 7;
  for (const auto& size : sizes) {
    std::vector<uint8_t> picture(static_cast<size_t>(size[0]) * size[1] * 3);
    for (uint8_t& v : picture) {
      seed = seed * 1664525 + 1013904223;
      v = static_cast<uint8_t>(seed >> 24);
    }
    ExpectSameBytes(picture, size[0], size[1]);
  }
}
#endif

}  // namespace
}  // namespace zebconv
