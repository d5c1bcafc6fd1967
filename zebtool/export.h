// zebtool export: a ZEB file as a movie for sharing (.mp4, .mkv or .gif),
// every picture drawn as the player draws it, enlarged `zoom` times pixel
// for pixel, with the frames' sound (not in GIF), at the measured rate.
#pragma once

#include <string>

namespace zebtool {

struct ExportRequest {
  std::string file;
  std::string out;
  int zoom = 2;  // 1..8
};

// The movie is written under a partial name beside OUT and renamed when
// whole; a failure leaves no file (and an old OUT as it was).
bool RunExport(const ExportRequest& request, std::string* error);

}  // namespace zebtool
