// zebconv's command line, and the size, layout, clip and picture
// arithmetic of what it accepts. Input: arguments separated by zero bytes.
#include <climits>

#include "fuzz/fuzz_util.h"
#include "zebconv/clip_times.h"
#include "zebconv/convert.h"
#include "zebconv/options.h"
#include "zebconv/picture_steps.h"
#include "zebconv/progress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) return 0;
  const std::vector<std::string> args = fuzz::SplitArgs(data, size);
  for (const std::string& a : args) (void)zebconv::ReadNumber(a.c_str());
  const zebconv::ParseResult r = zebconv::ParseCommandLine(args);
  if (r.outcome != zebconv::ParseOutcome::kConvert) return 0;
  const zebconv::ConvertOptions& o = r.options;
  FUZZ_CHECK(o.fps > 0 && o.fps <= zebconv::kMaxFps);
  (void)zebconv::UsesInterleavedLayout(o.fps);
  const int sources[][2] = {{1, 1}, {320, 240}, {32768, 32768}};
  for (const auto& s : sources) {
    for (bool adjust : {false, true}) (void)zebconv::DeriveImageSize(o.hsize, o.vsize, s[0], s[1], adjust);
  }
  // What the values accepted lead to: the clip's frames and the picture
  // adjustments, for a few sources.
  FUZZ_CHECK(o.bright >= -100 && o.bright <= 100 && o.contrast >= -100 && o.contrast <= 100);
  FUZZ_CHECK(o.saturation >= -100 && o.saturation <= 100);
  FUZZ_CHECK(o.gammaMilli >= 100 && o.gammaMilli <= 10000);
  FUZZ_CHECK(o.cropW >= 0 && o.cropH >= 0 && o.cropX >= 0 && o.cropY >= 0);
  const int64_t videos[][3] = {{1, 1, 1}, {300, 30000, 1001}, {INT_MAX, INT_MAX, 1}, {10, 1, INT_MAX}};
  for (const auto& v : videos) {
    const zebconv::FrameSequence frames = zebconv::ClipFrames(o, v[0], v[1], v[2]);
    FUZZ_CHECK(frames.startPart >= 0 && frames.startPart < frames.stepUnit);
    (void)zebconv::ExpectedFrames(frames);
    (void)zebconv::ClipPastEnd(o, v[0], v[1], v[2]);
  }
  (void)zebconv::ClipSoundSkip(o);
  uint8_t picture[4 * 3 * 3] = {0, 40, 80, 120, 160, 200, 240, 255, 7, 99};
  zebconv::PictureSteps(o, 4, 3).Apply(picture);
  return 0;
}
