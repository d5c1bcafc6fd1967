#include "zebtool/commands.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "zebformat/frame.h"
#include "zebtool/output_files.h"
#include "zebtool/sample.h"
#include "zebtool/zeb_input.h"
#include "zebview/engine/draw.h"

namespace zebtool {

using namespace zebformat;

namespace {

// "12.345" from thousandths.
std::string Thousandths(int64_t v) {
  char text[48];
  std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(v / 1000),
                static_cast<long long>(v % 1000));
  return text;
}

std::string ReadError(int n, const std::string& file) {
  return "cannot read frame " + std::to_string(n) + " of '" + file + "'";
}

}  // namespace

bool RunInfo(const std::string& file, std::ostream& out, std::string* error) {
  auto zeb = OpenZeb(file, error);
  if (!zeb) return false;
  const int frames = zeb->length;

  // Sample counts as the player plays them (a count of 0 plays as one
  // sample of silence).
  std::vector<uint8_t> frame(kFrameBytes);
  int64_t total = 0;
  int smallest = 0, largest = 0, refused = 0;
  for (int n = 0; n < frames; ++n) {
    int count = 0;
    if (!ReadFrameAt(zeb.get(), n, frame.data(), &count)) {
      *error = ReadError(n, file);
      return false;
    }
    total += count;
    smallest = n == 0 ? count : std::min(smallest, count);
    largest = std::max(largest, count);
    if (count > int(kMaxPlanarSamples)) ++refused;
  }
  uint64_t size = 0;
  zeb->file.Size(&size);
  const uint64_t extra = size % kFrameBytes;

  out << "file:      " << file << "\n";
  out << "frames:    " << frames << "\n";
  if (frames == 0) {
    out << "layout:    none (shorter than one frame)\n";
  } else {
    out << "layout:    " << (zeb->interleaved ? "interleaved" : "planar") << "\n";
  }
  out << "rate:      " << Thousandths(zeb->rate) << " fps\n";
  out << "duration:  " << Thousandths(total * 1000 / kSampleRate) << " s (" << total << " samples)\n";
  if (frames == 0) {
    out << "samples:   none\n";
  } else {
    out << "samples:   " << smallest << " to " << largest << " per frame\n";
  }
  if (refused > 0)
    out << "too long:  " << refused << " frames with more than " << kMaxPlanarSamples
        << " samples (the player refuses them)\n";
  if (extra > 0) out << "extra:     " << extra << " bytes after the last whole frame, ignored\n";
  return true;
}

bool RunFrame(const FrameRequest& request, std::string* error) {
  if (SameFile(request.file, request.out)) {
    *error = "the picture file '" + request.out + "' is the ZEB file itself";
    return false;
  }
  const PictureFormat format = PictureFormatOf(request.out);
  if (format == PictureFormat::kNone) {
    *error = "the picture file must end in .png or .ppm: '" + request.out + "'";
    return false;
  }
  if (format == PictureFormat::kPng && !CanWritePng()) {
    *error = "this zebtool was built without Qt and writes .ppm only, not '" + request.out + "'";
    return false;
  }
  auto zeb = OpenZeb(request.file, error);
  if (!zeb) return false;
  const int frames = zeb->length;
  if (request.frame < 0 || request.frame >= frames) {
    std::string has = frames == 0 ? "no whole frame"
                    : frames == 1 ? "1 frame, numbered 0"
                                  : std::to_string(frames) + " frames, numbered 0 to " + std::to_string(frames - 1);
    *error = "frame " + std::to_string(request.frame) + " is out of range: '" + request.file + "' has " + has;
    return false;
  }
  const int n = static_cast<int>(request.frame);
  std::vector<uint8_t> frame(kFrameBytes);
  if (!ReadFrameAt(zeb.get(), n, frame.data(), nullptr)) {
    *error = ReadError(n, request.file);
    return false;
  }
  PictureLook look;
  look.filter = request.filter;
  look.contrast = request.contrast;
  look.bright = request.bright;
  look.mono = request.mono;
  std::vector<uint32_t> picture(kPixelCount);
  ComposePicture(picture.data(), frame.data(), look);
  bool ok = WritePicture(request.out, format, picture.data(), error);
  return ok;
}

bool RunAudio(const std::string& file, const std::string& out, std::ostream& warn, std::string* error) {
  if (SameFile(file, out)) {
    *error = "the sound file '" + out + "' is the ZEB file itself";
    return false;
  }
  auto zeb = OpenZeb(file, error);
  if (!zeb) return false;
  // A failed run leaves no half-written file behind: the writer drops it.
  WavWriter wav;
  if (!wav.Open(out, error)) return false;
  std::vector<uint8_t> frame(kFrameBytes);
  int clipped = 0;
  for (int n = 0; n < zeb->length; ++n) {
    int count = 0;
    if (!ReadFrameAt(zeb.get(), n, frame.data(), &count)) {
      *error = ReadError(n, file);
      wav.Abandon();
      return false;
    }
    // A frame carries at most 1790 samples; larger counts are not sound.
    if (count > int(kMaxPlanarSamples)) {
      count = kMaxPlanarSamples;
      ++clipped;
    }
    if (!wav.Append(frame.data() + kSoundOffset, size_t(count), error)) return false;
  }
  if (!wav.Finish(error)) return false;
  if (clipped > 0)
    warn << "zebtool: warning: " << clipped << " frames claim more than " << kMaxPlanarSamples
         << " samples; " << kMaxPlanarSamples << " of each were written\n";
  return true;
}

bool RunSample(const std::string& out, bool interleaved, int frames, std::string* error) {
  return WriteSample(out, interleaved, frames, error);
}

}  // namespace zebtool
