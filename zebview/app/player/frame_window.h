// The frame window: the picture area of the main window. It holds the
// player control, fits the picture into itself for the aspect mode, and
// turns the control's notifications into the status text, the seek-bar
// position, the panel's state and the restart of a repeated file.
#pragma once

#include "zebview/app/player/app_messages.h"

LRESULT FrameWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
