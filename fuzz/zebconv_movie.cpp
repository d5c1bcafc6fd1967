// zebconv end to end on small movie files: the input is written to a file
// and converted, at most three output frames. The guards after the buffers
// FFmpeg writes must stay intact, and the output holds whole frames only.
#include "fuzz/fuzz_util.h"
#include "zebconv/converter.h"
#include "zebformat/frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string in = fuzz::TempFile("in.avi");
  const std::string out = fuzz::TempFile("out.zeb");
  fuzz::WriteFile(in, data, size);
  // Both layouts: planar at 10 frames per second, interleaved at 12.
  const bool planar = size % 2 == 0;
  const int frames = 3;
  zebconv::Converter converter;
  converter.console().SetQuiet(true);
  zebconv::ConvertOptions options;
  options.aviPath = in;
  options.zebPath = out;
  options.fps = planar ? 10 : 12;
  options.frame = frames;
  options.dither = !planar;
  options.adjust = planar;
  options.mono = size % 3 == 0;
  // Black bars looked for on the movie's own pictures, the pictures
  // adjusted, a clip from a time.
  options.autoCrop = size % 5 == 0;
  if (size % 7 == 0) {
    options.bright = 20;
    options.saturation = -50;
    options.gammaMilli = 1500;
  }
  if (size % 11 == 0) options.fromMs = 100;
  converter.ConvertFile(options);
  FUZZ_CHECK(converter.GuardBreaches() == 0);
  const long long written = fuzz::FileSize(out);
  FUZZ_CHECK(written <= static_cast<long long>(frames * zebformat::kFrameBytes));
  FUZZ_CHECK(written < 0 || written % static_cast<long long>(zebformat::kFrameBytes) == 0);
  return 0;
}
