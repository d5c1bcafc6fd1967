/*
 * Carries out the info, frame, audio, psnr, flicker and sample commands, each through a Run
 * function that returns false with a message in error when it cannot finish. Requests that are
 * wrong in themselves are refused before the ZEB file is opened; then ReadFrameAt fills one reused
 * buffer, frame by frame, in planar form. RunPsnr also drives zebconv's own option parser and
 * converter, so that the movie's pictures get the same scaling and adjusting as in a conversion,
 * and scores them in step with the decoded frames. The functions share no state.
 */
#include "zebtool/commands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "zebconv/convert.h"
#include "zebconv/converter.h"
#include "zebconv/options.h"
#include "zebconv/picture_steps.h"
#include "zebconv/scale.h"
#include "zebformat/frame.h"
#include "zebtool/measure.h"
#include "zebtool/output_files.h"
#include "zebtool/sample.h"
#include "zebtool/zeb_input.h"
#include "zebview/engine/draw.h"
#include "zebview/engine/yjk.h"

namespace zebtool {

using namespace zebformat;

namespace {

// "12.345" from thousandths.
std::string Thousandths(int64_t v) {
  // Splits 12005 into 12 and 5; the %03 pads the remainder, giving 12.005 and not 12.5. The value
  // must not be negative, because the remainder would then carry a sign of its own.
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
  // 64 bits wide because the duration below multiplies it by 1000 before dividing.
  int64_t total = 0;
  int smallest = 0, largest = 0, refused = 0;
  for (int n = 0; n < frames; ++n) {
    int count = 0;
    if (!ReadFrameAt(zeb.get(), n, frame.data(), &count)) {
      *error = ReadError(n, file);
      return false;
    }
    total += count;
    // The first frame seeds the minimum; starting from the initial 0 would leave it at 0 for good.
    smallest = n == 0 ? count : std::min(smallest, count);
    largest = std::max(largest, count);
    if (count > int(kMaxPlanarSamples)) ++refused;
  }
  uint64_t size = 0;
  zeb->file.Size(&size);
  // The tail that does not fill a frame: a file of 30800 bytes has two frames and 80 bytes over.
  const uint64_t extra = size % kFrameBytes;

  out << "file:      " << file << "\n";
  out << "frames:    " << frames << "\n";
  if (frames == 0) {
    out << "layout:    none (shorter than one frame)\n";
  } else {
    out << "layout:    " << (zeb->interleaved ? "interleaved" : "planar") << "\n";
  }
  out << "rate:      " << Thousandths(zeb->rate) << " fps\n";
  // Multiplies before dividing to keep the milliseconds: 23625 samples give 23625000 / 15750 =
  // 1500, printed as 1.500.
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
  // Checked before anything is written, since writing the picture would overwrite the input.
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
  // The number is still 64-bit here. Passing this test is what makes the cast to int below
  // lossless.
  if (request.frame < 0 || request.frame >= frames) {
    std::string has = frames == 0 ? "no whole frame"
                    : frames == 1 ? "1 frame, numbered 0"
                                  : std::to_string(frames) + " frames, numbered 0 to " + std::to_string(frames - 1);
    *error = "frame " + std::to_string(request.frame) + " is out of range: '" + request.file + "' has " + has;
    return false;
  }
  const int n = static_cast<int>(request.frame);
  std::vector<uint8_t> frame(kFrameBytes);
  // The sample count is not needed for a picture, hence the null pointer.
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
  // Must come before the writer opens its output, which would otherwise replace the sound's own
  // source.
  if (SameFile(file, out)) {
    *error = "the sound file '" + out + "' is the ZEB file itself";
    return false;
  }
  auto zeb = OpenZeb(file, error);
  if (!zeb) return false;
  // A failed run leaves no half-written file behind: the writer drops it.
  WavWriter wav;
  // Opened only after the ZEB file has been, so a bad input path creates no sound file.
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
      // The sound area ends at 13568 + 1790 = 15358, where the count field begins. An unclamped
      // count of 2000 would make Append read up to 15568, past the 15360-byte buffer.
      count = kMaxPlanarSamples;
      ++clipped;
    }
    if (!wav.Append(frame.data() + kSoundOffset, size_t(count), error)) return false;
  }
  if (!wav.Finish(error)) return false;
  // Warned about only once the file is finished; a clamped count does not make the run fail.
  if (clipped > 0)
    warn << "zebtool: warning: " << clipped << " frames claim more than " << kMaxPlanarSamples
         << " samples; " << kMaxPlanarSamples << " of each were written\n";
  return true;
}

