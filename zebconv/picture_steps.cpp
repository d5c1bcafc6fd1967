/*
 * Adjusts the visible part of a scaled picture in place before it is encoded. The work per run is
 * done once, when gamma, contrast and brightness are folded into one 256-entry table; each byte is
 * then looked up there and, if saturation is set, moved from its pixel's grey. Greying for mono
 * comes last, so it works on the adjusted colours.
 */
#include "zebconv/picture_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zebconv {

namespace {

uint8_t Clamp(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

PictureAdjust::PictureAdjust(const ConvertOptions& o) {
  // Rounded to the nearest 1/65536: a saturation of 30 gives 85197, and -100 gives 0, which leaves
  // only the grey.
  saturation_ = static_cast<int32_t>((int64_t{100 + o.saturation} * kSaturationOne + 50) / 100);
  neutral_ = o.bright == 0 && o.contrast == 0 && o.gammaMilli == 1000 && o.saturation == 0;
  const double gamma = o.gammaMilli / 1000.0;
  for (int v = 0; v < 256; ++v) {
    // Gamma above 1 lifts the shadows: 255 * (v / 255) ^ (1 / gamma).
    const double g = o.gammaMilli == 1000 ? v : 255.0 * std::pow(v / 255.0, 1.0 / gamma);
    const double c = 128 + (g - 128) * (100 + o.contrast) / 100.0 + o.bright * 255 / 100.0;
    // Clamped before rounding so that extreme options cannot overflow the integer.
    table_[static_cast<size_t>(v)] = Clamp(static_cast<int32_t>(std::lround(std::clamp(c, -1.0, 256.0))));
  }
}

void PictureAdjust::Apply(uint8_t* picture, int w, const PictureRegion& region) const {
  if (neutral_) return;
  const uint8_t* const table = table_.data();
  const int32_t factor = saturation_;
  // The greys of up to 128 pixels (a frame's width) at a time.
  constexpr int kPiece = 128 * 3;
  // A piece is a whole number of pixels, so the loop in steps of 3 never splits one.
  uint8_t grey[kPiece];
  for (int r = region.r0; r < region.r1; ++r) {
    uint8_t* row = picture + (static_cast<size_t>(r) * w + region.x0) * 3;
    for (int left = (region.x1 - region.x0) * 3; left > 0; left -= kPiece, row += kPiece) {
      const int n = std::min(left, kPiece);
      if (factor == kSaturationOne) {
        for (int i = 0; i < n; ++i) row[i] = table[row[i]];
        continue;
      }
      for (int i = 0; i < n; i += 3) {
        const int b = row[i] = table[row[i]];
        const int g = row[i + 1] = table[row[i + 1]];
        const int red = row[i + 2] = table[row[i + 2]];
        grey[i] = grey[i + 1] = grey[i + 2] = static_cast<uint8_t>(GreyValue(b, g, red));
      }
      // Each channel moved from the pixel's grey by the factor (in
      // 1/65536), rounded to the nearest (halves upwards); a loop the
      // vectoriser takes.
      for (int i = 0; i < n; ++i) {
        // With factor 98304 (1.5) and grey 100, a byte of 89 becomes 100 - 16 = 84.
        const int32_t v = grey[i] + (((row[i] - grey[i]) * factor + 32768) >> 16);
        row[i] = static_cast<uint8_t>(std::min(std::max(v, 0), 255));
      }
    }
  }
}

PictureSteps::PictureSteps(const ConvertOptions& options, int w, int h)
    : adjust_(options), mono_(options.mono), w_(w), shown_(VisibleRegion(w, h)) {}

void PictureSteps::Apply(uint8_t* picture) const {
  adjust_.Apply(picture, w_, shown_);
  if (mono_) MonoRegion(picture, w_, shown_);
}

}  // namespace zebconv
