// Picture filters on 128 x 106 pictures of 0x00RRGGBB pixels.
#pragma once

#include <cstdint>

// Edge-preserving 3 x 3 smoothing from `src` into `dst` (distinct buffers).
void LPF(uint32_t* dst, const uint32_t* src);

// Contrast step (-31..31), brightness step (-31..31) and grey conversion
// from `src` into `dst` (may be the same buffer). Steps outside -31..31 act
// as the nearest limit (a contrast step of 32 would divide by zero).
void Adjust(uint32_t* dst, const uint32_t* src, int contrast, int bright, int mono);
