#include "zebview/app/player/main_window.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>

#include "zebformat/frame.h"
#include "zebview/app/player/app_state.h"
#include "zebview/app/player/common_controls.h"
#include "zebview/app/player/dialogs.h"
#include "zebview/app/player/frame_window.h"
#include "zebview/app/player/layout.h"
#include "zebview/app/player/menu.h"
#include "zebview/app/player/panel.h"
#include "zebview/app/player/settings.h"
#include "zebview/app/player/viewer_commands.h"
#include "zebview/app/player/volume_popup.h"
#include "zebview/app/player/widgets.h"
#include "zebview/app/player/window_ops.h"
#include "zebview/engine/file_check.h"
#include "zebview/engine/protocol.h"

using namespace zebview;

namespace {
void ShowRecentFiles(HWND hwnd);
}  // namespace

const std::vector<MenuItem>& MainMenu() {
  static const std::vector<MenuItem> menu = {
      {"&File", 0,
       {{"&Open...", IDM_OPEN, {}, false, "Ctrl+O"},
        {"&Close", IDM_CLOSE, {}, false, "Ctrl+W"},
        {nullptr, 0, {}},
        {"E&xit", IDM_EXIT, {}, false, "Ctrl+Q"}}},
      {"&View", 0,
       {{"&Size", 0,
         {{"x1", IDM_SIZE1, {}, true},
          {"x2", IDM_SIZE2, {}, true},
          {"x3", IDM_SIZE3, {}, true},
          {"x4", IDM_SIZE4, {}, true}}},
        {"&Prop", 0,
         {{"&Not adjust", IDM_NOTADJUST, {}, true},
          {"&MSX ratio", IDM_MSXRATIO, {}, true},
          {"&Window size", IDM_WINDOWSIZE, {}, true}}},
        {"&Monochrome", IDM_MONO, {}, true},
        {"Dither-&free", IDM_DITHERFREE, {}, true},
        {"&Adjust display...", IDM_ADJUST, {}},
        {nullptr, 0, {}},
        {"S&harp scaling", IDM_SHARP, {}, true},
        {"F&ull screen", IDM_FULLSCREEN, {}, false, "F11"},
        {"Save pi&cture", IDM_SAVEPICTURE, {}, false, "S"}}},
      {"&Play", 0,
       {{"&Play", IDM_PLAY, {}, false, "Space"},
        {"Pa&use", IDM_PAUSE, {}, false, "Space"},
        {"&Stop", IDM_STOP, {}},
        {"Re&wind", IDM_REWIND, {}, false, "Left"},
        {"&Forward", IDM_FORWARD, {}, false, "Right"},
        {nullptr, 0, {}},
        {"&Repeat", IDM_REPEAT, {}, true},
        {nullptr, 0, {}},
        {"Ne&xt frame", IDM_NEXTFRAME, {}, false, "."},
        {"Pre&vious frame", IDM_PREVFRAME, {}, false, ","},
        {"F&irst frame", IDM_FIRSTFRAME, {}, false, "Home"},
        {nullptr, 0, {}},
        {"&Mute", IDM_MUTE, {}, true, "M"},
        {"V&olume up", IDM_VOLUMEUP, {}, false, "Up"},
        {"Volume dow&n", IDM_VOLUMEDOWN, {}, false, "Down"}}},
      {"&Help", 0, {{"&About", IDM_ABOUT, {}}}},
  };
  return menu;
}

