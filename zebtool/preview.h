// zebtool preview: the picture of one moment of a movie as each of
// zebconv's encoders makes it, drawn as the player draws it, side by side
// with the scaled source on one sheet, and how close each lies to it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace zebtool {

struct PreviewRequest {
  std::string movie;
  std::string out;                   // .png or .ppm
  std::vector<std::string> options;  // zebconv's
  int64_t atMs = -1;                 // the movie's time; -1: the middle of the clip
};

// Writes the sheet and prints, per encoder, its PSNR and SSIM against the
// picture it was given. The frames are made as a conversion with the
// options makes that frame (zebconv's FramePreview).
bool RunPreview(const PreviewRequest& request, std::ostream& out, std::string* error);

}  // namespace zebtool
