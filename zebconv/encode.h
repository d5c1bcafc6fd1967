// Encoding the scaled picture into the 13568-byte YJK picture area of a ZEB
// frame: 106 lines of 32 groups of 4 bytes, top line first.
//
// The w x h picture (24-bit, bottom line first, packed rows) is centred in
// the 128 x 106 area: columns from c0 = (w - 128) / 2, picture lines cut
// where it is higher, zero lines above and below where it is lower. Columns
// outside a narrower picture count as black pixels; groups wholly outside it
// are zero bytes.
#pragma once

#include <cstdint>

#include "zebconv/simd.h"

namespace zebconv {

// Where the picture lands in the 128 x 106 area. Output line y (top..bottom
// - 1) shows picture line first + (y - top) counted from the top; output
// column x shows picture column c0 + x (black where that lies outside).
struct Placement {
  int c0;      // picture column of output column 0
  int top;     // first output line that carries a picture line
  int bottom;  // one past the last
  int first;   // picture line (from the top) shown on output line `top`
};
Placement PlacePicture(int w, int h);

// Ordered dither offsets: row by output line mod 4, column by pixel mod 4.
extern const int DitherPattern[4][4];

// Each writes bytes 0..13567 of `frame` and always succeeds.
bool EncodeYJK(uint8_t* frame, const uint8_t* picture, int w, int h);
// EncodeYJK as plain code and with the pixels' divisions in SSE2 (which
// EncodeYJK takes where there is one; ZEBCONV_PLAIN_ONLY builds the plain
// code alone). The same bytes.
#define ZEBCONV_ENCODE_SSE2 ZEBCONV_SSE2
bool EncodeYJKPlain(uint8_t* frame, const uint8_t* picture, int w, int h);
#if ZEBCONV_ENCODE_SSE2
bool EncodeYJKSse2(uint8_t* frame, const uint8_t* picture, int w, int h);
#endif
bool EncodeYJKDither(uint8_t* frame, const uint8_t* picture, int w, int h);
// The grey encoders read the first byte of each pixel (its grey value after
// MonoImage); J and K are 0.
bool EncodeMono(uint8_t* frame, const uint8_t* picture, int w, int h);
bool EncodeMonoDither(uint8_t* frame, const uint8_t* picture, int w, int h);

}  // namespace zebconv
