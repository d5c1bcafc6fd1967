// The control's picture buffer: made and released with the control's
// window, drawn by the video thread and shown on the window's surface.
#include <mutex>
#include <memory>
#include <new>

#include "zebformat/frame.h"
#include "zebview/engine/control_work.h"
#include "zebview/engine/draw.h"
#include "zebview/engine/messages.h"
#include "zebview/engine/surface.h"

using zebformat::kPixelCount;

int DrawFrame(ZEBCTRLWORK* work, const uint8_t* yjk) {
  // The settings may change on the window thread while the video thread
  // draws; each call takes them once, so a change shows from the next frame.
  PictureLook look;
  look.contrast = work->nContrast.load(std::memory_order_relaxed);
  look.bright = work->nBright.load(std::memory_order_relaxed);
  look.mono = work->bMono.load(std::memory_order_relaxed);
  look.filter = work->bFilter.load(std::memory_order_relaxed);

  std::lock_guard<std::mutex> lock(work->pictureLock);
  uint32_t* bits = work->pBits;
  if (!bits) return 1;  // no picture buffer: nothing to draw into
  ComposePicture(bits, yjk, look);
  BlitPicture(work);
  return 1;
}

void BlitPicture(ZEBCTRLWORK* work) {
  if (!work->pBits) return;
  zeb::Surface* surface = GetWindowSurface(work->hWnd);
  if (!surface) return;
  surface->StretchPicture(work->pBits, work->rcClient.right, work->rcClient.bottom);
}

bool CreateDIB(HWND /*hwnd*/, ZEBCTRLWORK* work) {
  // The picture starts black, as a new bitmap section does.
  std::unique_ptr<uint32_t[]> bits(new (std::nothrow) uint32_t[kPixelCount]());
  if (!bits) return false;
  std::lock_guard<std::mutex> lock(work->pictureLock);
  work->pBits = bits.get();
  work->hDIB = std::move(bits);
  return true;
}

void DeleteDIB(ZEBCTRLWORK* work) {
  std::lock_guard<std::mutex> lock(work->pictureLock);
  work->pBits = nullptr;
  work->hDIB.reset();
}
