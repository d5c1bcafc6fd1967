/*
 * Turns a ZEB file into a movie by decoding, drawing, enlarging and appending one frame after
 * another. The output name and the input are checked before the writer opens. Pictures and sound
 * then go to a partial file, which is renamed over the target only after the writer has finished.
 * From the moment the writer is opened, failures leave through one lambda that deletes that
 * partial file.
 */
#include "zebtool/export.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

#include "safewrite/partial_file.h"
#include "zebconv/ffmpeg/movie_writer.h"
#include "zebformat/frame.h"
#include "zebtool/zeb_input.h"
#include "zebview/engine/draw.h"

namespace zebtool {

namespace {

using zebformat::kPictureHeight;
using zebformat::kPictureWidth;

}  // namespace

bool RunExport(const ExportRequest& request, std::string* error) {
  if (!zebconv::MovieWriter::Writes(request.out)) {
    *error = "the movie file must end in .mp4, .mkv or .gif: '" + request.out + "'";
    return false;
  }
  if (SameFile(request.file, request.out)) {
    *error = "the movie file '" + request.out + "' is the ZEB file itself";
    return false;
  }
  auto zeb = OpenZeb(request.file, error);
  if (!zeb) return false;
  if (zeb->length == 0) {
    *error = "'" + request.file + "' holds no whole frame";
    return false;
  }
  // The measured rate in thousandths of a frame a second.
  int rateNum = zeb->rate > 0 ? zeb->rate : 10000, rateDen = 1000;
  // Reduces the fraction: a rate of 12500 becomes 25/2, and an unmeasured rate falls back to
  // 10000, which is 10/1.
  const int g = std::gcd(rateNum, rateDen);
  rateNum /= g;
  rateDen /= g;
  const int z = request.zoom;
  const int w = kPictureWidth * z, h = kPictureHeight * z;
  const std::string partial = safewrite::PartialName(request.out);
  zebconv::MovieWriter writer;
  std::vector<uint8_t> frame(zebformat::kFrameBytes);
  std::vector<uint32_t> drawn(zebformat::kPixelCount), big(static_cast<size_t>(w) * h);
  const auto fail = [&] {
    ::unlink(partial.c_str());
    return false;
  };
  if (!writer.Open(partial, request.out, w, h, rateNum, rateDen, true, error)) return fail();
  for (int n = 0; n < zeb->length; ++n) {
    int count = 0;
    if (!ReadFrameAt(zeb.get(), n, frame.data(), &count)) {
      *error = "cannot read frame " + std::to_string(n) + " of '" + request.file + "'";
      return fail();
    }
    ComposePicture(drawn.data(), frame.data(), PictureLook{});
    // Bottom row first in the picture buffer; the movie wants the top first.
    for (int y = 0; y < h; ++y) {
      const uint32_t* row = drawn.data() + size_t(kPictureHeight - 1 - y / z) * kPictureWidth;
      uint32_t* out = big.data() + size_t(y) * w;
      for (int x = 0; x < w; ++x) out[x] = row[x / z];
    }
    if (!writer.AddPicture(big.data(), error)) return fail();
    // A frame may claim more samples than it can carry; the clamp keeps AddSound from reading
    // beyond them.
    count = std::min(count, static_cast<int>(zebformat::kMaxPlanarSamples));
    if (!writer.AddSound(frame.data() + zebformat::kSoundOffset, count, error)) return fail();
  }
  if (!writer.Finish(error)) return fail();
  if (!safewrite::CommitPartial(partial, request.out)) {
    *error = "cannot write '" + request.out + "': " + std::strerror(errno);
    return fail();
  }
  return true;
}

}  // namespace zebtool