namespace {

OpenFileDialog& OpenDialog() {
  static OpenFileDialog dialog = RunOpenDialog;
  return dialog;
}

LRESULT Control(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessage(g_app.hwndControl, msg, wParam, lParam);
}

// A status text, with the short form shown when it does not fit.
void SetStatusText(int part, const std::string& text, const std::string& brief = {}) {
  if (!brief.empty())
    SendMessage(g_app.hwndStatus, SB_SETSHORTTEXT, static_cast<WPARAM>(part),
                reinterpret_cast<LPARAM>(brief.c_str()));
  SendMessage(g_app.hwndStatus, SB_SETTEXT, static_cast<WPARAM>(part),
              reinterpret_cast<LPARAM>(text.c_str()));
}

// Seek bar back to 0..0, page size 10.
void ResetSeekBar() {
  SendMessage(g_app.hwndSeek, TBM_SETRANGE, 1, MAKELPARAM(0, 0));
  SendMessage(g_app.hwndSeek, TBM_SETPAGESIZE, 0, 10);
}

LRESULT Main_Create(HWND hwnd) {
  g_app.hwndMain = hwnd;
  g_app.hwndFrame = CreateHostedWindow(kFrameClass, hwnd, ID_FRAME, 0, 0, 0, 0);
  g_app.hwndSeek =
      CreateHostedWindow(TRACKBAR_CLASS, hwnd, ID_SEEK, 0, 0, 0, 0, TBS_HORZ | TBS_NOTICKS);
  ResetSeekBar();
  g_app.hwndPanel = CreateHostedWindow(kPanelClass, hwnd, ID_PANEL, 0, 0, 0, 0);
  g_app.hwndStatus = CreateHostedWindow(STATUSCLASSNAME, hwnd, ID_STATUS, 0, 0, 0, 0);
  // A status bar keeps its own height.
  SetWindowSize(g_app.hwndStatus, 0, MinimumHeight(g_app.hwndStatus));
  EnableMenuItem(hwnd, IDM_CLOSE, false);
  DragAcceptFiles(hwnd, true);
  CheckMenuItem(hwnd, IDM_REPEAT, g_app.bRepeat != 0);
  CheckMenuItem(hwnd, IDM_MONO, g_app.bMono != 0);
  CheckMenuItem(hwnd, IDM_DITHERFREE, g_app.bFilter != 0);
  CheckMenuItem(hwnd, IDM_SHARP, g_app.bSharp != 0);
  SetSharpScaling(g_app.hwndControl, g_app.bSharp != 0);
  Control(ZEB_SETMONO, 0, g_app.bMono);
  Control(ZEB_ENABLEFILTER, static_cast<WPARAM>(g_app.bFilter));
  Control(ZEB_ADJUST, static_cast<WPARAM>(g_app.nContrast), g_app.nBright);
  ShowRecentFiles(hwnd);
  return 0;
}

int PanelHeight(int width) {
  return static_cast<int>(SendMessage(g_app.hwndPanel, ZVP_GETHEIGHT, static_cast<WPARAM>(width), 0));
}
int SeekBarHeight() { return PanelHeight(0xFFFF); }

// The window may not be made smaller than the size at which every menu and
// button is still reachable (the menu bar and the toolbar wrap onto more
// rows when narrow) around a picture area of half x1. The least height
// follows the width, as the rows do.
void SetMinimumSize(HWND hwnd, int W) {
  int least = std::max({kMinRestoreWidth, MenuBarMinimumWidth(hwnd), MinimumWidth(g_panel.hwndToolbar)});
  int w = std::max(W, least);
  int bars = PanelHeight(w) + SeekBarHeight() + GetWindowHeight(g_app.hwndStatus);
  SetMinimumClientAreaSize(hwnd, least, kMinRestoreHeight + bars);
}

LRESULT Main_Size(HWND hwnd, WPARAM kind, LPARAM lParam) {
  int W = LOWORD(lParam), H = HIWORD(lParam);
  if (g_app.bFullScreen) {
    // The picture alone: the bars are hidden, no zoom is recognised and no
    // size is saved.
    MoveWindow(g_app.hwndFrame, 0, 0, W, H);
    return 0;
  }
  if (kind != SIZE_MINIMIZED) SetMinimumSize(hwnd, W);
  int s = GetWindowHeight(g_app.hwndStatus);
  MoveWindow(g_app.hwndStatus, 0, H - s, W, s);
  // The panel takes as many toolbar rows as its width needs; the seek bar
  // one row's height.
  int p = PanelHeight(W);
  MoveWindow(g_app.hwndPanel, 0, H - s - p, W, p);
  int b = SeekBarHeight();
  MoveWindow(g_app.hwndSeek, 0, H - s - p - b, W, b);
  int F = H - s - p - b;
  MoveWindow(g_app.hwndFrame, 0, 0, W, F);
  // The size asked for came back a pixel or two short (rounded to device
  // pixels at a fractional scale): asked again with the difference. Only
  // the window manager's answer soon after the request: a later size a
  // pixel off is the user's own.
  if (g_app.nSizeFixes > 0 && std::chrono::steady_clock::now() > g_app.sizeFixesUntil) g_app.nSizeFixes = 0;
  if (kind == SIZE_RESTORED && g_app.nSizeFixes > 0 && (W != g_app.nAskedWidth || F != g_app.nAskedHeight)) {
    int dw = g_app.nAskedWidth - W, dh = g_app.nAskedHeight - F;
    if (dw >= 0 && dw <= 3 && dh >= 0 && dh <= 3) {
      --g_app.nSizeFixes;
      SetClientAreaSize(hwnd, W + dw, H + dh);
    } else {
      g_app.nSizeFixes = 0;  // resized by other means
    }
  }

  int unit = ZoomUnit(g_app.nAspect, g_app.nRateH, g_app.nRateV);
  g_app.nZoom = RecognizeZoom(W, F, unit);
  for (int n = 1; n <= 4; ++n) CheckMenuItem(hwnd, IDM_SIZE1 + n - 1, n == g_app.nZoom);

  const int parts[2] = {6 * W / 10, W};
  SendMessage(g_app.hwndStatus, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));

