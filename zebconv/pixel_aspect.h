// The shape a picture is shown in when its pixels are not square: movies
// from DVDs, TV and camcorders store, say, 720 pixels a line for a picture
// that is shown 1024 (16:9) or 768 (4:3) pixels wide, and say so with a
// sample aspect ratio (the width of one pixel against its height).
#pragma once

#include "zebconv/orientation.h"

namespace zebconv {

// The most a pixel may be wider than high (or higher than wide) and still
// be taken as the movie's word on its shape; beyond it the pixels are taken
// as square.
inline constexpr int kMaxPixelAspect = 8;

// The width that `width` pixels of aspect `num`:`den` take on screen,
// width * num / den rounded to the nearest whole pixel (halves up). Square,
// unset (num or den not positive) and implausible ratios keep `width`.
int ShapeWidth(int width, int num, int den);

// The size a picture coded at `codedWidth` x `codedHeight` with pixels of
// aspect `num`:`den` is shown at once turned as `o` asks: the coded width
// takes its shape first (ShapeWidth), then the turn may swap the sides.
struct PictureShape {
  int width = 0;
  int height = 0;
};
PictureShape ShapeOfPicture(int codedWidth, int codedHeight, int num, int den,
                            const Orientation& o);

}  // namespace zebconv
