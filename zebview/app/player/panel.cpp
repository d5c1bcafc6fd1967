/*
 * Turns the panel's messages into transport commands for the player control and keeps the buttons
 * and menu in step. A click, a menu command or a hold timer arrives as WM_COMMAND and goes through
 * Panel_Command, which sends ZEB_ messages to g_app.hwndControl, changes g_panel and asks for
 * ZVP_UPDATE. Panel_Update then derives the look of the buttons from g_panel alone. The ZVP_SET
 * messages bring in state changes made elsewhere. WM_CREATE has to come first, as it makes the
 * toolbar that the updates address.
 */
#include "zebview/app/player/panel.h"

#include <algorithm>

#include "zebview/app/player/app_state.h"
#include "zebview/app/player/common_controls.h"
#include "zebview/app/player/layout.h"
#include "zebview/app/player/menu.h"
#include "zebview/app/player/settings.h"
#include "zebview/app/player/viewer_commands.h"
#include "zebview/app/player/window_ops.h"
#include "zebview/engine/protocol.h"

using namespace zebview;

// With a file open, bActive alone means playing, bActive with bPaused means paused, and neither
// means stopped. The viewer commands read these flags too.
PanelState g_panel;
TBBUTTON tbButtons[kToolbarButtonCount];

void InitToolbarTable() {
  // The table keeps just the pointer to the tip, which works because string literals live as long
  // as the program.
  auto text = [](const char* tip) { return reinterpret_cast<intptr_t>(tip); };
  const TBBUTTON table[kToolbarButtonCount] = {
      {0, IDM_PLAY, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, text("Play\tSpace")},
      {1, IDM_PAUSE, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, text("Pause\tSpace")},
      {2, IDM_STOP, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, text("Stop")},
      {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, 0, 0},
      {3, IDM_REWIND, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, text("Rewind\tLeft")},
      {4, IDM_FORWARD, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, text("Forward\tRight")},
      {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, 0, 0},
      {5, IDM_VOLUME, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, text("Volume\tUp/Down, M")},
  };
  std::copy(std::begin(table), std::end(table), tbButtons);
}