namespace {

std::string Decibels(double psnr) {
  // Identical pictures have an infinite PSNR. The word is padded to nine characters, the width of
  // '%6.2f dB', so the table's columns stay aligned.
  if (std::isinf(psnr)) return "  exact  ";
  char text[32];
  std::snprintf(text, sizeof text, "%6.2f dB", psnr);
  return text;
}

std::string Fixed4(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", v);
  return text;
}

// The converter's movie source speaks through its console; here its first
// error line joins zebtool's own message and the rest is dropped.
class MovieErrors {
 public:
  // The sink captures this object's address, so the object must stay in place while the sink is
  // set. That is why copying is deleted and the destructor removes the sink.
  explicit MovieErrors(zebconv::Console& console) : console_(console) {
    console_.SetSink([this](bool error, const char* text) { Keep(error, text); });
  }
  ~MovieErrors() { console_.SetSink(nullptr); }
  MovieErrors(const MovieErrors&) = delete;
  MovieErrors& operator=(const MovieErrors&) = delete;
  // " (first error line)", or nothing when there was none.
  std::string Note() const { return first_.empty() ? "" : " (" + first_ + ")"; }

 private:
  void Keep(bool error, const char* text) {
    // Later errors are dropped because the first is usually the cause. A bare 'ok' line is skipped
    // even when it arrives marked as an error.
    if (!error || !first_.empty() || std::string(text) == "ok\n") return;
    first_ = text;
    while (!first_.empty() && (first_.back() == '\n' || first_.back() == '\r')) first_.pop_back();
  }
  zebconv::Console& console_;
  std::string first_;
};

}  // namespace

