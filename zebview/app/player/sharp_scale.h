// Sharp scaling of a small picture to a size that is not a whole multiple
// of it: each source pixel becomes k or k + 1 device pixels wide (and high),
// where k is the whole part of the scale, and only the device pixels where
// two source pixels meet are blended. It is the picture scaled by k with
// repeated pixels, then scaled the rest of the way bilinearly.
#pragma once

#include <cstdint>

namespace zebview {

// Scales `src` (sw x sh pixels 0x00RRGGBB, top row first) to `dst` (dw x dh,
// top row first). Sizes must be at least 1; a destination smaller than the
// source is scaled bilinearly from the source itself.
void SharpScale(const uint32_t* src, int sw, int sh, uint32_t* dst, int dw, int dh);

}  // namespace zebview
