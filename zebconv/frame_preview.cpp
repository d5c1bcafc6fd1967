/*
 * Makes single output frames on demand and keeps the movie open between them. Open reopens only
 * when an option compared by SameMovie has changed; Make calls it first, then sets the source's
 * picture size, steps to frame k, fetches the picture, adjusts it in place and encodes it. The
 * console sink set in Open gathers the error lines from which both take their error text.
 */
#include "zebconv/frame_preview.h"

#include <algorithm>
#include <climits>

#include "zebconv/convert.h"
#include "zebconv/encode.h"
#include "zebconv/picture_steps.h"
#include "zebconv/progress.h"

namespace zebconv {

namespace {

// The largest scaled picture a preview makes (as zebtool psnr).
constexpr int64_t kMaxPreviewPixels = int64_t{64} << 20;

// Whether a movie opened and prepared for `a` serves `b` as well.
bool SameMovie(const ConvertOptions& a, const ConvertOptions& b) {
  // An option that opening or preparing reads must be compared here, or a change to it would leave
  // the old movie in use.
  return a.aviPath == b.aviPath && a.video == b.video && a.audio == b.audio &&
         a.noRotate == b.noRotate && a.hifi == b.hifi && a.loud == b.loud && a.cropW == b.cropW &&
         a.cropH == b.cropH && a.cropX == b.cropX && a.cropY == b.cropY &&
         a.autoCrop == b.autoCrop && a.fromMs == b.fromMs && a.toMs == b.toMs &&
         a.lengthMs == b.lengthMs && a.fps == b.fps && a.start == b.start && a.frame == b.frame;
}

}  // namespace

std::vector<uint32_t> PlacedPicture(const PreviewPicture& p) {
  using zebformat::kPictureHeight;
  using zebformat::kPictureWidth;
  std::vector<uint32_t> out(size_t{kPictureWidth} * kPictureHeight, 0);
  if (p.w <= 0 || p.h <= 0 || p.scaled.size() < size_t(p.w) * p.h * 3) return out;
  const Placement place = PlacePicture(p.w, p.h);
  for (int y = place.top; y < place.bottom; ++y) {
    const int line = place.first + (y - place.top);  // from the top
    const uint8_t* row = p.scaled.data() + size_t(p.h - 1 - line) * p.w * 3;
    uint32_t* dst = out.data() + size_t(kPictureHeight - 1 - y) * kPictureWidth;
    for (int x = 0; x < kPictureWidth; ++x) {
      const int c = place.c0 + x;
      // Columns the scaled picture does not reach stay 0, which is black.
      if (c < 0 || c >= p.w) continue;
      const uint8_t* px = row + size_t(c) * 3;
      dst[x] = uint32_t{px[2]} << 16 | uint32_t{px[1]} << 8 | px[0];
    }
  }
  return out;
}

int64_t OutputFrameAt(const ConvertOptions& options, int64_t ms) {
  const int64_t from = std::max<int64_t>(options.fromMs, 0);
  if (ms <= from || options.fps <= 0) return 0;
  // Rounds down to the frame being shown: at 25 fps from 2000 ms, 2100 ms gives 100 * 25 / 1000 =
  // 2.
  return (ms - from) * options.fps / 1000;
}

bool FramePreview::Open(const ConvertOptions& options, std::string* error) {
  if (open_ && SameMovie(opened_, options)) return true;
  open_ = false;
  messages_.clear();
  openLines_.clear();
  // Set before the movie is opened, so that its first lines are caught too; it stays in place
  // afterwards and fills messages_ during Make.
  converter_.console().SetSink([this](bool isError, const char* text) {
    // The source's "ok" once the movie is open is no failure.
    const bool ok = std::string(text) == "ok\n";
    if (isError && !ok) messages_ += text;
    if (!open_ && !ok) openLines_ += text;
  });
  const auto fail = [this, error](const std::string& fallback) {
    // The converter's first line, as it would end a run.
    std::string m = messages_.empty() ? fallback : messages_.substr(0, messages_.find('\n'));
    *error = m;
    // open_ is still false here, so the next call tries again from the start.
    converter_.CloseMovie();
    return false;
  };
  if (options.fps <= 0) return fail("the rate must be 1 or more");
  if (!converter_.OpenMovie(options)) return fail("can not open '" + options.aviPath + "'");
  if (!converter_.Prepare(options)) return fail("can not prepare '" + options.aviPath + "'");
  opened_ = options;
  open_ = true;
  return true;
}

int64_t FramePreview::FrameCount(const ConvertOptions& options) const {
  if (!open_) return 0;
  return ExpectedFrames(converter_.Frames(options));
}

bool FramePreview::Make(const ConvertOptions& options, int64_t k, PreviewPicture* out,
                        std::string* error) {
  if (!Open(options, error)) return false;
  // Lines left from opening must not be reported as the reason for a later failure.
  messages_.clear();
  const ImageSize size = converter_.PictureSize(options);
  if (size.w <= 0 || size.h <= 0 || size.w > INT_MAX || size.h > INT_MAX ||
      size.w * size.h > kMaxPreviewPixels) {
    *error = "invalid picture size " + std::to_string(size.w) + "x" + std::to_string(size.h);
    return false;
  }
  const int w = static_cast<int>(size.w), h = static_cast<int>(size.h);
  converter_.source().SetImageSize(w, h);
  // Output frame k, stepped to as the run steps (the last one past the end).
  FrameStepper step(converter_.Frames(options));
  if (!step.Ongoing()) {
    *error = "the clip holds no frame";
    return false;
  }
  // A step cannot be taken back, so the frame before it is kept: with 5 frames and k = 9 the loop
  // ends after five steps and `last` is frame 4.
  FrameStepper last = step;
  for (int64_t i = 0; i < k && step.Ongoing(); ++i) {
    last = step;
    step.Advance();
  }
  if (!step.Ongoing()) step = last;
  out->w = w;
  out->h = h;
  out->frameNumber = step.made();
  out->sourceFrame = step.source();
  out->scaled.assign(static_cast<size_t>(w) * h * 3, 0);
  if (!converter_.Picture(out->scaled.data(), step)) {
    *error = messages_.empty() ? std::string("AVI video read error")
                               : messages_.substr(0, messages_.find('\n'));
    return false;
  }
  // Takes the present options, not opened_, so settings that SameMovie does not compare take
  // effect without reopening.
  const PictureSteps steps(options, w, h);
  steps.Apply(out->scaled.data());
  const uint8_t silence[1] = {128};
  if (!assembly_.Make(false, out->scaled.data(), w, h, silence, 0, options.dither, options.mono,
                      EncodingOf(options))) {
    *error = "ZEB convert error";
    return false;
  }
  out->frame.assign(assembly_.frame(), assembly_.frame() + zebformat::kFrameBytes);
  return true;
}

}  // namespace zebconv