  if (g_app.bSaveSize) {
    if (kind == SIZE_MAXIMIZED) {
      WriteSettingText("MAXIMIZED", "1");
    } else if (kind != SIZE_MINIMIZED) {
      WriteSetting("WIDTH", g_app.nPicWidth);
      WriteSetting("HEIGHT", g_app.nPicHeight);
      WriteSettingText("MAXIMIZED", "0");
    }
  }
  return 0;
}

// Makes the frame w x h, as far as the screen allows: the whole window, its
// title bar and every row of menus and buttons stay on the screen it is on.
LRESULT Main_SetFrameSize(HWND hwnd, LPARAM lParam) {
  if (!IsWindow(hwnd)) return 0;
  g_app.frameSizeAsked = lParam;
  int w = LOWORD(lParam), h = HIWORD(lParam);
  Area area = ScreenAreaOf(hwnd);
  SIZE decoration = GetDecorationSize(hwnd);
  w = std::min(w, std::max(area.right - area.left - decoration.cx, 0));
  int bars = PanelHeight(w) + SeekBarHeight() + GetWindowHeight(g_app.hwndStatus);
  int room = area.bottom - area.top - decoration.cy - MenuBarHeight(hwnd, w) - bars;
  h = std::min(h, std::max(room, 0));
  g_app.nAskedWidth = w;
  g_app.nAskedHeight = h;
  g_app.nSizeFixes = 2;
  g_app.sizeFixesUntil = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  SetClientAreaSize(hwnd, w, h + bars);
  RECT outer = GetWindowRect(hwnd);
  if (g_app.bPlaceAfterRestore) {
    // The frame's size is known, its place not yet (the window manager
    // still shows it maximised): the place before maximising, whole on the
    // screen, the frame's left and right borders taken as equal.
    g_app.bPlaceAfterRestore = false;
    int left = decoration.cx / 2, top = decoration.cy - decoration.cx / 2;
    int width = outer.right - outer.left, height = outer.bottom - outer.top;
    Point p = KeepInside(g_app.nRestoreX - left, g_app.nRestoreY - top, width, height, area);
    SetWindowInnerPosition(hwnd, p.x + left, p.y + top);
    return 0;
  }
  Point p = KeepInside(outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top, area);
  if (p.x != outer.left || p.y != outer.top) SetWindowPosition(hwnd, p.x, p.y);
  return 0;
}

LRESULT Main_SetZoom(HWND hwnd, LPARAM lParam) {
  int n = static_cast<int>(lParam);
  if (IsZoomed(hwnd)) {
    RECT before = GetRestoredRect(hwnd);
    ShowWindow(hwnd, SW_RESTORE);
    g_app.bPlaceAfterRestore = true;
    g_app.nRestoreX = before.left;
    g_app.nRestoreY = before.top;
  }
  int unit = ZoomUnit(g_app.nAspect, g_app.nRateH, g_app.nRateV);
  unsigned width = static_cast<unsigned>(static_cast<long long>(unit) * n) & 0xffff;
  unsigned height = static_cast<unsigned>(static_cast<long long>(kPicHeight) * n) & 0xffff;
  SendMessage(hwnd, ZVM_SETFRAMESIZE, 0, MAKELPARAM(width, height));
  return 0;
}

