// The volume pop-up: a small top-level window with a vertical slider, full
// volume at the top. It closes when it loses activation (a click elsewhere,
// Esc) or after four seconds without slider movement.
#pragma once

#include "zebview/app/player/app_messages.h"

struct VolumeState {
  HWND hwndVolumeOwner = nullptr;
  HWND hwndVolumeBar = nullptr;
  int nIdleTicks = 0;
};
extern VolumeState g_volume;

LRESULT VolumeWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
