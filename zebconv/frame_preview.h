// One output frame of a conversion made on its own: the picture a run of
// the same options encodes for output frame k, fetched, scaled, adjusted
// and encoded through the same steps as the run's frame loop (the
// converter's source, PictureSteps, FrameAssembly), so its picture area
// is byte for byte that frame's of the converted file. -STABLE's chain is
// not followed: the frame is encoded as the first after a seek.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zebconv/converter.h"
#include "zebconv/options.h"

namespace zebconv {

struct PreviewPicture {
  int w = 0, h = 0;              // the scaled picture's size
  std::vector<uint8_t> scaled;   // w x h x 3 (blue, green, red; bottom line first), as encoded
  std::vector<uint8_t> frame;    // the 15360-byte planar frame (picture area first; no sound)
  int64_t frameNumber = 0;       // the output frame it is
  int64_t sourceFrame = 0;       // the source picture it shows
};

// The scaled picture placed in the 128 x 106 picture area as the encoders
// place it (black around it): 0x00RRGGBB pixels, bottom row first, as the
// player's decoder writes them, for comparing with the decoded frame.
std::vector<uint32_t> PlacedPicture(const PreviewPicture& picture);

// The output frame whose time span holds `ms` of the movie's time (0 at
// its first picture), counted from the clip's start; 0 before it.
int64_t OutputFrameAt(const ConvertOptions& options, int64_t ms);

// Keeps the movie open between previews: a new movie, stream, rotation,
// sound mode or crop opens and prepares it again.
class FramePreview {
 public:
  FramePreview() = default;
  FramePreview(const FramePreview&) = delete;
  FramePreview& operator=(const FramePreview&) = delete;

  // The picture of output frame `k` (clamped to the last frame) of a run
  // of `options`. False with the converter's own message in `error`.
  bool Make(const ConvertOptions& options, int64_t k, PreviewPicture* out, std::string* error);
  // The output frames a run of `options` makes (after a successful Make
  // or Open), and the source's values.
  int64_t FrameCount(const ConvertOptions& options) const;
  // Opens and prepares the movie for `options` (as Make does first).
  bool Open(const ConvertOptions& options, std::string* error);
  Converter& converter() { return converter_; }
  // Every line the converter said while opening the movie last (its
  // information lines: the streams it chose, the crop it found).
  const std::string& OpenLines() const { return openLines_; }

 private:
  Converter converter_;
  bool open_ = false;
  ConvertOptions opened_;  // the options the movie was opened and prepared with
  std::string messages_;   // the console's error lines since the last call
  std::string openLines_;
  FrameAssembly assembly_;
};

}  // namespace zebconv