bool RunPsnr(const PsnrRequest& request, std::ostream& out, std::string* error) {
  // zebconv's order is the movie first and the ZEB file second, the reverse of zebtool's psnr.
  std::vector<std::string> args = {request.movie, request.file};
  args.insert(args.end(), request.options.begin(), request.options.end());
  const zebconv::ParseResult parsed = zebconv::ParseCommandLine(args);
  if (parsed.outcome == zebconv::ParseOutcome::kUnknownOption ||
      parsed.outcome == zebconv::ParseOutcome::kHelp) {
    *error = "psnr takes zebconv's options after the two files, not '" +
             (parsed.offending.empty() ? request.options.back() : parsed.offending) + "'";
    return false;
  }
  // Only the first line is kept, because zebtool's errors are one line. Without a line break, find
  // returns npos and substr keeps the whole message.
  if (parsed.outcome == zebconv::ParseOutcome::kBadValue) {
    *error = parsed.message.substr(0, parsed.message.find('\n'));
    return false;
  }
  const zebconv::ConvertOptions& o = parsed.options;
  if (o.fps <= 0) {
    *error = "the rate (-FPS) must be 1 or more";
    return false;
  }
  auto work = OpenZeb(request.file, error);
  if (!work) return false;
  const int frames = work->length;
  if (frames == 0) {
    *error = "'" + request.file + "' holds no whole frame";
    return false;
  }
  // The movie is read as the converter reads it, by a converter of its own,
  // which closes it on every path.
  zebconv::Converter converter;
  // Declared after the converter, so it is destroyed first and clears the sink while the console
  // still exists.
  MovieErrors movieErrors(converter.console());
  if (!converter.OpenMovie(o)) {
    *error = "cannot open the movie '" + request.movie + "'" + movieErrors.Note();
    return false;
  }
  // What the options ask of the movie, as the converter does.
  if (!converter.Prepare(o)) {
    *error = "cannot compare with the movie '" + request.movie + "'" + movieErrors.Note();
    return false;
  }
  const zebconv::ImageSize size = converter.PictureSize(o);
  // As the converter: no useless or absurd picture size.
  if (size.w <= 0 || size.h <= 0 || size.w * size.h > (int64_t{64} << 20)) {
    *error = "invalid picture size " + std::to_string(size.w) + "x" + std::to_string(size.h);
    return false;
  }
  // Both sides are positive and their product is at most 67108864, so each fits an int.
  const int w = static_cast<int>(size.w), h = static_cast<int>(size.h);
  // The source must scale to the same size the buffer below is made for, three bytes a pixel.
  converter.source().SetImageSize(w, h);
  std::vector<uint8_t> picture(size_t(w) * h * 3);
  std::vector<uint8_t> frame(kFrameBytes);
  std::vector<uint32_t> decoded(kPixelCount);

  // The picture the encoder got: adjusted and made grey as the converter does.
  const zebconv::PictureSteps steps(o, w, h);
  // The output frames step through the movie as the converter's do.
  zebconv::FrameStepper step(converter.Frames(o));
  // Counts ZEB frames, while step tracks the matching movie picture. The loop advances both
  // together, so frame k is always scored against its own picture.
  int k = 0;
  int compared = 0, exact = 0;
  double psnrSum = 0, ssimSum = 0, mseSum = 0;
  // flicker: the frame before, its picture, and the sums of its columns.
  std::vector<uint8_t> frameBefore, pictureBefore;
  // These three stay empty until the end of the first pass, so ScoreMotion may only run from k = 1
  // on.
  std::vector<uint32_t> decodedBefore;
  double changedSum = 0, changedMost = 0, temporalSum = 0;
  int moved = 0;
  out << (request.motion ? "frame      PSNR     SSIM   changed     tPSNR\n"
                         : "frame      PSNR     SSIM\n");
  // Stops at the shorter of the two. Rows are printed as they are scored, so a read error further
  // on leaves the earlier rows in the output.
  for (; k < frames && step.Ongoing(); ++k, step.Advance()) {
    if (!converter.Picture(picture.data(), step)) {
      *error = "cannot read picture " + std::to_string(step.source()) + " of '" + request.movie +
               "'" + movieErrors.Note();
      return false;
    }
    // Applied before scoring, so the ZEB frame is measured against what the encoder was given and
    // not against the untouched movie.
    steps.Apply(picture.data());
    if (!ReadFrameAt(work.get(), k, frame.data(), nullptr)) {
      *error = ReadError(k, request.file);
      return false;
    }
    DecodeYJK32(decoded.data(), frame.data());
    const PictureScore score = ScorePicture(decoded.data(), picture.data(), w, h);
    char line[32];
    std::snprintf(line, sizeof line, "%5d", k);
    out << line << "  " << Decibels(score.psnr) << "  " << Fixed4(score.ssim);
    if (request.motion) {
      // The first frame has nothing before it, so dashes fill its motion columns and it stays out
      // of the motion sums.
      if (k == 0) {
        out << "         -          -";
      } else {
        const MotionScore motion =
            ScoreMotion(frame.data(), frameBefore.data(), decoded.data(), decodedBefore.data(),
                        picture.data(), pictureBefore.data(), w, h);
        char cells[48];
        std::snprintf(cells, sizeof cells, "  %6.2f %%", 100 * motion.changedShare);
        out << cells << "  " << Decibels(motion.temporalPsnr);
        changedSum += motion.changedShare;
        changedMost = std::max(changedMost, motion.changedShare);
        temporalSum += motion.temporalMse;
        ++moved;
      }
      // Saved only after ScoreMotion has used the old contents. These are full copies, as the next
      // pass overwrites all three buffers.
      frameBefore = frame;
      decodedBefore = decoded;
      pictureBefore = picture;
    }
    out << "\n";
    ++compared;
    // One infinite value would make the whole sum infinite, so exact frames are only counted here.
    // Their SSIM and squared error still enter the sums below.
    if (std::isinf(score.psnr)) {
      ++exact;
    } else {
      psnrSum += score.psnr;
    }
    ssimSum += score.ssim;
    mseSum += score.mse;
  }
  // Printed only when the movie itself ran out. With 100 ZEB frames and 80 compared it reports 20;
  // a clip ended by the options gives no such note.
  if (k < frames && step.PastEnd()) {
    out << "(the movie ends here: " << frames - k << " frames of the ZEB file not compared)\n";
  }
  if (compared == 0) {
    *error = "no frame to compare";
    return false;
  }
  // Averages the frames that are not exact: 40, 42 and 44 dB plus one exact frame give 126 / 3 =
  // 42. If all were exact the mean is infinite and prints as exact, avoiding a division by zero.
  const double meanPsnr = compared > exact ? psnrSum / (compared - exact)
                                           : std::numeric_limits<double>::infinity();
  out << "mean   " << Decibels(meanPsnr) << "  " << Fixed4(ssimSum / compared) << "  over "
      << compared << " frames";
  if (exact > 0) out << " (" << exact << " exact, left out of the mean PSNR)";
  out << "\n";
  // Averages the errors before taking the logarithm, so bad frames weigh more than in the mean
  // above. By the usual 8-bit formula, squared errors of 10 and 1000 give a mean PSNR of 28.13 dB
  // but 21.10 dB here.
  out << "whole  " << Decibels(PsnrOf(mseSum / compared)) << "           PSNR of the mean squared error\n";
  // moved is one less than the frames compared, so a single frame has no motion summary and
  // nothing is divided by zero.
  if (request.motion && moved > 0) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "changed  %.2f %% of the groups a frame (most %.2f %%) over %d frames after the "
                  "first\n",
                  100 * changedSum / moved, 100 * changedMost, moved);
    out << text;
    out << "tPSNR  " << Decibels(PsnrOf(temporalSum / moved))
        << "           temporal PSNR of the mean squared error\n";
  }
  return true;
}

bool RunSample(const std::string& out, bool interleaved, int frames, std::string* error) {
  return WriteSample(out, interleaved, frames, error);
}

}  // namespace zebtool
