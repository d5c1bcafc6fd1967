// The main window: frame, seek bar, panel and status bar from top to bottom,
// the menu, every menu command, the size and zoom arithmetic, the seek bar,
// dropped files, and the settings written as they change.
#pragma once

#include <functional>
#include <string>

#include "zebview/app/player/app_messages.h"
#include "zebview/app/player/menu.h"

LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The main window's menu: File, View, Play, Help.
const std::vector<zebview::MenuItem>& MainMenu();

namespace zebview {

// The open-file dialog, started in `folder` (when it is one): returns true
// and the chosen path, false when cancelled. Tests replace it; null puts the
// real one back.
using OpenFileDialog =
    std::function<bool(HWND owner, const std::string& folder, std::string* path)>;
void SetOpenFileDialog(OpenFileDialog dialog);

// Filters of the open dialog.
inline constexpr const char* kOpenFilters = "ZEB file (*.zeb);;All files (*.*)";

}  // namespace zebview
