// The message protocol of the "ZebControl" player control: its class name,
// the caption of its message boxes, the messages it answers, the ones it
// posts to itself from its playback threads, and the notifications it sends
// its parent. Whoever talks to a control (the player's windows, the control's
// own threads, tests) includes this; only the window thread's code of the
// control (control.h) knows how the messages are answered.
#pragma once

#include "zebview/engine/messages.h"

inline constexpr const char* kZebControlClass = "ZebControl";
inline constexpr const char* szZebCtrlName = "ZEB CONTROL";

// Messages to the control (results: 0 done, 1 refused or failed, -1 no record).
inline constexpr UINT ZEB_OPEN = WM_USER + 0;   // lParam: const char* path
inline constexpr UINT ZEB_CLOSE = WM_USER + 1;
inline constexpr UINT ZEB_PLAY = WM_USER + 2;
inline constexpr UINT ZEB_STOP = WM_USER + 3;
inline constexpr UINT ZEB_SEEK = WM_USER + 4;   // lParam: frame
inline constexpr UINT ZEB_GETNOWFRAME = WM_USER + 5;
inline constexpr UINT ZEB_GETLENGTH = WM_USER + 6;
inline constexpr UINT ZEB_ADJUST = WM_USER + 7;  // wParam: contrast, lParam: brightness
inline constexpr UINT ZEB_SETMONO = WM_USER + 8;  // lParam
inline constexpr UINT ZEB_SETRGB = WM_USER + 9;   // lParam
inline constexpr UINT ZEB_GETRATE = WM_USER + 10;
inline constexpr UINT ZEB_SETVOL = WM_USER + 11;             // wParam: 0..256
inline constexpr UINT ZEB_SETWAVEBUFFERCOUNT = WM_USER + 12;  // wParam: 2..8
inline constexpr UINT ZEB_ENABLEFILTER = WM_USER + 13;       // wParam
// The control's own messages.
inline constexpr UINT ZEB_PLAY_L = WM_USER + 97;
inline constexpr UINT ZEB_STOP_L = WM_USER + 98;
inline constexpr UINT ZEB_PREVIEW_L = WM_USER + 99;
inline constexpr UINT ZEB_ERROR_L = WM_USER + 100;
// wParam of ZEB_ERROR_L: 0 for a bad frame ("Cannot play this data"),
// ZEB_ERROR_DEVICE when the sound device failed while playing (its own text
// is in szDeviceError).
inline constexpr WPARAM ZEB_ERROR_DEVICE = 1;

// Notification codes: WM_COMMAND to the parent, wParam = MAKEWPARAM(child id,
// code), lParam = the control.
inline constexpr unsigned ZEBN_PLAY = 100;
inline constexpr unsigned ZEBN_STOP = 101;
inline constexpr unsigned ZEBN_POSITION = 102;
inline constexpr unsigned ZEBN_END = 103;
inline constexpr unsigned ZEBN_ERROR = 104;