namespace {

LRESULT Control(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessage(g_app.hwndControl, msg, wParam, lParam);
}

// The height of 16 is provisional: the toolbar needs a parent before its own height can be
// measured, and the panel then takes that height at the same width.
LRESULT Panel_Create(HWND hwnd) {
  int width = GetInnerRect(hwnd).right;
  SetWindowSize(hwnd, width, 16);
  // CreateToolbarEx is given tbButtons, so the table must be filled before it.
  InitToolbarTable();
  g_panel.hwndToolbar =
      CreateToolbarEx(hwnd, ID_TOOLBAR, kToolbarBitmap, tbButtons, kToolbarButtonCount);
  SetWindowSize(hwnd, width, GetWindowHeight(g_panel.hwndToolbar));
  SendMessage(hwnd, ZVP_UPDATE, 0, 0);
  return 0;
}

// While playing (bActive 1, bPaused 0) Play is pressed and Pause is enabled; once stopped, Stop is
// pressed and Pause is disabled. The pressed state goes to the toolbar only, the enabled state to
// the main window's menu as well.
void Panel_Update(HWND hwnd) {
  HWND main = GetParent(hwnd);
  const PanelState& s = g_panel;
  struct Row {
    int id;
    bool enabled;
    bool pressed;
  };
  const Row rows[] = {
      {IDM_PLAY, s.bFileOpen != 0, s.bFileOpen && s.bActive && !s.bPaused},
      {IDM_PAUSE, s.bFileOpen && s.bActive, s.bFileOpen && s.bActive && s.bPaused},
      {IDM_STOP, s.bFileOpen != 0, s.bFileOpen && !s.bActive && !s.bPaused},
      {IDM_REWIND, s.bFileOpen != 0, false},
      {IDM_FORWARD, s.bFileOpen != 0, false},
  };
  for (const Row& row : rows) {
    SendMessage(s.hwndToolbar, TB_ENABLEBUTTON, static_cast<WPARAM>(row.id), row.enabled);
    SendMessage(s.hwndToolbar, TB_CHECKBUTTON, static_cast<WPARAM>(row.id), row.pressed);
    EnableMenuItem(main, row.id, row.enabled);
  }
  // Menu items without a button: they need a file too.
  for (int id : {IDM_NEXTFRAME, IDM_PREVFRAME, IDM_FIRSTFRAME, IDM_SAVEPICTURE})
    EnableMenuItem(main, id, s.bFileOpen != 0);
}

void OpenVolumePopup(HWND hwnd) {
  RECT T = GetWindowRect(g_panel.hwndToolbar);
  RECT B;
  // TB_GETITEMRECT takes a button's index, not its command id, so the id is converted first.
  LRESULT index = SendMessage(g_panel.hwndToolbar, TB_COMMANDTOINDEX, IDM_VOLUME, 0);
  SendMessage(g_panel.hwndToolbar, TB_GETITEMRECT, static_cast<WPARAM>(index),
              reinterpret_cast<LPARAM>(&B));
  // T is in screen coordinates while B is relative to the toolbar, so the toolbar's corner and the
  // button's far corner are passed separately.
  Point p = VolumePopupPosition(T.left, T.top, B.right, B.bottom, ScreenAreaOf(hwnd));
  // No parent window; Qt still learns which window the pop-up belongs to, as
  // some window systems place pop-ups only next to a window of theirs.
  g_panel.hwndVolume =
      CreateHostedWindow(kVolumeClass, nullptr, 0, p.x, p.y, 32, 96, 0, true, GetParent(hwnd));
  // If creation failed the handle stays null, and the next click on Volume tries again.
  if (g_panel.hwndVolume)
    SendMessage(g_panel.hwndVolume, ZVV_INIT, reinterpret_cast<WPARAM>(hwnd), g_app.nVolume);
}

LRESULT Panel_Command(HWND hwnd, int id) {
  switch (id) {
    case IDM_PLAY: {
      int now = static_cast<int>(Control(ZEB_GETNOWFRAME));
      int length = static_cast<int>(Control(ZEB_GETLENGTH));
      // At the end of the movie the position equals the length, so Play starts over from frame 0.
      if (now == length) Control(ZEB_SEEK, 0, 0);
      // The state changes only when the control answers 0; after a failure the buttons keep
      // showing what was so before.
      if (Control(ZEB_PLAY) == 0) {
        g_panel.bPaused = 0;
        g_panel.bPlayWanted = 1;
        g_panel.bActive = 1;
        SendMessage(hwnd, ZVP_UPDATE, 0, 0);
      }
      break;
    }
    // The position is kept, as no seek follows the stop; that and the two flags left set are what
    // tell Pause from Stop.
    case IDM_PAUSE:
      g_panel.bPlayWanted = 0;
      g_panel.bActive = 1;
      g_panel.bPaused = 1;
      SendMessage(hwnd, ZVP_UPDATE, 0, 0);
      Control(ZEB_STOP);
      break;
    case IDM_STOP:
      Control(ZEB_STOP);
      Control(ZEB_SEEK, 0, 0);
      g_panel.bPlayWanted = 0;
      g_panel.bActive = 0;
      g_panel.bPaused = 0;
      SendMessage(hwnd, ZVP_UPDATE, 0, 0);
      break;
    case IDM_REWIND: {
      int now = static_cast<int>(Control(ZEB_GETNOWFRAME));
      // Steps back 10 frames but not below 0: from frame 4 it goes to 0.
      Control(ZEB_SEEK, 0, std::max(now - 10, 0));
      SendMessage(hwnd, ZVP_UPDATE, 0, 0);
      break;
    }
    case IDM_FORWARD: {
      int now = static_cast<int>(Control(ZEB_GETNOWFRAME));
      int length = static_cast<int>(Control(ZEB_GETLENGTH));
      // The limit is the length itself: with 50 frames, position 45 goes to 50, which Play takes
      // as the end.
      Control(ZEB_SEEK, 0, std::min(now + 10, length));
      SendMessage(hwnd, ZVP_UPDATE, 0, 0);
      break;
    }
    case IDM_VOLUME:
      if (!g_panel.hwndVolume) OpenVolumePopup(hwnd);
      break;
    default:
      break;
  }
  return 0;
}

// Holding Rewind or Forward steps every 100 ms; playback pauses meanwhile.
void Panel_Notify(HWND hwnd, const NMTOOLBAR* nm) {
  if (!nm || nm->hdr.idFrom != static_cast<uintptr_t>(ID_TOOLBAR)) return;
  if (nm->iItem != IDM_REWIND && nm->iItem != IDM_FORWARD) return;
  if (nm->hdr.code == TBN_BEGINDRAG) {
    // The control is stopped directly rather than by IDM_PAUSE, which would clear bPlayWanted; the
    // release below needs that flag to know whether to resume.
    if (g_panel.bPlayWanted) Control(ZEB_STOP);
    // The command id doubles as the timer id, so WM_TIMER can pass it on as a command unchanged.
    SetTimer(hwnd, static_cast<uintptr_t>(nm->iItem), 100);
  } else if (nm->hdr.code == TBN_ENDDRAG) {
    KillTimer(hwnd, static_cast<uintptr_t>(nm->iItem));
    if (g_panel.bPlayWanted) Control(ZEB_PLAY);
  }
}

}  // namespace

