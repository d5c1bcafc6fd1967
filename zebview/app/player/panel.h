// The panel below the seek bar: the toolbar and the transport controller.
// It keeps the transport state, runs Play, Pause, Stop, Rewind and Forward
// (from its toolbar or passed on by the main window's Play menu), keeps the
// toolbar buttons and the Play menu items enabled and pressed to match,
// repeats Rewind and Forward while their button is held, and opens the
// volume pop-up.
#pragma once

#include "zebview/app/player/app_messages.h"

struct PanelState {
  int bFileOpen = 0;
  int bActive = 0;
  int bPaused = 0;
  int bPlayWanted = 0;
  HWND hwndToolbar = nullptr;
  HWND hwndVolume = nullptr;
};

extern PanelState g_panel;

inline constexpr int kToolbarButtonCount = 8;
extern TBBUTTON tbButtons[kToolbarButtonCount];

// Fills tbButtons: Play, Pause, Stop, separator, Rewind, Forward, separator,
// Volume.
void InitToolbarTable();

LRESULT PanelWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

namespace zebview {
// The strip of the six toolbar images.
inline constexpr const char* kToolbarBitmap = ":/zebview/toolbar.png";
}  // namespace zebview
