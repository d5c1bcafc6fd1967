// The zebtool commands. Each returns true on success, or false with a
// one-line `error` (without the program name).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace zebtool {

// Frame count, layout, measured rate, duration and sample counts.
bool RunInfo(const std::string& file, std::ostream& out, std::string* error);

struct FrameRequest {
  std::string file;
  int64_t frame = 0;
  std::string out;  // .png or .ppm
  int filter = 0;
  int contrast = 0;  // -31..31
  int bright = 0;    // -31..31
  int mono = 0;
};
// The picture of one frame as the player draws it with those settings.
bool RunFrame(const FrameRequest& request, std::string* error);

// Every frame's samples in order as an 8-bit mono 15750 Hz WAV file.
// Warnings (frames with more samples than a frame can carry) go to `warn`.
bool RunAudio(const std::string& file, const std::string& out, std::ostream& warn, std::string* error);

// The figures of every frame's sound to `out` (zebconv's line after -HIFI):
// peak, true peak, loudness and clipped samples; with `tone` (Hz, not 0)
// also the fit of that test tone.
bool RunSound(const std::string& file, int tone, std::ostream& out, std::string* error);

// How close each decoded picture of a ZEB file lies to the movie's picture
// it was made from, scaled as zebconv scales it: per-frame and mean PSNR
// (8-bit RGB) and luma SSIM. `options` are zebconv's options (size, rate,
// start, frame limit, -MONO for a grey reference, -NOROTATE; the encoders'
// own are ignored). The movie is opened, sized and stepped through as the
// converter does for those options.
// With `motion` (zebtool flicker) each frame after the first also gets
// how it moves against the frame before (MotionScore): the share of groups
// whose bytes changed and the temporal PSNR.
struct PsnrRequest {
  std::string file;
  std::string movie;
  std::vector<std::string> options;
  bool motion = false;
};
bool RunPsnr(const PsnrRequest& request, std::ostream& out, std::string* error);

// A short synthetic ZEB file.
bool RunSample(const std::string& out, bool interleaved, int frames, std::string* error);

}  // namespace zebtool
