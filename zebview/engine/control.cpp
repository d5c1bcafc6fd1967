#include "zebview/engine/control.h"

#include <climits>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "zebformat/frame.h"
#include "zebview/engine/control_work.h"
#include "zebview/engine/playback.h"
#include "zebview/engine/surface.h"
#include "zebview/engine/wave_out.h"

namespace {

ZEBCTRLWORK* Work(HWND hwnd) { return reinterpret_cast<ZEBCTRLWORK*>(GetWindowUserData(hwnd)); }

// A notification to the parent: the code in the high word, our child id in
// the low word, ourselves in lParam.
LRESULT SendNotify(HWND hwnd, unsigned code) {
  return SendMessage(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code),
                     reinterpret_cast<LPARAM>(hwnd));
}

bool Playing(const ZEBCTRLWORK* work) { return work->bPlaying != 0; }

// The handlers, one per message. Each fetches the record first and answers
// for "no record" when there is none.

LRESULT ZebControl_Create(HWND hwnd) {
  auto* work = new (std::nothrow) ZEBCTRLWORK;
  if (!work) return -1;
  SetWindowUserData(hwnd, reinterpret_cast<intptr_t>(work));
  // The record starts cleared with the file closed, volume 256 and four
  // buffers (its member initialisers).
  work->hWnd = hwnd;
  work->windowThread = std::this_thread::get_id();
  return CreateDIB(hwnd, work) ? 0 : -1;
}

LRESULT ZebControl_Destroy(HWND hwnd) {
  // Stop and close by the usual paths, so the parent hears ZEBN_STOP.
  SendMessage(hwnd, ZEB_STOP, 0, 0);
  SendMessage(hwnd, ZEB_CLOSE, 0, 0);
  if (ZEBCTRLWORK* work = Work(hwnd)) {
    CloseWave(work);
    DeleteDIB(work);
    SetWindowUserData(hwnd, 0);
    delete work;
  }
  return 0;
}

