// The conversion driver: one pass over the source at the output rate, and
// the size and layout arithmetic of a run.
#pragma once

#include <cstdint>

#include "zebconv/quality.h"

namespace zebconv {

// The scaled picture size from the size options and the source size; 0 for
// an option means "derive". With `adjust` the derived side is stretched by
// 5/4 for the aspect ratio (and with both sizes given the height becomes
// hsize * 5/4). Computed wide so that no value overflows.
struct ImageSize {
  int64_t w = 0;
  int64_t h = 0;
};
ImageSize DeriveImageSize(int hsize, int vsize, int sw, int sh, bool adjust);

// The layout of the frames at `fps`: interleaved exactly when a frame's
// samples are below what readers take for planar, so the file is read in
// the layout it was written in. `fps` must be positive.
bool UsesInterleavedLayout(int fps);

// Converts `aviPath` to `zebPath` with these options (the others at their
// defaults). Writes its progress and failures; true on success. `fps` must
// be positive. One run on a Converter of its own (converter.h), which takes
// every option in one ConvertOptions record (options.h) and which programs
// that need more of the run (its console, a stop) use.
bool ConvertFile(const char* aviPath, const char* zebPath, int hsize, int vsize, int fps,
                 int start, int frame, bool dither, bool adjust, bool mono);

}  // namespace zebconv
