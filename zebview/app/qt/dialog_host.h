// The Qt side of the template dialogs (player/dialog_host.h), for tests.
#pragma once

#include "zebview/app/player/dialog_host.h"

namespace zebview {

// The dialog currently run by DialogBoxParam (tests end it), or null.
HWND ActiveModalDialog();

}  // namespace zebview