LRESULT Main_SetAspect(HWND hwnd, LPARAM lParam) {
  int mode = static_cast<int>(lParam);
  g_app.nAspect = mode;
  CheckMenuItem(hwnd, IDM_MSXRATIO, mode == 0);
  CheckMenuItem(hwnd, IDM_NOTADJUST, mode == 1);
  CheckMenuItem(hwnd, IDM_WINDOWSIZE, mode == 2);
  if (g_app.nZoom >= 1 && mode != 2)
    SendMessage(hwnd, ZVM_SETZOOM, 0, g_app.nZoom);
  else
    SendMessage(g_app.hwndFrame, ZVF_REFIT, 0, 0);
  WriteSetting("ASPECT", mode);
  return 0;
}

// "&1 name" for the recent-files list: "&" doubled, long paths cut in the
// middle (on whole UTF-8 characters).
std::string RecentCaption(int number, const std::string& path) {
  std::string shown = path;
  constexpr size_t kKeep = 28;
  if (shown.size() > 2 * kKeep + 3) {
    size_t head = kKeep, tail = shown.size() - kKeep;
    while (head > 0 && (static_cast<unsigned char>(shown[head]) & 0xC0) == 0x80) --head;
    while (tail < shown.size() && (static_cast<unsigned char>(shown[tail]) & 0xC0) == 0x80) ++tail;
    shown = shown.substr(0, head) + "..." + shown.substr(tail);
  }
  std::string caption = "&" + std::to_string(number) + " ";
  for (char c : shown) caption += c == '&' ? std::string("&&") : std::string(1, c);
  return caption;
}

void ShowRecentFiles(HWND hwnd) {
  std::vector<std::string> captions;
  for (size_t i = 0; i < g_app.recent.size(); ++i)
    captions.push_back(RecentCaption(static_cast<int>(i) + 1, g_app.recent[i]));
  SetMenuItemList(hwnd, IDM_EXIT, IDM_RECENT1, captions);
}

// A file opened: first in the recent files, its folder the open dialog's.
// Names the settings file cannot hold on one line are not remembered.
void RememberFile(HWND hwnd, const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return;
  std::string name = absolute.lexically_normal().string();
  if (name.find_first_of("\r\n") != std::string::npos || name.empty() ||
      std::isspace(static_cast<unsigned char>(name.back())))
    return;
  PushSettingList("RECENT", kRecentCount, name, &g_app.recent);
  g_app.szLastDir = std::filesystem::path(name).parent_path().string();
  WriteSettingText("LASTDIR", g_app.szLastDir.c_str());
  ShowRecentFiles(hwnd);
}

// Full screen on or off: the picture fills the screen in the current aspect
// mode, black around it; off, the window comes back as it was.
void SetFullScreen(HWND hwnd, bool on) {
  if (on == g_app.bFullScreen) return;
  HWND bars[] = {g_app.hwndSeek, g_app.hwndPanel, g_app.hwndStatus};
  if (on) {
    g_app.bWasMaximized = IsZoomed(hwnd);
    if (!g_app.bWasMaximized) SaveWindowPlacement(hwnd);
    g_app.bFullScreen = true;
    for (HWND bar : bars) ShowWindow(bar, SW_HIDE);
    ShowMenuBar(hwnd, false);
    ShowWindow(hwnd, SW_SHOWFULLSCREEN);
    SendMessage(g_app.hwndFrame, ZVF_REFIT, 0, 0);
  } else {
    g_app.bFullScreen = false;
    ShowMenuBar(hwnd, true);
    for (HWND bar : bars) ShowWindow(bar, SW_SHOW);
    if (g_app.bWasMaximized) {
      ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    } else {
      // Back exactly where and as large as it was: a size worked out anew
      // would be placed from the full-screen corner.
      ShowWindow(hwnd, SW_SHOWNORMAL);
      RestoreWindowPlacement(hwnd);
    }
  }
}

// One key press or wheel notch of volume, shown beside the picture.
void StepVolume(int direction) {
  EndMute(g_app.hwndMain);
  int volume = std::clamp(g_app.nVolume + direction * kVolumeStep, 0, 256);
  SendMessage(g_app.hwndPanel, ZVP_SETVOLUME, static_cast<WPARAM>(volume), 0);
  ShowNote(g_app.hwndFrame, "Volume " + std::to_string(volume * 100 / 256) + "%");
}

