// The common controls the player's windows use, as the window procedures
// see them: class names and creation styles of the trackbar, status bar,
// toolbar, up-down and the plain dialog items edit, static and button. Each
// notifies its parent the way the window procedures expect (WM_HSCROLL/
// WM_VSCROLL, WM_NOTIFY, WM_COMMAND) and answers its own messages (TBM_…,
// SB_…, TB_…, UDM_…; app_messages.h). The Qt widgets behind them are in qt/.
#pragma once

#include "zebview/app/player/app_messages.h"

inline constexpr const char* TRACKBAR_CLASS = "msctls_trackbar32";
inline constexpr const char* STATUSCLASSNAME = "msctls_statusbar32";
inline constexpr const char* TOOLBARCLASSNAME = "ToolbarWindow32";
inline constexpr const char* UPDOWN_CLASS = "msctls_updown32";
inline constexpr const char* EDIT_CLASS = "Edit";
inline constexpr const char* STATIC_CLASS = "Static";
inline constexpr const char* BUTTON_CLASS = "Button";

// Creation styles.
inline constexpr unsigned TBS_HORZ = 0x0000;
inline constexpr unsigned TBS_VERT = 0x0002;
inline constexpr unsigned TBS_NOTICKS = 0x0010;
inline constexpr unsigned SS_LEFT = 0x0000;
inline constexpr unsigned SS_ICON = 0x0003;
inline constexpr unsigned BS_PUSHBUTTON = 0x0000;
inline constexpr unsigned BS_DEFPUSHBUTTON = 0x0001;
inline constexpr unsigned UDS_SETBUDDYINT = 0x0002;

namespace zebview {

// Registers the control classes; true when all are registered (also when
// they already were).
bool InitCommonControls();
void UninitCommonControls();

// Creates a toolbar child of `parent` with the buttons of `buttons` (images
// cut from the 16 x 16 cells of the strip `bitmap`), as wide as the parent
// and as high as the toolbar needs.
HWND CreateToolbarEx(HWND parent, int id, const char* bitmap, const TBBUTTON* buttons,
                     int count);

}  // namespace zebview
