// The pictures the encoder benchmarks and the quality table use: test
// patterns, gradients, photo-like scenes, a screenshot, a cartoon, noise and
// saturated one-pixel colour mixes. Each is drawn at 256 x 212 and scaled to
// 128 x 106 by the converter's own scaler, as a movie's pictures would be.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zebbench {

inline constexpr int kSourceWidth = 256, kSourceHeight = 212;

struct TestPicture {
  std::string name;
  // 128 x 106, blue-green-red, bottom line first (the converter's picture
  // buffer).
  std::vector<uint8_t> scaled;
  // 256 x 212, red-green-blue, top line first (for writing out).
  std::vector<uint8_t> source;
};

// The quality table's set (stress pictures not included).
std::vector<TestPicture> QualityPictures();

// Worst cases for the encoder's speed: uniform noise and saturated
// one-pixel colour mixes (every channel 0 or 255).
TestPicture NoisePicture();
TestPicture SaturatedMixPicture();

}  // namespace zebbench