// A file that cannot be played is told, naming it, before anything is
// closed: the movie open goes on. A recent file that has gone leaves the
// list.
bool RefuseUnplayable(HWND hwnd, const std::string& path) {
  ZebFileCheck check = CheckZebFile(path);
  if (check == ZebFileCheck::kPlayable) return false;
  zeb::MessageBox(g_app.hwndControl, "Cannot open file\n" + path, szZebCtrlName);
  if (check == ZebFileCheck::kMissing &&
      std::find(g_app.recent.begin(), g_app.recent.end(), path) != g_app.recent.end()) {
    RemoveSettingListEntry("RECENT", kRecentCount, path, &g_app.recent);
    ShowRecentFiles(hwnd);
  }
  return true;
}

MovieOpener& Movies() {
  static MovieOpener opener;
  return opener;
}

// Whether a file reads as ZEB frames whatever its name: a whole frame at
// least, and each of its first eight whole frames with a sample count a
// frame can hold (the bytes of a movie pass that only by chance, about
// one in 37 for each frame).
bool LooksLikeZebFrames(const char* path) {
  std::ifstream in(path, std::ios::binary);
  int whole = 0;
  for (int n = 0; n < 8 && in; ++n) {
    char count[2];
    in.seekg(static_cast<std::streamoff>(n) * zebformat::kFrameBytes + zebformat::kCountOffset);
    if (!in.read(count, 2)) break;
    const unsigned samples = static_cast<unsigned char>(count[0]) |
                             static_cast<unsigned>(static_cast<unsigned char>(count[1])) << 8;
    if (samples > zebformat::kMaxPlanarSamples) return false;
    ++whole;
  }
  return whole > 0;
}

LRESULT Main_OpenFile(HWND hwnd, const char* path) {
  // A movie goes to the conversion window; a file named *.zeb, or one
  // whose frames read as ZEB frames, opens as a ZEB file.
  if (path && Movies() && !IsZebFileName(path) && !LooksLikeZebFrames(path) &&
      Movies()(hwnd, path)) {
    return 0;
  }
  if (path && IsWindow(g_app.hwndControl) && RefuseUnplayable(hwnd, path)) return 0;
  SendMessage(hwnd, WM_COMMAND, IDM_CLOSE, 0);
  if (!path || !IsWindow(g_app.hwndControl)) return 0;
  if (Control(ZEB_OPEN, 0, reinterpret_cast<LPARAM>(path)) != 0) return 0;

  std::string full(path);
  size_t slash = full.rfind('/');
  std::string name = slash == std::string::npos ? full : full.substr(slash + 1);

  ResetSeekBar();
  EnableWindow(g_app.hwndSeek, true);
  SetWindowText(hwnd, name + " - " + szAppTitle);
  int rate = static_cast<int>(Control(ZEB_GETRATE));
  SetStatusText(1, FormatRate(rate), FormatRateShort(rate));
  // The whole frame count: a 16-bit maximum would cut off long files.
  SendMessage(g_app.hwndSeek, TBM_SETRANGEMIN, 0, 0);
  SendMessage(g_app.hwndSeek, TBM_SETRANGEMAX, 1, Control(ZEB_GETLENGTH));
  SendMessage(g_app.hwndPanel, ZVP_SETFILESTATE, 0, 1);
  SendMessage(g_app.hwndPanel, WM_COMMAND, IDM_PLAY, 0);
  EnableMenuItem(hwnd, IDM_CLOSE, true);
  g_app.szMoviePath = full;
  // Only a file that started playing goes to the recent files: a file of
  // another kind opens but its first frames cannot be played.
  if (g_panel.bActive) RememberFile(hwnd, full);
  return 0;
}

void Main_Close(HWND hwnd) {
  Control(ZEB_STOP);
  Control(ZEB_CLOSE);
  SetWindowText(hwnd, szAppTitle);
  SetStatusText(0, "");
  SetStatusText(1, "");
  SendMessage(g_app.hwndPanel, ZVP_SETFILESTATE, 0, 0);
  EnableMenuItem(hwnd, IDM_CLOSE, false);
  g_app.szMoviePath.clear();
  EnableWindow(g_app.hwndSeek, false);
  ResetSeekBar();
}

// A toggle: the new value is 1 when the item had no check mark.
int Toggle(HWND hwnd, int id) {
  int value = IsMenuItemChecked(hwnd, id) ? 0 : 1;
  CheckMenuItem(hwnd, id, value == 1);
  return value;
}