LRESULT ZebControl_Size(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (ZEBCTRLWORK* work = Work(hwnd)) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    // The video thread reads it while drawing.
    std::lock_guard<std::mutex> lock(work->pictureLock);
    work->rcClient = rc;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT ZebControl_Paint(HWND hwnd) {
  ZEBCTRLWORK* work = Work(hwnd);
  if (!work) return 0;
  std::lock_guard<std::mutex> lock(work->pictureLock);
  // Without a whole frame in the file nothing was drawn for it: the picture
  // buffer may still hold the last file's picture.
  if (!work->hFile.IsOpen() || work->nLength <= 0) {
    if (zeb::Surface* surface = GetWindowSurface(hwnd)) surface->FillBlack(work->rcClient.right, work->rcClient.bottom);
  } else {
    BlitPicture(work);
  }
  return 0;
}

LRESULT ZebControl_ZEB_Open(HWND hwnd, const char* path) {
  ZEBCTRLWORK* work = Work(hwnd);
  if (!work) return 1;
  if (Playing(work)) return 1;
  if (work->hFile.IsOpen()) SendMessage(hwnd, ZEB_CLOSE, 0, 0);
  uint64_t size = 0;
  if (!path || !work->hFile.OpenRead(path) || !work->hFile.Size(&size)) {
    work->hFile.Close();
    zeb::MessageBox(hwnd, "Cannot open file", szZebCtrlName);
    return 1;
  }
  // Positions are ints: a file with more frames than one holds (a sparse
  // file of 32 TB and more) cannot be played.
  const uint64_t frames = size / zebformat::kFrameBytes;
  if (frames > static_cast<uint64_t>(INT_MAX)) {
    work->hFile.Close();
    zeb::MessageBox(hwnd, "Cannot play this data", szZebCtrlName);
    return 1;
  }
  work->nLength = static_cast<int>(frames);
  CheckRate(work);
  work->bCountAfterError = 0;
  work->nNowFrame = 0;
  return SendMessage(hwnd, ZEB_PREVIEW_L, 0, 0);
}

LRESULT ZebControl_ZEB_Close(HWND hwnd) {
  ZEBCTRLWORK* work = Work(hwnd);
  if (!work) return 1;
  if (Playing(work)) SendMessage(hwnd, ZEB_STOP, 0, 0);
  if (work->hFile.IsOpen()) {
    work->hFile.Close();
    InvalidateRect(hwnd);  // the next paint fills black
  }
  return 0;
}

LRESULT ZebControl_ZEB_Play(HWND hwnd) {
  if (SendMessage(hwnd, ZEB_PLAY_L, 0, 0) != 0) return 1;
  SendNotify(hwnd, ZEBN_PLAY);
  return 0;
}

LRESULT ZebControl_ZEB_Stop(HWND hwnd) {
  if (SendMessage(hwnd, ZEB_STOP_L, 0, 0) != 0) return 1;
  SendNotify(hwnd, ZEBN_STOP);
  return 0;
}

// A seek or a new picture buffer while playing stops playback and starts it
// again, without ZEBN_STOP and ZEBN_PLAY when all goes well. Before the
// stop, the device is asked whether it is still there: one that is gone
// (and not yet noticed by the audio thread) takes the error path at once,
// as the audio thread would have, and no restart is tried. Returns whether
// to restart.
bool StopForRestart(HWND hwnd, ZEBCTRLWORK* work) {
  bool lost = false;
  {
    std::lock_guard<std::mutex> lock(work->waveLock);
    std::string text;
    // Cleared under the lock: the audio thread, asking the same question,
    // then reports nothing more.
    if (work->bPlaying && work->hWaveOut && work->hWaveOut->Lost(&text)) {
      work->bPlaying = 0;
      work->szDeviceError = text;
      lost = true;
    }
  }
  if (lost) {
    SendMessage(hwnd, ZEB_ERROR_L, ZEB_ERROR_DEVICE, 0);
    return false;
  }
  SendMessage(hwnd, ZEB_STOP_L, 0, 0);
  return true;
}

// Playback resumes at nNowFrame. When it cannot (the device cannot be
// opened again: its own message has been shown), the parent hears
// ZEBN_STOP, so it never shows "playing" for a stopped control; the file
// stays open. A bad frame met while priming is reported by the error path
// instead (ZEBN_STOP, ZEBN_ERROR): it has run already when the file is
// closed, or is on its way while the device is still open.
void Restart(HWND hwnd, ZEBCTRLWORK* work) {
  if (SendMessage(hwnd, ZEB_PLAY_L, 0, 0) == 0) return;
  if (work->hFile.IsOpen() && !work->hWaveOut) SendNotify(hwnd, ZEBN_STOP);
}

LRESULT ZebControl_ZEB_Seek(HWND hwnd, LPARAM frame) {
  ZEBCTRLWORK* work = Work(hwnd);
  if (!work) return 1;
  // Frame numbers are never negative; the interface takes any value.
  int f = frame < 0 ? 0 : (frame >= work->nLength ? work->nLength.load() : static_cast<int>(frame));
  if (Playing(work)) {
    if (StopForRestart(hwnd, work)) {
      work->nNowFrame = f;
      if (f < work->nLength)
        Restart(hwnd, work);
      else
        SendNotify(hwnd, ZEBN_END);
    }
  } else {
    work->bCountAfterError = 0;  // the position is the user's now
    work->nNowFrame = f;
    SendMessage(hwnd, ZEB_PREVIEW_L, 0, 0);
    SendNotify(hwnd, ZEBN_POSITION);
  }
  return 0;
}

// A setting changed: redraw at once unless the video thread draws anyway.
void Redraw(HWND hwnd, ZEBCTRLWORK* work) {
  if (!Playing(work)) SendMessage(hwnd, ZEB_PREVIEW_L, 0, 0);
}

LRESULT ZebControl_ZEB_Adjust(HWND hwnd, WPARAM contrast, LPARAM bright) {
  ZEBCTRLWORK* work = Work(hwnd);
  if (!work) return -1;
  work->nContrast = static_cast<int>(contrast);
  work->nBright = static_cast<int>(bright);
  Redraw(hwnd, work);
  return 0;
}

LRESULT ZebControl_ZEB_SetMono(HWND hwnd, LPARAM mono) {
  ZEBCTRLWORK* work = Work(hwnd);
  if (!work) return -1;
  work->bMono = static_cast<int>(mono);
  Redraw(hwnd, work);
  return 0;
}

LRESULT ZebControl_ZEB_EnableFilter(HWND hwnd, WPARAM filter) {
  ZEBCTRLWORK* work = Work(hwnd);
  if (!work) return -1;
  work->bFilter = static_cast<int>(filter);
  Redraw(hwnd, work);
  return 0;
}

LRESULT ZebControl_ZEB_SetRGB(HWND hwnd, LPARAM rgb) {
  ZEBCTRLWORK* work = Work(hwnd);
  if (!work) return -1;
  work->bRGB = static_cast<int>(rgb);
  if (Playing(work)) {
    const bool restart = StopForRestart(hwnd, work);
    DeleteDIB(work);
    CreateDIB(hwnd, work);
    if (restart) Restart(hwnd, work);
  } else {
    DeleteDIB(work);
    CreateDIB(hwnd, work);
    SendMessage(hwnd, ZEB_PREVIEW_L, 0, 0);
  }
  return 0;
}

LRESULT ZebControl_ZEB_SetVol(HWND hwnd, WPARAM volume) {
  ZEBCTRLWORK* work = Work(hwnd);
  if (!work) return -1;
  work->nVolume = static_cast<int>(volume);
  return 0;
}

LRESULT ZebControl_ZEB_SetWaveBufferCount(HWND hwnd, WPARAM count) {
  ZEBCTRLWORK* work = Work(hwnd);
  if (!work) return -1;
  if (!Playing(work)) {
    int n = static_cast<int>(count);
    work->nWaveBufferCount = n < 2 ? 2 : (n > kMaxWaveHeaders ? kMaxWaveHeaders : n);
  }
  return 0;
}

LRESULT ZebControl_ZEB_Play_L(HWND hwnd) {
  ZEBCTRLWORK* work = Work(hwnd);
  if (!work) return 1;
  return StartPlayback(work);
}

LRESULT ZebControl_ZEB_Stop_L(HWND hwnd) {
  ZEBCTRLWORK* work = Work(hwnd);
  if (!work) return 1;
  if (Playing(work)) {
    work->bPlaying = 0;
    CloseWave(work);
  }
  return 0;
}

LRESULT ZebControl_ZEB_Preview_L(HWND hwnd) {
  ZEBCTRLWORK* work = Work(hwnd);
  if (!work) return 1;
  const int f = work->nNowFrame < work->nLength ? work->nNowFrame.load() : work->nLength - 1;
  if (f < 0) return 1;  // no whole frame to show
  work->hFile.Seek(static_cast<uint64_t>(f) * zebformat::kFrameBytes);
  uint8_t frame[zebformat::kFrameBytes];
  if (!ReadFrame(work, frame, nullptr)) return 1;
  DrawFrame(work, frame);
  return 0;
}

LRESULT ZebControl_ZEB_Error_L(HWND hwnd, WPARAM kind) {
  ZEBCTRLWORK* work = Work(hwnd);
  if (!work) return 1;
  work->bPlaying = 0;
  CountBlocksPlayedAfterError(work);
  CloseWave(work);
  // The threads have ended: the device's text is settled.
  std::string text = "Cannot play this data";
  if (kind == ZEB_ERROR_DEVICE && !work->szDeviceError.empty()) text = work->szDeviceError;
  work->szDeviceError.clear();
  SendMessage(hwnd, ZEB_CLOSE, 0, 0);
  SendNotify(hwnd, ZEBN_STOP);
  SendNotify(hwnd, ZEBN_ERROR);
  zeb::MessageBox(hwnd, text, szZebCtrlName);
  return 0;
}

LRESULT ZebControl_ZEB_GetNowFrame(HWND hwnd) {
  ZEBCTRLWORK* work = Work(hwnd);
  return work ? work->nNowFrame.load() : -1;
}

LRESULT ZebControl_ZEB_GetLength(HWND hwnd) {
  ZEBCTRLWORK* work = Work(hwnd);
  return work ? work->nLength.load() : -1;
}

LRESULT ZebControl_ZEB_GetRate(HWND hwnd) {
  ZEBCTRLWORK* work = Work(hwnd);
  return work ? work->nRate.load() : -1;
}

}  // namespace

