// The widgets of the main window: the window with its menu bar and keys,
// its client area, and the open-file dialog. Qt events become the main
// window procedure's messages (WM_SIZE, WM_CLOSE, WM_DROPFILES, WM_COMMAND).
#pragma once

#include <string>
#include <vector>

#include "zebview/app/menu.h"

class QWidget;

namespace zebview {

// The main window's widget with the menu bar built from `menu`.
QWidget* MakeMainWidget(const std::vector<MenuItem>& menu);

// The open dialog started in `folder` (when it is one): true and the chosen
// path, false when cancelled.
bool RunOpenDialog(QWidget* owner, const std::string& folder, std::string* path);

}  // namespace zebview
