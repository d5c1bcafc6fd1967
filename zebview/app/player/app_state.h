// The player application's state, window classes, commands and private
// messages. One instance of the state, owned by the main window's thread.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "zebview/app/player/app_messages.h"
#include "zeb_version.h"

// Window classes.
inline constexpr const char* kMainClass = "ZebView";
inline constexpr const char* kFrameClass = "ZebView_Frame";
inline constexpr const char* kVolumeClass = "ZebView_Volume";
inline constexpr const char* kPanelClass = "ZebView_Panel";

inline constexpr const char* szAppTitle = "ZEB player for Windows";

// Menu and toolbar commands.
inline constexpr int IDM_OPEN = 100;
inline constexpr int IDM_CLOSE = 101;
inline constexpr int IDM_EXIT = 102;
inline constexpr int IDM_SIZE1 = 200;
inline constexpr int IDM_SIZE2 = 201;
inline constexpr int IDM_SIZE3 = 202;
inline constexpr int IDM_SIZE4 = 203;
inline constexpr int IDM_ADJUST = 204;
inline constexpr int IDM_MONO = 205;
inline constexpr int IDM_MSXRATIO = 207;
inline constexpr int IDM_NOTADJUST = 208;
inline constexpr int IDM_WINDOWSIZE = 209;
inline constexpr int IDM_DITHERFREE = 210;
// Sharp scaling where the picture is not a whole multiple (SHARP).
inline constexpr int IDM_SHARP = 211;
inline constexpr int IDM_PLAY = 300;
inline constexpr int IDM_PAUSE = 301;
inline constexpr int IDM_STOP = 302;
inline constexpr int IDM_REWIND = 303;
inline constexpr int IDM_FORWARD = 304;
inline constexpr int IDM_REPEAT = 305;
inline constexpr int IDM_ABOUT = 400;
inline constexpr int IDM_VOLUME = 999;
// Commands of the keyboard and the mouse that have no menu item.
inline constexpr int IDM_PLAYPAUSE = 310;       // Space
inline constexpr int IDM_FIRSTFRAME = 311;      // Home
inline constexpr int IDM_VOLUMEUP = 312;        // Up, wheel up over the picture
inline constexpr int IDM_VOLUMEDOWN = 313;      // Down, wheel down
inline constexpr int IDM_FULLSCREEN = 314;      // F11, double-click on the picture
inline constexpr int IDM_LEAVEFULLSCREEN = 315; // Esc
inline constexpr int IDM_NEXTFRAME = 316;       // .
inline constexpr int IDM_PREVFRAME = 317;       // ,
inline constexpr int IDM_MUTE = 318;            // M
inline constexpr int IDM_SAVEPICTURE = 319;     // S
// The recent files in the File menu: IDM_RECENT1 + 0 .. kRecentCount - 1.
inline constexpr int IDM_RECENT1 = 110;
inline constexpr int kRecentCount = 4;
inline constexpr int kVolumeStep = 16;  // of 256, one key press or wheel notch
inline constexpr int kHeldStepMs = 100;  // a held Left/Right steps this often

// Child ids.
inline constexpr int ID_FRAME = 100;
inline constexpr int ID_CONTROL = 100;
inline constexpr int ID_PANEL = 101;
inline constexpr int ID_SEEK = 102;
inline constexpr int ID_STATUS = 102;
inline constexpr int ID_TOOLBAR = 100;
inline constexpr int ID_VOLUMEBAR = 100;

// Main window messages.
inline constexpr UINT ZVM_SETFRAMESIZE = WM_USER + 0;  // lParam MAKELPARAM(w, h)
inline constexpr UINT ZVM_OPENFILE = WM_USER + 1;      // lParam const char* path
inline constexpr UINT ZVM_SETASPECT = WM_USER + 2;     // lParam mode
inline constexpr UINT ZVM_SETZOOM = WM_USER + 3;       // lParam factor
// The window manager has put its frame around the main window: the size and
// place are checked again against the screen, title bar included.
inline constexpr UINT ZVM_FRAMED = WM_USER + 4;
// Panel messages.
inline constexpr UINT ZVP_SETFILESTATE = WM_USER + 0;  // lParam file-open flag
inline constexpr UINT ZVP_SETPAUSED = WM_USER + 1;     // lParam 1 paused, 0 stopped
inline constexpr UINT ZVP_SETPLAYING = WM_USER + 2;
inline constexpr UINT ZVP_UPDATE = WM_USER + 99;
inline constexpr UINT ZVP_CLOSEVOLUME = WM_USER + 100;
inline constexpr UINT ZVP_SETVOLUME = WM_USER + 101;   // wParam volume
inline constexpr UINT ZVP_GETHEIGHT = WM_USER + 102;   // wParam width; result: height it needs
// Frame message.
inline constexpr UINT ZVF_REFIT = WM_USER + 0;
// Volume pop-up message.
inline constexpr UINT ZVV_INIT = WM_USER + 0;  // wParam owner panel, lParam volume

// Version shown by the about box: the project's major and minor numbers.
inline constexpr int kVersionMajor = ZEB_VERSION_MAJOR;
inline constexpr int kVersionMinor = ZEB_VERSION_MINOR;

struct AppState {
  std::string szIniPath;
  int nRateH = 0, nRateV = 0, nContrast = 0, nBright = 0;
  int bRepeat = 0, bMono = 0, bFilter = 0;
  int bSharp = 0;  // SHARP: sharp scaling instead of nearest where not a whole multiple
  int nVolume = 256;
  int nAspect = 0;
  int nZoom = 0;
  int nPicWidth = 0, nPicHeight = 0;
  bool bSaveSize = false;
  HWND hwndMain = nullptr;
  HWND hwndControl = nullptr;
  HWND hwndFrame = nullptr;
  HWND hwndPanel = nullptr;
  HWND hwndSeek = nullptr;
  HWND hwndStatus = nullptr;
  HWND hwndAdjust = nullptr;
  // The folder of the last file opened (LASTDIR) and the recent files, the
  // newest first (RECENT1...).
  std::string szLastDir;
  std::vector<std::string> recent;
  // Full screen: the picture alone on the screen, the window's state before.
  // The movie open (empty for none), the folder of the last picture saved
  // (PICTUREDIR) and the mute, which leaves nVolume as it is.
  std::string szMoviePath;
  std::string szPictureDir;
  bool bMuted = false;
  bool bFullScreen = false;
  bool bWasMaximized = false;
  // The last ZVM_SETFRAMESIZE's lParam (0 for none), asked again once the
  // window manager has framed the window.
  LPARAM frameSizeAsked = 0;
  // A zoom step chosen while maximised: the window goes back to the place
  // it had before it was maximised (inside its frame), not to the corner
  // the maximised window had.
  bool bPlaceAfterRestore = false;
  // The frame size given last (after the screen's limits) and how many
  // corrections it may still get: at a fractional scale factor a window
  // manager can answer with a window a device pixel or two smaller.
  int nAskedWidth = 0, nAskedHeight = 0, nSizeFixes = 0;
  std::chrono::steady_clock::time_point sizeFixesUntil;
  int nRestoreX = 0, nRestoreY = 0;
};

extern AppState g_app;
