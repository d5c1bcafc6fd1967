/*
 * Works out the shown size from the pixel aspect and the orientation, keeping the coded width when
 * the ratio is unusable.
 */
#include "zebconv/pixel_aspect.h"

#include <cstdint>

namespace zebconv {

int ShapeWidth(int width, int num, int den) {
  if (width <= 0 || num <= 0 || den <= 0 || num == den) return width;
  const int64_t n = num, d = den;
  if (n > d * kMaxPixelAspect || d > n * kMaxPixelAspect) return width;
  // Wide arithmetic: ratios come from the file and may be large numbers.
  const __int128 shaped = (static_cast<__int128>(width) * n * 2 + d) / (static_cast<__int128>(d) * 2);
  // 720 pixels at 64:45 give (720 * 128 + 45) / 90 = 1024; 1 pixel at 1:8 gives 0 and stays 1.
  if (shaped <= 0 || shaped > INT32_MAX) return width;
  return static_cast<int>(shaped);
}

PictureShape ShapeOfPicture(int codedWidth, int codedHeight, int num, int den,
                            const Orientation& o) {
  const int w = ShapeWidth(codedWidth, num, den);
  return {o.ShownWidth(w, codedHeight), o.ShownHeight(w, codedHeight)};
}

}  // namespace zebconv