uint16_t RegisterZebControlClass() { return RegisterClass(kZebControlClass, ZebControlProc); }

LRESULT ZebControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      return ZebControl_Create(hwnd);
    case WM_DESTROY:
      return ZebControl_Destroy(hwnd);
    case WM_SIZE:
      return ZebControl_Size(hwnd, msg, wParam, lParam);
    case WM_PAINT:
      return ZebControl_Paint(hwnd);
    case ZEB_OPEN:
      return ZebControl_ZEB_Open(hwnd, reinterpret_cast<const char*>(lParam));
    case ZEB_CLOSE:
      return ZebControl_ZEB_Close(hwnd);
    case ZEB_PLAY:
      return ZebControl_ZEB_Play(hwnd);
    case ZEB_STOP:
      return ZebControl_ZEB_Stop(hwnd);
    case ZEB_SEEK:
      return ZebControl_ZEB_Seek(hwnd, lParam);
    case ZEB_GETNOWFRAME:
      return ZebControl_ZEB_GetNowFrame(hwnd);
    case ZEB_GETLENGTH:
      return ZebControl_ZEB_GetLength(hwnd);
    case ZEB_GETRATE:
      return ZebControl_ZEB_GetRate(hwnd);
    case ZEB_ADJUST:
      return ZebControl_ZEB_Adjust(hwnd, wParam, lParam);
    case ZEB_SETMONO:
      return ZebControl_ZEB_SetMono(hwnd, lParam);
    case ZEB_SETRGB:
      return ZebControl_ZEB_SetRGB(hwnd, lParam);
    case ZEB_SETVOL:
      return ZebControl_ZEB_SetVol(hwnd, wParam);
    case ZEB_SETWAVEBUFFERCOUNT:
      return ZebControl_ZEB_SetWaveBufferCount(hwnd, wParam);
    case ZEB_ENABLEFILTER:
      return ZebControl_ZEB_EnableFilter(hwnd, wParam);
    case ZEB_PLAY_L:
      return ZebControl_ZEB_Play_L(hwnd);
    case ZEB_STOP_L:
      return ZebControl_ZEB_Stop_L(hwnd);
    case ZEB_PREVIEW_L:
      return ZebControl_ZEB_Preview_L(hwnd);
    case ZEB_ERROR_L:
      return ZebControl_ZEB_Error_L(hwnd, wParam);
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}