LRESULT Main_Command(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  int id = LOWORD(wParam);
  switch (id) {
    case IDM_OPEN: {
      std::string path;
      if (OpenDialog() && OpenDialog()(hwnd, g_app.szLastDir, &path))
        SendMessage(hwnd, ZVM_OPENFILE, 0, reinterpret_cast<LPARAM>(path.c_str()));
      return 0;
    }
    case IDM_CLOSE:
      Main_Close(hwnd);
      return 0;
    case IDM_EXIT:
      SendMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case IDM_SIZE1:
    case IDM_SIZE2:
    case IDM_SIZE3:
    case IDM_SIZE4:
      SendMessage(hwnd, ZVM_SETZOOM, 0, id - 199);
      return 0;
    case IDM_ADJUST:
      if (!g_app.hwndAdjust)
        g_app.hwndAdjust = CreateDialogParam(AdjustDialogTemplate(), hwnd, AdjustDlgProc);
      ShowWindow(g_app.hwndAdjust, SW_SHOW);
      return 0;
    case IDM_MONO:
      g_app.bMono = Toggle(hwnd, IDM_MONO);
      Control(ZEB_SETMONO, 0, g_app.bMono);
      WriteSetting("MONO", g_app.bMono);
      return 0;
    case IDM_MSXRATIO:
    case IDM_NOTADJUST:
    case IDM_WINDOWSIZE:
      SendMessage(hwnd, ZVM_SETASPECT, 0, id - 207);
      return 0;
    case IDM_DITHERFREE:
      g_app.bFilter = Toggle(hwnd, IDM_DITHERFREE);
      Control(ZEB_ENABLEFILTER, static_cast<WPARAM>(g_app.bFilter));
      WriteSetting("FILTER", g_app.bFilter);
      return 0;
    case IDM_SHARP:
      g_app.bSharp = Toggle(hwnd, IDM_SHARP);
      SetSharpScaling(g_app.hwndControl, g_app.bSharp != 0);
      WriteSetting("SHARP", g_app.bSharp);
      return 0;
    case IDM_PLAY:
    case IDM_PAUSE:
    case IDM_STOP:
    case IDM_REWIND:
    case IDM_FORWARD:
      return SendMessage(g_app.hwndPanel, WM_COMMAND, wParam, lParam);
    case IDM_REPEAT:
      g_app.bRepeat = Toggle(hwnd, IDM_REPEAT);
      WriteSetting("REPEAT", g_app.bRepeat);
      return 0;
    case IDM_ABOUT:
      DialogBoxParam(VersionDialogTemplate(), hwnd, VersionDlgProc);
      return 0;
    case IDM_PLAYPAUSE:
      if (!g_panel.bFileOpen) return 0;
      return SendMessage(g_app.hwndPanel, WM_COMMAND,
                         g_panel.bActive && !g_panel.bPaused ? IDM_PAUSE : IDM_PLAY, 0);
    case IDM_FIRSTFRAME:
      if (g_panel.bFileOpen) Control(ZEB_SEEK, 0, 0);
      return 0;
    case IDM_VOLUMEUP:
    case IDM_VOLUMEDOWN:
      StepVolume(id == IDM_VOLUMEUP ? 1 : -1);
      return 0;
    case IDM_FULLSCREEN:
      SetFullScreen(hwnd, !g_app.bFullScreen);
      return 0;
    case IDM_LEAVEFULLSCREEN:
      SetFullScreen(hwnd, false);
      return 0;
    case IDM_NEXTFRAME:
    case IDM_PREVFRAME:
      StepFrame(id == IDM_NEXTFRAME ? 1 : -1);
      return 0;
    case IDM_MUTE:
      ToggleMute(hwnd);
      return 0;
    case IDM_SAVEPICTURE:
      SavePicture(hwnd);
      return 0;
    default:
      if (id >= IDM_RECENT1 && id < IDM_RECENT1 + static_cast<int>(g_app.recent.size())) {
        std::string path = g_app.recent[static_cast<size_t>(id - IDM_RECENT1)];
        SendMessage(hwnd, ZVM_OPENFILE, 0, reinterpret_cast<LPARAM>(path.c_str()));
        return 0;
      }
      return DefWindowProc(hwnd, WM_COMMAND, wParam, lParam);
  }
}

