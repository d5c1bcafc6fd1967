// The display-adjustment dialog (modeless, every change applied and saved at
// once) and the about box (modal).
#pragma once

#include "zebview/app/player/app_messages.h"
#include "zebview/app/player/dialog_host.h"

LRESULT AdjustDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT VersionDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

namespace zebview {
const DialogTemplate& AdjustDialogTemplate();   // "ADJUSTDLG"
const DialogTemplate& VersionDialogTemplate();  // "VERSIONDLG"

// Items of the adjustment dialog.
inline constexpr int IDC_BRIGHT = 100;
inline constexpr int IDC_CONTRAST = 101;
inline constexpr int IDC_BRIGHT_UPDOWN = 102;
inline constexpr int IDC_CONTRAST_UPDOWN = 103;
// Items of the about box.
inline constexpr int IDC_VERSION = 200;
inline constexpr int IDC_ABOUT_CLOSE = 8;

inline constexpr int kAdjustMin = -31;
inline constexpr int kAdjustMax = 31;
}  // namespace zebview
