/*
 * Works out picture size and frame layout in integer arithmetic, and wraps a whole run in one call
 * whose Converter lives only as long as that call.
 */
#include "zebconv/convert.h"

#include "zebconv/converter.h"
#include "zebformat/frame.h"

namespace zebconv {

ImageSize DeriveImageSize(int hsize, int vsize, int sw, int sh, bool adjust) {
  const int64_t hs = hsize, vs = vsize;
  ImageSize s;
  if (hsize == 0 && vsize == 0) {
    s.w = sw;
    s.h = sh;
  } else if (vsize == 0) {
    s.w = hs;
    // 320 wide from 640x480 gives 240 high, or 300 with adjust. The division rounds down, so a
    // tiny hsize can give 0; sw must not be 0.
    s.h = adjust ? hs * sh * 125 / (int64_t{sw} * 100) : hs * sh / sw;
  } else if (hsize == 0) {
    s.h = vs;
    s.w = adjust ? vs * sw * 8 / (int64_t{sh} * 10) : vs * sw / sh;
  } else {
    s.w = hs;
    // With adjust the given vsize is not used: 320 wide becomes 400 high.
    s.h = adjust ? hs * 125 / 100 : vs;
  }
  return s;
}

bool UsesInterleavedLayout(int fps) {
  return zebformat::IsInterleavedCount(static_cast<uint16_t>(zebformat::kSampleRate / fps));
}

bool ConvertFile(const char* aviPath, const char* zebPath, int hsize, int vsize, int fps,
                 int start, int frame, bool dither, bool adjust, bool mono) {
  ConvertOptions options;
  options.aviPath = aviPath;
  options.zebPath = zebPath;
  options.hsize = hsize;
  options.vsize = vsize;
  options.fps = fps;
  options.start = start;
  options.frame = frame;
  options.dither = dither;
  options.adjust = adjust;
  options.mono = mono;
  Converter converter;
  return converter.ConvertFile(options);
}

}  // namespace zebconv