// A seek while playing is reported by the next finished block only: the
// status and the seek bar show the new place at once.
void SeekTo(LPARAM pos) {
  Control(ZEB_SEEK, 0, pos);
  SendMessage(g_app.hwndFrame, WM_COMMAND, MAKEWPARAM(ID_CONTROL, ZEBN_POSITION),
              reinterpret_cast<LPARAM>(g_app.hwndControl));
}

LRESULT Main_Seek(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  unsigned code = LOWORD(wParam);
  LPARAM pos = SendMessage(g_app.hwndSeek, TBM_GETPOS, 0, 0);
  switch (code) {
    case TB_LINEUP:
    case TB_LINEDOWN:
    case TB_PAGEUP:
    case TB_PAGEDOWN:
    case TB_TOP:
    case TB_BOTTOM:
      SeekTo(pos);
      return 0;
    case TB_THUMBPOSITION:
      SeekTo(pos);
      if (g_panel.bPlayWanted) Control(ZEB_PLAY);
      return 0;
    case TB_THUMBTRACK:
      if (g_panel.bPlayWanted) Control(ZEB_STOP);
      Control(ZEB_SEEK, 0, pos);
      return 0;
    default:
      return DefWindowProc(hwnd, WM_HSCROLL, wParam, lParam);
  }
}

LRESULT Main_DropFiles(HDROP drop) {
  unsigned count = DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
  for (unsigned i = 0; i < count; ++i) {
    char name[PATH_MAX];
    DragQueryFile(drop, i, name, sizeof name);
    if (SendMessage(g_app.hwndMain, ZVM_OPENFILE, 0, reinterpret_cast<LPARAM>(name)) == 0) break;
  }
  DragFinish(drop);
  return 0;
}

void Main_Destroy(HWND hwnd) {
  DragAcceptFiles(hwnd, false);
  for (HWND* child : {&g_app.hwndAdjust, &g_app.hwndFrame, &g_app.hwndSeek, &g_app.hwndStatus,
                      &g_app.hwndPanel}) {
    if (HWND h = *child; h && IsWindow(h)) DestroyWindow(h);
    *child = nullptr;
  }
  PostQuitMessage(0);
}

}  // namespace

LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      return Main_Create(hwnd);
    case WM_SIZE:
      return Main_Size(hwnd, wParam, lParam);
    case ZVM_SETFRAMESIZE:
      return Main_SetFrameSize(hwnd, lParam);
    case ZVM_OPENFILE:
      return Main_OpenFile(hwnd, reinterpret_cast<const char*>(lParam));
    case ZVM_SETASPECT:
      return Main_SetAspect(hwnd, lParam);
    case ZVM_SETZOOM:
      return Main_SetZoom(hwnd, lParam);
    case ZVM_FRAMED:
      // The size asked for last, again: a window manager may have left out
      // a size given before it framed the window.
      if (!g_app.bFullScreen && !IsZoomed(hwnd) && !IsIconic(hwnd) && g_app.frameSizeAsked)
        Main_SetFrameSize(hwnd, g_app.frameSizeAsked);
      return 0;
    case WM_COMMAND:
      return Main_Command(hwnd, wParam, lParam);
    case WM_HSCROLL:
      if (lParam && reinterpret_cast<HWND>(lParam) == g_app.hwndSeek)
        return Main_Seek(hwnd, wParam, lParam);
      break;
    case WM_DROPFILES:
      return Main_DropFiles(reinterpret_cast<HDROP>(wParam));
    case WM_TIMER:
      // A held Left or Right: one step each tick, every 100 ms after the
      // first, while its item is enabled.
      if (wParam == IDM_REWIND || wParam == IDM_FORWARD) {
        if (IsMenuItemEnabled(hwnd, static_cast<int>(wParam))) {
          SetTimer(hwnd, wParam, kHeldStepMs);
          SendMessage(g_app.hwndPanel, WM_COMMAND, wParam, 0);
        } else {
          KillTimer(hwnd, wParam);
        }
        return 0;
      }
      break;
    case WM_DESTROY:
      Main_Destroy(hwnd);
      return 0;
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

namespace zebview {

void SetMovieOpener(MovieOpener opener) { Movies() = std::move(opener); }

bool IsZebFileName(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".zeb";
}

void SetOpenFileDialog(OpenFileDialog dialog) {
  OpenDialog() = dialog ? std::move(dialog) : OpenFileDialog(RunOpenDialog);
}

}  // namespace zebview
