// How soon the conversion window's preview follows a change (not a test;
// run by hand): the time FramePreview takes to make the frame again after
// an option changes (the encoder, an adjustment, the size) and after the
// slider moves to another time, on a 1080p H.264 movie like a phone's (made
// with the ffmpeg tool: 20 s, 30 pictures a second, a key picture every 2
// s). Prints the median and the most of each kind, in milliseconds (target:
// 300 ms on two cores; pin with `taskset -c 2,3`).
//
// Usage: zebconv_preview_bench [MOVIE]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zebconv/frame_preview.h"
#include "zebconv/options.h"

namespace {

double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

void Report(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("%-34s median %7.1f ms   most %7.1f ms   (%zu)\n", what, times[times.size() / 2],
              times.back(), times.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::string movie = argc > 1 ? argv[1] : "";
  std::string made;
  if (movie.empty()) {
    made = "/tmp/zebconv_preview_bench.mp4";
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=20 "
        "-c:v libx264 -preset veryfast -g 60 -pix_fmt yuv420p " + made;
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "could not make the movie with ffmpeg\n");
      return 1;
    }
    movie = made;
  }
  const zebconv::ParseResult parsed =
      zebconv::ParseCommandLine({movie, "out.zeb", "-HSIZE128", "-ADJUST"});
  zebconv::ConvertOptions o = parsed.options;
  zebconv::FramePreview preview;
  zebconv::PreviewPicture picture;
  std::string error;
  if (!preview.Make(o, 0, &picture, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const int64_t frames = preview.FrameCount(o);
  std::vector<double> option, quality, seek, step;
  for (int round = 0; round < 12; ++round) {
    const int64_t k = (round * 37 + 11) % frames;
    auto t = std::chrono::steady_clock::now();
    // The slider moved: another time, forward or back.
    if (!preview.Make(o, k, &picture, &error)) return 1;
    seek.push_back(Ms(t));
    // One step on.
    t = std::chrono::steady_clock::now();
    if (!preview.Make(o, k + 1, &picture, &error)) return 1;
    step.push_back(Ms(t));
    // An option changed, the same time: an adjustment, the plain encoder.
    o.bright = (round % 2) * 10;
    t = std::chrono::steady_clock::now();
    if (!preview.Make(o, k + 1, &picture, &error)) return 1;
    option.push_back(Ms(t));
    // The least-error encoder.
    o.quality = true;
    t = std::chrono::steady_clock::now();
    if (!preview.Make(o, k + 1, &picture, &error)) return 1;
    quality.push_back(Ms(t));
    o.quality = false;
  }
  std::printf("%s: %lld frames at 10 fps, scaled %dx%d\n", movie.c_str(),
              static_cast<long long>(frames), picture.w, picture.h);
  Report("slider to another time", seek);
  Report("slider one frame on", step);
  Report("an adjustment (-BRIGHT)", option);
  Report("the encoder (-QUALITY)", quality);
  if (!made.empty()) std::remove(made.c_str());
  return 0;
}
