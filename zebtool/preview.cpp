/*
 * Encodes one movie frame with each of four encoder settings, prints their scores and draws them
 * beside the source on a single sheet. The user's options go through zebconv's own parser, so
 * size, rate and start are read as in a conversion. FramePreview then makes the frame once per
 * setting, and each result is decoded with the player's drawing code and scored against the scaled
 * source. The sheet is written last, so a failure in any encoder leaves no picture.
 */
#include "zebtool/preview.h"

#include <cmath>
#include <cstdio>

#include "zebconv/clip_times.h"
#include "zebconv/frame_preview.h"
#include "zebconv/options.h"
#include "zebformat/frame.h"
#include "zebtool/measure.h"
#include "zebtool/output_files.h"
#include "zebtool/sheet.h"
#include "zebview/engine/draw.h"

namespace zebtool {

namespace {

// One row per encoder: the name labels both the table and the sheet, and the flags are copied into
// the conversion options. No row sets more than one flag, and "plain" sets none.
struct EncoderRow {
  const char* name;
  bool dither, quality, diffuse;
};
constexpr EncoderRow kEncoders[] = {{"plain", false, false, false},
                                    {"dither", true, false, false},
                                    {"quality", false, true, false},
                                    {"diffuse", false, false, true}};

std::string Printed(const char* format, double v) {
  char text[48];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// Infinity means that the decoded picture equals its source, so a word is printed in place of a
// number.
std::string PsnrText(double psnr) {
  return std::isinf(psnr) ? std::string("exact") : Printed("%.2f dB", psnr);
}

}  // namespace

bool RunPreview(const PreviewRequest& request, std::ostream& out, std::string* error) {
  // The output name is checked before the movie is opened, so a wrong ending or an unsupported PNG
  // is reported without decoding anything.
  const PictureFormat format = PictureFormatOf(request.out);
  if (format == PictureFormat::kNone) {
    *error = "'" + request.out + "' must end in .png or .ppm";
    return false;
  }
  if (format == PictureFormat::kPng && !CanWritePng()) {
    *error = "this zebtool was built without Qt and writes .ppm only, not '" + request.out + "'";
    return false;
  }
  // zebconv's options, read by its parser; the output name is not used.
  std::vector<std::string> args = {request.movie, "preview.zeb"};
  args.insert(args.end(), request.options.begin(), request.options.end());
  const zebconv::ParseResult parsed = zebconv::ParseCommandLine(args);
  if (parsed.outcome == zebconv::ParseOutcome::kBadValue) {
    *error = parsed.message.substr(0, parsed.message.find('\n'));
    return false;
  }
  if (parsed.outcome != zebconv::ParseOutcome::kConvert) {
    *error = "preview takes zebconv's options after the two files, not '" +
             (parsed.offending.empty() ? request.options.back() : parsed.offending) + "'";
    return false;
  }
  // A working copy: the loop overwrites its three encoder flags for each row, so encoder choices
  // among the user's options do not affect the comparison.
  zebconv::ConvertOptions o = parsed.options;
  zebconv::FramePreview preview;
  if (!preview.Open(o, error)) return false;
  const int64_t count = preview.FrameCount(o);
  // A negative atMs means no time was asked for, and the middle frame is taken: 301 frames give
  // index 150.
  const int64_t k = request.atMs >= 0 ? zebconv::OutputFrameAt(o, request.atMs) : count / 2;

  // One cell for the source, at index 0, plus one per encoder; i therefore starts at 1.
  zebtool::Sheet sheet(1 + static_cast<int>(std::size(kEncoders)), zebformat::kPictureWidth,
                       zebformat::kPictureHeight, 2, 3);
  std::vector<uint32_t> decoded(zebformat::kPixelCount);
  bool first = true;
  int i = 1;
  for (const EncoderRow& e : kEncoders) {
    o.dither = e.dither;
    o.quality = e.quality;
    o.diffuse = e.diffuse;
    zebconv::PreviewPicture p;
    if (!preview.Make(o, k, &p, error)) return false;
    // The heading and the source cell need the frame number and scaled size that Make fills in, so
    // they wait for the first result.
    if (first) {
      // Output frame time plus the clip's start: frame 30 at 12 frames a second is 2500 ms, and a
      // start of 4000 makes it 6500. A negative start counts as 0.
      const int64_t ms = p.frameNumber * 1000 / o.fps + std::max<int64_t>(o.fromMs, 0);
      out << "frame " << p.frameNumber << " of " << count << " (source picture " << p.sourceFrame
          << ", " << zebconv::ClipTimeText(ms) << "), scaled " << p.w << "x" << p.h << "\n";
      out << "encoder      PSNR     SSIM\n";
      sheet.Put(0, zebconv::PlacedPicture(p).data(),
                {"SOURCE", "FRAME " + std::to_string(p.frameNumber), zebconv::ClipTimeText(ms)});
      first = false;
    }
    ComposePicture(decoded.data(), p.frame.data(), PictureLook{});
    const PictureScore score = ScorePicture(decoded.data(), p.scaled.data(), p.w, p.h);
    const std::string psnr = PsnrText(score.psnr), ssim = Printed("%.4f", score.ssim);
    char line[96];
    std::snprintf(line, sizeof line, "%-8s %9s  %s\n", e.name, psnr.c_str(), ssim.c_str());
    out << line;
    sheet.Put(i++, decoded.data(), {e.name, "PSNR " + psnr, "SSIM " + ssim});
  }
  return WriteImage(request.out, format, sheet.pixels().data(), sheet.width(), sheet.height(),
                    error);
}

}  // namespace zebtool
