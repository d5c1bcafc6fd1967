#include "zebview/engine/draw.h"

#include <new>

#include "zebformat/frame.h"
#include "zebview/engine/control_work.h"
#include "zebview/engine/filters.h"
#include "zebview/engine/surface.h"
#include "zebview/engine/yjk.h"

using zebformat::kPixelCount;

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
