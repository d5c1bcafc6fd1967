// The Qt side of the common controls (player/common_controls.h): the
// widgets behind them, for tests.
#pragma once

#include "zebview/app/player/common_controls.h"

class QToolButton;

namespace zebview {

// The button of a toolbar with the given command (tests press it).
QToolButton* ToolbarButton(HWND toolbar, int command);

}  // namespace zebview
