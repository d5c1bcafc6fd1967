// Finding the black bars of pictures (-AUTOCROP): the rectangle of a
// picture outside them, and of several pictures together. Pictures are
// 24-bit (blue, green, red), rows top line first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zebconv {

// A rectangle of a picture: its top left corner x, y and its size.
struct CropRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Empty() const { return w <= 0 || h <= 0; }
  bool operator==(const CropRect&) const = default;
};

// The smallest rectangle of the w x h picture (rows `stride` bytes apart)
// outside which every line is black: a line of the bars holds at most one
// pixel in 50 (and at most 2 pixels of a short line) brighter than a dark
// grey, which lets noise and the grain of compression pass. Empty when
// the whole picture is dark (a black frame, the start of a fade).
CropRect PictureContent(const uint8_t* top, size_t stride, int w, int h);

// The rectangle that holds both; an empty one counts for nothing.
CropRect Union(const CropRect& a, const CropRect& b);

}  // namespace zebconv
