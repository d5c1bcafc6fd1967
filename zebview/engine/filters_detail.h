// The two ways the picture filters are computed: the plain code, which
// builds everywhere, and SSE2 code for x86-64 (every x86-64 processor has
// SSE2, so no run-time check is needed). LPF and Adjust pick the SSE2 code
// where it is built; the tests compare both ways pixel for pixel.
#pragma once

#include <cstdint>

#include "zebformat/frame.h"

#if defined(__SSE2__) || defined(_M_X64)
#define ZEB_FILTERS_SSE2 1
#else
#define ZEB_FILTERS_SSE2 0
#endif

namespace zeb::filters {

// The smoothing planes carry a one-pixel border so the 3 x 3 window never
// needs a bounds test: border positions hold a luma no picture pixel can be
// near, so they never pass the resemblance test and are never used. The
// planes are 16-bit: luma is 0..255, the colour differences -128..127, and
// a sum of nine of them stays within 16 bits, so the window is summed eight
// pixels at a time where the processor allows.
inline constexpr int kPadWidth = zebformat::kPictureWidth + 2;
inline constexpr int kPadHeight = zebformat::kPictureHeight + 2;
inline constexpr int kPadCount = kPadWidth * kPadHeight;
inline constexpr int16_t kOutsideLuma = 10000;

// A neighbour is used when its luma and both colour differences are within
// these distances of the centre's.
inline constexpr int kLumaLimit = 12;
inline constexpr int kChromaLimit = 16;

void LPFPlain(uint32_t* dst, const uint32_t* src);
void AdjustPlain(uint32_t* dst, const uint32_t* src, int contrast, int bright, int mono);

// The contrast and brightness curve for one call: curve[v] is what a
// component v becomes. The steps are already clamped to -31..31.
void MakeCurve(uint8_t curve[256], int contrast, int bright);

#if ZEB_FILTERS_SSE2
void LPFSse2(uint32_t* dst, const uint32_t* src);
void AdjustSse2(uint32_t* dst, const uint32_t* src, int contrast, int bright, int mono);
#endif

}  // namespace zeb::filters
