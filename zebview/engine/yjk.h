// YJK colour decoding: 128 x 106 YJK pictures to 0x00RRGGBB pixels.
#pragma once

#include <cstdint>

// One pixel from its 5-bit luminance and the group's raw 6-bit J and K.
uint32_t YJK24(int y, int j, int k);

// Decodes the 13568-byte picture (top line first) into 13568 pixels, bottom
// row first. Returns 1.
int DecodeYJK32(uint32_t* dest, const uint8_t* src);
