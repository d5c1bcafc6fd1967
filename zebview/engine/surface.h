// Where a control's picture is shown. The engine never touches a GUI object:
// it hands the picture buffer to the surface attached to its window, and the
// host (the Qt view, or a recording surface in tests) shows it.
#pragma once

#include <cstdint>

namespace zeb {

class Surface {
 public:
  virtual ~Surface() = default;
  // Show the 128 x 106 picture `bits` (0x00RRGGBB, bottom row first)
  // stretched over the rectangle (0, 0, width, height). Called on the window
  // thread while painting and on the video thread after each drawn frame:
  // implementations copy what they need before returning and must be safe to
  // call from any thread.
  virtual void StretchPicture(const uint32_t* bits, int width, int height) = 0;
  // Fill the rectangle (0, 0, width, height) black. Window thread only.
  virtual void FillBlack(int width, int height) = 0;
  // Ask for a repaint later (the host then sends WM_PAINT). Any thread.
  virtual void Invalidate() = 0;
};

}  // namespace zeb
