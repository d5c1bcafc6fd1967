// zebview's settings file and command line: every setting read as start-up
// reads it and put through the size arithmetic it feeds, one setting
// written back, and the file name taken from the command line.
//
// Input: the settings file, a zero byte, then the command-line arguments
// separated by zero bytes.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "zebview/app/player/command_line.h"
#include "zebview/app/player/ini_file.h"
#include "zebview/app/player/layout.h"
#include "zebview/engine/wave_out.h"

namespace {

using namespace zebview;

const char* const kKeys[] = {"RATEH", "RATEV", "CONTRAST", "BRIGHT",  "REPEAT", "MONO",     "FILTER",
                             "MAXIMIZED", "VOL", "ASPECT", "WIDTH", "HEIGHT", "WAVEBUFF"};
constexpr int kKeyCount = sizeof kKeys / sizeof kKeys[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t iniSize = end ? static_cast<size_t>(end - data) : size;
  const std::string path = fuzz::TempFile("ZEBVIEW.INI");
  fuzz::WriteFile(path, data, iniSize);

  int values[kKeyCount];
  for (int k = 0; k < kKeyCount; ++k) values[k] = IniReadInt(path, "ZEBVIEW", kKeys[k], -7);
  const int rateH = UsableRateH(values[0]), rateV = UsableRateV(values[1]);
  FUZZ_CHECK(rateH != 0 && rateV != 0);
  const int aspect = values[9], width = values[10], height = values[11];
  const PicRect fit = FitPicture(aspect, width, height, rateH, rateV);
  (void)fit;
  const int unit = ZoomUnit(aspect, rateH, rateV);
  (void)RecognizeZoom(width, height, unit);
  for (int v : values) {
    (void)FormatRate(v);
    (void)FormatPosition(v, values[0]);
  }

  // The volume reaches the sound as it is read.
  for (int sample = 0; sample < 256; ++sample) (void)ScaleSample(static_cast<uint8_t>(sample), values[8]);

  // One setting written: it reads back, and no other setting changes.
  if (IniWriteString(path, "ZEBVIEW", "VOL", "123")) {
    FUZZ_CHECK(IniReadInt(path, "ZEBVIEW", "VOL", -7) == 123);
    for (int k = 0; k < kKeyCount; ++k) {
      if (std::strcmp(kKeys[k], "VOL") == 0) continue;
      FUZZ_CHECK(IniReadInt(path, "ZEBVIEW", kKeys[k], -7) == values[k]);
    }
  }

  // The command line after the settings.
  if (end) {
    std::vector<std::string> args = fuzz::SplitArgs(end + 1, size - iniSize - 1);
    for (size_t room : {size_t{1}, size_t{8}, size_t{260}}) {
      std::vector<char> buffer(room, 'x');
      FUZZ_CHECK(GetZebFile(args, buffer.data(), room) == 1);
      FUZZ_CHECK(std::memchr(buffer.data(), 0, room) != nullptr);
    }
  }
  return 0;
}
