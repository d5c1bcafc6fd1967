/*
 * Decodes one YJK picture and then, as the look asks, smooths and adjusts it, skipping passes it
 * does not need.
 */
#include "zebview/engine/draw.h"

#include "zebformat/frame.h"
#include "zebview/engine/filters.h"
#include "zebview/engine/yjk.h"

using zebformat::kPixelCount;

// Passes alternate between temp and bits so the last one lands in bits: two start in temp, one or
// three in bits.
void ComposePicture(uint32_t* bits, const uint8_t* yjk, const PictureLook& look) {
  uint32_t temp[kPixelCount];
  const int contrast = look.contrast, bright = look.bright, mono = look.mono;
  if (contrast == 0 && bright == 0 && mono == 0) {
    if (look.filter) {
      DecodeYJK32(temp, yjk);
      LPF(bits, temp);
    } else {
      DecodeYJK32(bits, yjk);
    }
  } else if (look.filter) {
    DecodeYJK32(bits, yjk);
    LPF(temp, bits);
    Adjust(bits, temp, contrast, bright, mono);
  } else {
    DecodeYJK32(temp, yjk);
    Adjust(bits, temp, contrast, bright, mono);
  }
}
