// What happens to the scaled picture before it is encoded: the picture
// adjustments (-BRIGHT, -CONTRAST, -SATURATION, -GAMMA), then grey for
// -MONO, over the part of the picture that lands in the frame. The
// converter's frame loop and zebtool psnr (whose reference is the picture
// the encoder got) both take this step.
#pragma once

#include <array>
#include <cstdint>

#include "zebconv/options.h"
#include "zebconv/scale.h"

namespace zebconv {

// The adjustments of one run as one table per channel value (gamma, then
// contrast about the middle grey 128, then brightness) and a saturation
// factor (each colour moved from or towards its grey, the grey of -MONO).
// Their neutral values leave every byte as it is.
class PictureAdjust {
 public:
  explicit PictureAdjust(const ConvertOptions& options);
  // Adjusts the pixels of `region` of a picture `w` pixels wide (3 bytes a
  // pixel, blue, green, red).
  void Apply(uint8_t* picture, int w, const PictureRegion& region) const;

 private:
  static constexpr int32_t kSaturationOne = 65536;
  bool neutral_ = true;
  // A colour's distance from its grey is multiplied by this (in 1/65536).
  int32_t saturation_ = kSaturationOne;
  std::array<uint8_t, 256> table_{};
};

class PictureSteps {
 public:
  // For w x h scaled pictures of a run with `options`.
  PictureSteps(const ConvertOptions& options, int w, int h);
  // Takes the steps on `picture` (w x h, bottom line first).
  void Apply(uint8_t* picture) const;

 private:
  PictureAdjust adjust_;
  bool mono_;
  int w_;
  PictureRegion shown_;
};

}  // namespace zebconv
