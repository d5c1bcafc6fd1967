// zebconv's command line, and the size and layout arithmetic of what it
// accepts. Input: arguments separated by zero bytes.
#include <climits>

#include "fuzz/fuzz_util.h"
#include "zebconv/convert.h"
#include "zebconv/options.h"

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
  return 0;
}
