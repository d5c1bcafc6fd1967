// A picture sheet: pictures side by side, each with lines of text under
// it, written in a small built-in 5 x 7 font (capitals, digits, '.', ':',
// '-', '+', '/', '%' and space; other characters are left blank).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zebtool {

class Sheet {
 public:
  // Room for `pictures` pictures of w x h pixels at `zoom`, each with
  // `lines` lines of text under it, on a dark grey ground.
  Sheet(int pictures, int w, int h, int zoom, int lines);
  // Picture `i` (0x00RRGGBB, bottom row first) and its text lines.
  void Put(int i, const uint32_t* bottomFirst, const std::vector<std::string>& lines);
  int width() const { return width_; }
  int height() const { return height_; }
  // The pixels, top row first.
  const std::vector<uint32_t>& pixels() const { return pixels_; }

 private:
  void Text(int x, int y, const std::string& text);
  int w_, h_, zoom_, lines_;
  int width_, height_;
  std::vector<uint32_t> pixels_;
};

}  // namespace zebtool