LRESULT PanelWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      return Panel_Create(hwnd);
    case WM_SIZE:
      // The toolbar sits at the panel's top left and fills it.
      if (g_panel.hwndToolbar) MoveWindow(g_panel.hwndToolbar, 0, 0, LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_DESTROY:
      if (HWND toolbar = g_panel.hwndToolbar) {
        // The handle is cleared before the window is destroyed, so a message arriving meanwhile
        // finds null and does not use or destroy the window again.
        g_panel.hwndToolbar = nullptr;
        DestroyWindow(toolbar);
      }
      if (HWND volume = g_panel.hwndVolume) {
        g_panel.hwndVolume = nullptr;
        DestroyWindow(volume);
      }
      return 0;
    case WM_NOTIFY:
      Panel_Notify(hwnd, reinterpret_cast<const NMTOOLBAR*>(lParam));
      break;  // the default procedure sees it too
    case WM_TIMER:
      if (wParam == IDM_REWIND || wParam == IDM_FORWARD)
        SendMessage(hwnd, WM_COMMAND, wParam, 0);
      return 0;
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      // The range test relies on the transport ids lying together, from IDM_PLAY first to
      // IDM_FORWARD last. Other commands go to the default procedure.
      if ((id >= IDM_PLAY && id <= IDM_FORWARD) || id == IDM_VOLUME) return Panel_Command(hwnd, id);
      break;
    }
    // A newly opened file starts as stopped; with lParam 0 there is no file and the transport
    // buttons are disabled.
    case ZVP_SETFILESTATE:
      g_panel.bActive = 0;
      g_panel.bPaused = 0;
      g_panel.bFileOpen = lParam != 0;
      Panel_Update(hwnd);
      return 0;
    // A zero lParam means stopped, not playing: both flags are cleared. Playing is reported by
    // ZVP_SETPLAYING.
    case ZVP_SETPAUSED:
      g_panel.bPaused = lParam != 0;
      g_panel.bActive = lParam != 0;
      Panel_Update(hwnd);
      return 0;
    case ZVP_SETPLAYING:
      g_panel.bPaused = 0;
      g_panel.bActive = 1;
      Panel_Update(hwnd);
      return 0;
    case ZVP_UPDATE:
      Panel_Update(hwnd);
      return 0;
    case ZVP_CLOSEVOLUME:
      if (HWND volume = g_panel.hwndVolume) {
        g_panel.hwndVolume = nullptr;
        DestroyWindow(volume);
      }
      return 0;
    case ZVP_GETHEIGHT:
      // The toolbar wraps its buttons: the panel is as high as its rows.
      return g_panel.hwndToolbar ? HeightForWidth(g_panel.hwndToolbar, static_cast<int>(wParam))
                                 : GetWindowHeight(hwnd);
    case ZVP_SETVOLUME:
      // The mute ends first, so the flag and the menu check do not outlast the audible level sent
      // below.
      EndMute(GetParent(hwnd));
      g_app.nVolume = static_cast<int>(wParam);
      Control(ZEB_SETVOL, static_cast<WPARAM>(g_app.nVolume));
      WriteSetting("VOL", g_app.nVolume);
      return 0;
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}
