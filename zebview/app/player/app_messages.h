// Message numbers, codes and records the application's windows exchange, on
// top of the ones the message layer defines. The window procedures of the
// player read as their command tables: everything they need is named here.
#pragma once

#include <cstdint>

#include "zebview/engine/messages.h"

// Window messages beyond the message layer's own.
inline constexpr UINT WM_ACTIVATE = 6;
inline constexpr UINT WM_SETTEXT = 12;
inline constexpr UINT WM_NOTIFY = 78;
inline constexpr UINT WM_INITDIALOG = 272;
inline constexpr UINT WM_TIMER = 275;
inline constexpr UINT WM_HSCROLL = 276;
inline constexpr UINT WM_VSCROLL = 277;
inline constexpr UINT WM_DROPFILES = 563;

// WM_ACTIVATE: low word of wParam.
inline constexpr unsigned WA_INACTIVE = 0;
inline constexpr unsigned WA_ACTIVE = 1;

// WM_SIZE: wParam.
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;

// Dialog commands.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr unsigned BN_CLICKED = 0;
inline constexpr unsigned EN_CHANGE = 0x0300;

// Scroll codes of WM_HSCROLL / WM_VSCROLL from a trackbar (low word of wParam).
inline constexpr unsigned TB_LINEUP = 0;
inline constexpr unsigned TB_LINEDOWN = 1;
inline constexpr unsigned TB_PAGEUP = 2;
inline constexpr unsigned TB_PAGEDOWN = 3;
inline constexpr unsigned TB_THUMBPOSITION = 4;
inline constexpr unsigned TB_THUMBTRACK = 5;
inline constexpr unsigned TB_TOP = 6;
inline constexpr unsigned TB_BOTTOM = 7;
inline constexpr unsigned TB_ENDTRACK = 8;

// Trackbar messages.
inline constexpr UINT TBM_GETPOS = WM_USER + 0;
inline constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
inline constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
inline constexpr UINT TBM_SETPOS = WM_USER + 5;        // wParam redraw, lParam position
inline constexpr UINT TBM_SETRANGE = WM_USER + 6;      // wParam redraw, lParam MAKELPARAM(min, max)
inline constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;   // wParam redraw, lParam min
inline constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;   // wParam redraw, lParam max
inline constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;  // lParam size
inline constexpr UINT TBM_GETPAGESIZE = WM_USER + 22;

// Status bar messages.
inline constexpr UINT SB_SETTEXT = WM_USER + 1;   // wParam part, lParam const char*
inline constexpr UINT SB_GETTEXT = WM_USER + 2;   // wParam part, lParam std::string*
inline constexpr UINT SB_SETPARTS = WM_USER + 4;  // wParam count, lParam const int* right edges
inline constexpr UINT SB_GETPARTS = WM_USER + 6;  // wParam count, lParam int* right edges; result count
// The shorter text a part shows when its next SB_SETTEXT text does not fit
// (the whole text is then its tool tip); a text without one shows cut.
// Several forms may be given, one a line, the longest first: the part shows
// the first that fits, and a neighbour makes room for the last.
inline constexpr UINT SB_SETSHORTTEXT = WM_USER + 10;  // wParam part, lParam const char*
// What a part shows at its present width.
inline constexpr UINT SB_GETSHOWNTEXT = WM_USER + 11;  // wParam part, lParam std::string*

// Toolbar messages.
inline constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;   // wParam command, lParam flag
inline constexpr UINT TB_CHECKBUTTON = WM_USER + 2;    // wParam command, lParam flag
inline constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;
inline constexpr UINT TB_ISBUTTONCHECKED = WM_USER + 10;
inline constexpr UINT TB_COMMANDTOINDEX = WM_USER + 25;  // wParam command; result index or -1
inline constexpr UINT TB_GETITEMRECT = WM_USER + 29;     // wParam index, lParam RECT*
inline constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;

// Up-down messages.
inline constexpr UINT UDM_SETRANGE = WM_USER + 101;  // lParam MAKELPARAM(upper, lower)
inline constexpr UINT UDM_SETBUDDY = WM_USER + 105;  // wParam buddy window

// Toolbar notifications (WM_NOTIFY).
inline constexpr int TBN_BEGINDRAG = -701;
inline constexpr int TBN_ENDDRAG = -702;

struct NMHDR {
  HWND hwndFrom = nullptr;
  uintptr_t idFrom = 0;
  int code = 0;
};

struct NMTOOLBAR {
  NMHDR hdr;
  int iItem = 0;  // command id of the button
};

// Toolbar button description.
inline constexpr uint8_t TBSTATE_CHECKED = 0x01;
inline constexpr uint8_t TBSTATE_ENABLED = 0x04;
inline constexpr uint8_t TBSTYLE_BUTTON = 0x00;
inline constexpr uint8_t TBSTYLE_SEP = 0x01;

struct TBBUTTON {
  int iBitmap = 0;
  int idCommand = 0;
  uint8_t fsState = 0;
  uint8_t fsStyle = 0;
  uintptr_t dwData = 0;
  // The button's text, a `const char*` (0 for none): the toolbar shows it as
  // the button's tool tip and accessible name, copied when it is created. A
  // tab may follow the name with the button's keys, which the tool tip
  // shows in brackets after it.
  intptr_t iString = 0;
};

// Sign-extended halves of lParam (for coordinates and ranges).
inline constexpr int16_t LOWORD_S(intptr_t v) { return static_cast<int16_t>(v & 0xffff); }
inline constexpr int16_t HIWORD_S(intptr_t v) { return static_cast<int16_t>((v >> 16) & 0xffff); }
