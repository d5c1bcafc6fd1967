// The two ways the picture filters are computed: the plain code, which
// builds everywhere, and SSE2 code for x86-64 (every x86-64 processor has
// SSE2, so no run-time check is needed). LPF and Adjust pick the SSE2 code
// where it is built; the tests compare both ways pixel for pixel.
#pragma once

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#define ZEB_FILTERS_SSE2 1
#else
#define ZEB_FILTERS_SSE2 0
#endif

namespace zeb::filters {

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
