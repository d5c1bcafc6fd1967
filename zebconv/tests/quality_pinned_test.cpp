// The least-error encoders' bytes, pinned: hashes of the frames as the
// encoder was first written (its search one candidate at a time), for every
// combination of -DITHER, -MONO and -DIFFUSE. The faster code must give
// these bytes; the test runs against the build as it runs on the processor
// (AVX2 where it has it), against the SSE2 code alone (ZEBCONV_NO_AVX2) and
// against the plain code alone (ZEBCONV_PLAIN_ONLY), which keeps all in step.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "zebconv/quality.h"
#include "zebformat/frame.h"

namespace zebconv {
namespace {

// Pictures for the pinned bytes, made with a fixed generator (the standard
// library's distributions differ between libraries): noise of several
// ranges, ramps with grain, saturated one-pixel mixes, flat blocks.
std::vector<std::vector<uint8_t>> PinnedPictures() {
  uint32_t seed = 11;
  auto next = [&seed] {
    seed = seed * 1664525 + 1013904223;
    return seed >> 24;
  };
  std::vector<std::vector<uint8_t>> pictures;
  for (int kind = 0; kind < 12; ++kind) {
    std::vector<uint8_t> p(size_t(128) * 106 * 3);
    for (int y = 0; y < 106; ++y)
      for (int x = 0; x < 128; ++x)
        for (int c = 0; c < 3; ++c) {
          const int grain = int(next() % 9) - 4;
          int v = 0;
          switch (kind % 4) {
            case 0: v = int(next() % (1 + kind * 21)) + kind * 3; break;       // noise
            case 1: v = (c == 0 ? x * 2 : c == 1 ? y * 2 : 255 - x - y) + grain; break;  // ramps
            case 2: v = (next() & 1) ? 255 : 0; break;                          // saturated
            default: v = ((x / 16 + y / 16 + c * kind) % 5) * 60 + (kind > 6 ? grain : 0); break;  // blocks
          }
          p[(size_t(y) * 128 + x) * 3 + c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    pictures.push_back(p);
  }
  return pictures;
}

// FNV-1a over the frames of every picture, at 128 x 106 and placed as a
// 100 x 106 picture, for one combination of the flags.
uint64_t PinnedHash(const std::vector<std::vector<uint8_t>>& pictures, bool dither, bool mono,
                    bool diffuse) {
  uint64_t h = 1469598103934665603ull;
  std::vector<uint8_t> frame(zebformat::kPictureBytes);
  for (const auto& p : pictures)
    for (int w : {128, 100}) {
      EncodeQuality(frame.data(), p.data(), w, 106, dither, mono, diffuse);
      for (uint8_t b : frame) h = (h ^ b) * 1099511628211ull;
    }
  return h;
}

// Built twice; each build's test has its own name.
#ifdef ZEBCONV_PLAIN_ONLY
#define ZEBCONV_PINNED_SUITE QualityPinnedPlainTest
#elif defined(ZEBCONV_NO_AVX2)
#define ZEBCONV_PINNED_SUITE QualityPinnedSse2Test
#else
#define ZEBCONV_PINNED_SUITE QualityPinnedTest
#endif

TEST(ZEBCONV_PINNED_SUITE, BytesAsFirstWritten) {
  static const uint64_t kHashes[8] = {
      0xb95371058df5f512ull, 0xf6cb7383368852e2ull, 0x9e2172597e0a9f7bull, 0xa2c8696ac0463aabull,
      0x2d37fce2a6d702b6ull, 0xf9c7dbbd71115f59ull, 0xa23df389e74748ebull, 0x724e92f6cf461a2bull};
  const std::vector<std::vector<uint8_t>> pictures = PinnedPictures();
  for (int mode = 0; mode < 8; ++mode) {
    const bool dither = mode & 1, mono = mode & 2, diffuse = mode & 4;
    EXPECT_EQ(PinnedHash(pictures, dither, mono, diffuse), kHashes[mode])
        << "dither " << dither << " mono " << mono << " diffuse " << diffuse;
  }
}

}  // namespace
}  // namespace zebconv
