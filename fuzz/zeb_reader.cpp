// The ZEB reader on any file of up to a few frames: frame count, layout and
// rate, every frame read and drawn with the filters off and on, and
// zebtool's report of the file.
#include <sstream>

#include "fuzz/fuzz_util.h"
#include "zebformat/frame.h"
#include "zebtool/commands.h"
#include "zebview/engine/draw.h"
#include "zebview/engine/file.h"
#include "zebview/engine/frame_reader.h"

using namespace zebformat;

namespace {

constexpr size_t kMaxInput = 2 * kFrameBytes + 64;

// Contrast and brightness steps from a picture byte, also beyond -31..31.
int Step(uint8_t b) { return static_cast<int8_t>(b) % 40; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const std::string path = fuzz::TempFile("in.zeb");
  fuzz::WriteFile(path, data, size);

  zeb::File file;
  FUZZ_CHECK(file.OpenRead(path));
  uint64_t bytes = 0;
  FUZZ_CHECK(file.Size(&bytes) && bytes == size);
  const int length = static_cast<int>(bytes / kFrameBytes);

  ZebRate rate;
  const bool measured = MeasureRate(file, &rate);
  FUZZ_CHECK(measured == (length > 0));
  FUZZ_CHECK(rate.rate >= 0);
  if (length > 0) {
    // The same answer from the counts alone.
    uint16_t counts[2];
    for (int n = 0; n < length; ++n) counts[n] = GetSampleCount(data + n * kFrameBytes);
    ZebRate direct = RateFromCounts(counts, length);
    FUZZ_CHECK(direct.rate == rate.rate && direct.interleaved == rate.interleaved);
  }

  FUZZ_CHECK(file.Seek(0));
  static uint8_t frame[kFrameBytes];
  static uint32_t bits[kPixelCount];
  for (int n = 0; n < length; ++n) {
    int count = 0;
    FUZZ_CHECK(ReadFrameFrom(file, rate.interleaved, frame, &count));
    FUZZ_CHECK(count >= 1 && count <= 65535);
    // The reader's form equals the buffer core's.
    static uint8_t unpacked[kFrameBytes];
    std::copy(frame, frame + kFrameBytes, unpacked);
    FUZZ_CHECK(UnpackFrame(unpacked, data + n * kFrameBytes, rate.interleaved) == count);
    FUZZ_CHECK(std::equal(unpacked, unpacked + kFrameBytes, frame));

    ComposePicture(bits, frame, PictureLook{});
    for (uint32_t p : bits) FUZZ_CHECK(p <= 0xFFFFFF);
    const PictureLook look{Step(frame[0]), Step(frame[1]), frame[2] & 1, 1};
    ComposePicture(bits, frame, look);
    for (uint32_t p : bits) FUZZ_CHECK(p <= 0xFFFFFF);
  }
  FUZZ_CHECK(!ReadFrameFrom(file, rate.interleaved, frame, nullptr));

  std::ostringstream report;
  std::string error;
  FUZZ_CHECK(zebtool::RunInfo(path, report, &error));
  return 0;
}
