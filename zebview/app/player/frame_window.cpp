/*
 * Hosts the player control in the frame and relays between it and the rest of the main window. A
 * size is fitted by FitPicture and applied to the control; the control's notifications come back
 * as WM_COMMAND and go out as messages to the panel, status bar and seek bar. These windows are
 * reached through g_app, where WM_CREATE stores the control's handle and WM_DESTROY clears it.
 */
#include "zebview/app/player/frame_window.h"

#include "zebview/app/player/app_state.h"
#include "zebview/app/player/layout.h"
#include "zebview/app/player/panel.h"
#include "zebview/app/player/window_ops.h"
#include "zebview/engine/protocol.h"

using namespace zebview;

namespace {

LRESULT Frame_Create(HWND hwnd) {
  g_app.hwndControl = CreateHostedWindow(kZebControlClass, hwnd, ID_CONTROL, 0, 0, kPicWidth,
                                         kPicHeight);
  return 0;
}

LRESULT Frame_Size(LPARAM lParam) {
  int W = LOWORD(lParam), H = HIWORD(lParam);
  PicRect r = FitPicture(g_app.nAspect, W, H, g_app.nRateH, g_app.nRateV);
  MoveWindow(g_app.hwndControl, r.x, r.y, r.w, r.h);
  g_app.nPicWidth = r.w;
  g_app.nPicHeight = r.h;
  return 0;
}

// The control's position in status part 0 and on the seek bar.
void ShowPosition(HWND control) {
  int c = static_cast<int>(SendMessage(control, ZEB_GETNOWFRAME, 0, 0));
  int n = static_cast<int>(SendMessage(control, ZEB_GETLENGTH, 0, 0));
  std::string text = FormatPosition(c, n), brief = FormatPositionShort(c, n) + "\n" + FormatPositionShorter(c);
  // brief carries two shorter forms parted by a line feed: frame 12 of 300 gives 12/300, then 12.
  SendMessage(g_app.hwndStatus, SB_SETSHORTTEXT, 0, reinterpret_cast<LPARAM>(brief.c_str()));
  SendMessage(g_app.hwndStatus, SB_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  // A file that shrank while playing has a new length: the range follows.
  if (g_panel.bFileOpen && n >= 0 && SendMessage(g_app.hwndSeek, TBM_GETRANGEMAX, 0, 0) != n)
    SendMessage(g_app.hwndSeek, TBM_SETRANGEMAX, 1, n);
  // Comes after the range update, so the position is set against the new length.
  SendMessage(g_app.hwndSeek, TBM_SETPOS, 1, c);
}

LRESULT Frame_Notify(unsigned code) {
  HWND control = g_app.hwndControl;
  switch (code) {
    case ZEBN_PLAY:
      SendMessage(g_app.hwndPanel, ZVP_SETPLAYING, 0, 0);
      break;
    case ZEBN_STOP:
      SendMessage(g_app.hwndPanel, ZVP_SETPAUSED, 0, 1);
      break;
    case ZEBN_POSITION:
      ShowPosition(control);
      break;
    case ZEBN_END:
      // A seek to the end while playing reports only the end.
      ShowPosition(control);
      if (g_app.bRepeat) {
        // Seek first, so that playing restarts from frame 0; bPlayWanted is left alone on this
        // path.
        SendMessage(control, ZEB_SEEK, 0, 0);
        SendMessage(control, ZEB_PLAY, 0, 0);
      } else {
        g_panel.bPlayWanted = 0;
        SendMessage(g_app.hwndPanel, ZVP_SETPAUSED, 0, 0);
      }
      break;
    case ZEBN_ERROR:
      SendMessage(g_app.hwndStatus, SB_SETTEXT, 0, reinterpret_cast<LPARAM>("Error"));
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

LRESULT FrameWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      return Frame_Create(hwnd);
    case WM_DESTROY:
      if (g_app.hwndControl) DestroyWindow(g_app.hwndControl);
      // Cleared so that a repeated WM_DESTROY does not destroy the control twice.
      g_app.hwndControl = nullptr;
      return 0;
    case WM_SIZE:
      return Frame_Size(lParam);
    // Runs the fit again for an unchanged window size; a client rectangle starts at 0,0, so right
    // and bottom are its width and height.
    case ZVF_REFIT: {
      RECT rc;
      GetClientRect(hwnd, &rc);
      return SendMessage(hwnd, WM_SIZE, 0, MAKELPARAM(rc.right, rc.bottom));
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == ID_CONTROL) return Frame_Notify(HIWORD(wParam));
      break;
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}
