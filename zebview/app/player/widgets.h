// What the window procedures ask of the widgets that show their windows,
// beyond the window operations (window_ops.h). Defined with the widgets
// (qt/main_widget.cpp): the main window with its menu bar and keys, its
// client area, the picture area, the panel, the volume pop-up, the picture
// of the player control, and the open-file dialog. Qt events become the
// window procedures' messages (WM_SIZE, WM_CLOSE, WM_DROPFILES, WM_COMMAND,
// WM_ACTIVATE).
#pragma once

#include <string>

#include "zebview/app/player/app_messages.h"

// Registers ZebView, ZebView_Frame, ZebView_Volume and ZebView_Panel, in this
// order, each with the widget that shows it; false as soon as one fails.
bool RegisterWindowClass();

namespace zebview {

// Makes the widgets' resources available (icons, toolbar images).
void InitResources();

// The open dialog over the window `owner`, started in `folder` (when it is
// one): true and the chosen path, false when cancelled.
bool RunOpenDialog(HWND owner, const std::string& folder, std::string* path);

// Saves the picture the player control `control` shows, 128 x 106 as drawn,
// as a PNG file at `path`, whole or not at all. False when there is no
// picture or the file cannot be written.
bool SavePicturePng(HWND control, const std::string& path);

// Whether the picture of the player control `control` is scaled sharply
// (SharpScale) where its size is not a whole multiple of the picture, or
// by repeating pixels (nearest) as by default.
void SetSharpScaling(HWND control, bool on);

}  // namespace zebview
