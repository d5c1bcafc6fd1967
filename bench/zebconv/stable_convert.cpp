// zebconv_stable_convert MOVIE OUT.zeb [ZEBCONV OPTIONS]: a conversion as
// zebconv makes it, with the stabilizer of -STABLE on (StableCodes), for
// bench/zebconv/stable.sh.
#include <cstdio>
#include <string>
#include <vector>

#include "zebconv/converter.h"
#include "zebconv/options.h"

int main(int argc, char** argv) {
  using namespace zebconv;
  const ParseResult parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.outcome != ParseOutcome::kConvert) {
    std::fprintf(stderr, "usage: zebconv_stable_convert MOVIE OUT.zeb [ZEBCONV OPTIONS]\n");
    return 1;
  }
  const ConvertOptions& o = parsed.options;
  Converter converter;
  converter.SetStable(true);
  return converter.ConvertFile(o.aviPath.c_str(), o.zebPath.c_str(), o.hsize, o.vsize, o.fps,
                               o.start, o.frame, o.dither, o.adjust, o.mono, EncodingOf(o),
                               o.noRotate)
             ? 0
             : 1;
}
