// The Qt side of the common controls (player/common_controls.h): each
// control's class, registered by InitCommonControls, and the widgets
// behind them for tests.
#pragma once

#include "zebview/app/player/common_controls.h"

class QToolButton;

namespace zebview {

// Each control's class with the widget that shows it, one file each; true
// when registered.
bool RegisterTrackbarClass();      // trackbar.cpp
bool RegisterStatusBarClass();     // status_bar.cpp
bool RegisterToolbarClass();       // toolbar.cpp
bool RegisterUpDownClass();        // up_down.cpp
bool RegisterDialogItemClasses();  // dialog_items.cpp: edit, static, button

// The button of a toolbar with the given command (tests press it).
QToolButton* ToolbarButton(HWND toolbar, int command);

}  // namespace zebview
