/*
 * Shows a slider that sends each new volume to its owner, and counts idle ticks to know when to
 * close. Creation sets the slider's range, then ZVV_INIT supplies the owner and starting volume.
 * Closing goes through the owner, which holds the handle and destroys the window.
 */
#include "zebview/app/player/volume_popup.h"

#include "zebview/app/player/app_state.h"
#include "zebview/app/player/common_controls.h"
#include "zebview/app/player/window_ops.h"

using namespace zebview;

VolumeState g_volume;

namespace {

inline constexpr uintptr_t kIdleTimer = 1;
inline constexpr int kIdleTicksToClose = 40;  // 4 s of 100 ms ticks

}  // namespace

LRESULT VolumeWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      RECT client = GetInnerRect(hwnd);  // inside the raised border
      g_volume.hwndVolumeBar =
          CreateHostedWindow(TRACKBAR_CLASS, hwnd, ID_VOLUMEBAR, client.left, client.top,
                             client.right - client.left, client.bottom - client.top,
                             TBS_VERT | TBS_NOTICKS);
      SendMessage(g_volume.hwndVolumeBar, TBM_SETRANGE, 1, MAKELPARAM(0, 256));
      SendMessage(g_volume.hwndVolumeBar, TBM_SETPAGESIZE, 0, 32);
      SetFocus(g_volume.hwndVolumeBar);
      g_volume.nIdleTicks = 0;
      SetTimer(hwnd, kIdleTimer, 100);
      return 0;
    }
    case ZVV_INIT:
      g_volume.hwndVolumeOwner = reinterpret_cast<HWND>(wParam);
      // Position 0 is at the top, so the value is mirrored: volume 200 becomes position 56, and
      // WM_VSCROLL turns 56 back into 200.
      SendMessage(g_volume.hwndVolumeBar, TBM_SETPOS, 1, 256 - lParam);
      return 0;
    case WM_VSCROLL:
      // The test for zero keeps a message without a control from matching while hwndVolumeBar is
      // null.
      if (reinterpret_cast<HWND>(lParam) != g_volume.hwndVolumeBar || !lParam) break;
      g_volume.nIdleTicks = 0;
      // Codes above TB_BOTTOM, such as TB_ENDTRACK, bring no new position; they only restart the
      // idle count.
      if (LOWORD(wParam) <= TB_BOTTOM) {
        int p = static_cast<int>(SendMessage(g_volume.hwndVolumeBar, TBM_GETPOS, 0, 0));
        SendMessage(g_volume.hwndVolumeOwner, ZVP_SETVOLUME, static_cast<WPARAM>(256 - p), 0);
      }
      return 0;
    case WM_TIMER:
      if (++g_volume.nIdleTicks >= kIdleTicksToClose) SendMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) SendMessage(hwnd, WM_CLOSE, 0, 0);
      break;
    case WM_CLOSE:
      // The window does not destroy itself: the owner must clear its handle, or Volume could not
      // open a new pop-up.
      SendMessage(g_volume.hwndVolumeOwner, ZVP_CLOSEVOLUME, 0, 0);
      return 0;
    case WM_DESTROY:
      if (HWND bar = g_volume.hwndVolumeBar) {
        g_volume.hwndVolumeBar = nullptr;
        DestroyWindow(bar);
      }
      KillTimer(hwnd, kIdleTimer);
      return 0;
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}
