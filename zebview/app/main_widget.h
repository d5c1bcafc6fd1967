// The widgets of the player's windows: the main window with its menu bar
// and keys, its client area, the picture area, the panel, the volume pop-up,
// the picture of the player control, and the open-file dialog. Qt events
// become the window procedures' messages (WM_SIZE, WM_CLOSE, WM_DROPFILES,
// WM_COMMAND, WM_ACTIVATE); RegisterWindowClass pairs each procedure with
// its widget.
#pragma once

#include <string>
#include <vector>

#include "zebview/app/menu.h"

namespace zebview {

// The open dialog over the window `owner`, started in `folder` (when it is
// one): true and the chosen path, false when cancelled.
bool RunOpenDialog(HWND owner, const std::string& folder, std::string* path);

}  // namespace zebview
