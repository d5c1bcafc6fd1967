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

// A file opened that is not named *.zeb and does not read as ZEB frames
// (its first eight frames' sample counts) is offered first to the movie
// opener (the conversion window, set by the program at start-up): when it
// takes the file (a movie the converter reads) the player goes on as it
// was; otherwise the file opens as a ZEB file. Null: none.
using MovieOpener = std::function<bool(HWND owner, const std::string& path)>;
void SetMovieOpener(MovieOpener opener);
// Whether a path names a ZEB file by its extension (".zeb", any case).
bool IsZebFileName(const std::string& path);

// Filters of the open dialog.
inline constexpr const char* kOpenFilters = "ZEB file (*.zeb);;All files (*.*)";

}  // namespace zebview
