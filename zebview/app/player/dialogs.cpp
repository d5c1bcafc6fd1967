/*
 * Describes the adjust and about dialogs as templates and handles their messages. The adjust
 * dialog is modeless and works live: an edit changes the shared state, is stored as a setting and
 * goes to the player control at once, so closing has nothing to apply or undo. The about dialog
 * only shows the version and ends its modal loop.
 */
#include "zebview/app/player/dialogs.h"

#include <algorithm>
#include <cstdio>

#include "zebview/app/player/app_state.h"
#include "zebview/app/player/common_controls.h"
#include "zebview/app/player/ini_file.h"
#include "zebview/app/player/settings.h"
#include "zebview/app/player/window_ops.h"
#include "zebview/engine/protocol.h"

using namespace zebview;

namespace zebview {

// Built on the first call and kept for the program's life, so the reference stays valid. Each
// up-down starts where its edit field ends: 48 + 20 = 68. The position (1, -1) counts from the
// owner's client origin because the dialog is not centred.
const DialogTemplate& AdjustDialogTemplate() {
  static const DialogTemplate tpl{
      "ADJUSTDLG", "Adjust screen", 1, -1, 88, 68, false,
      {
          {STATIC_CLASS, "&Bright", -1, SS_LEFT, 8, 12, 40, 8},
          {EDIT_CLASS, "", IDC_BRIGHT, 0, 48, 10, 20, 14},
          {UPDOWN_CLASS, "UpDown1", IDC_BRIGHT_UPDOWN, UDS_SETBUDDYINT, 68, 10, 9, 14},
          {STATIC_CLASS, "&Contrast", -1, SS_LEFT, 8, 28, 40, 8},
          {EDIT_CLASS, "", IDC_CONTRAST, 0, 48, 26, 20, 14},
          {UPDOWN_CLASS, "UpDown2", IDC_CONTRAST_UPDOWN, UDS_SETBUDDYINT, 68, 26, 9, 14},
          {BUTTON_CLASS, "&Close", IDCANCEL, BS_PUSHBUTTON, 48, 48, 36, 14},
      }};
  return tpl;
}

const DialogTemplate& VersionDialogTemplate() {
  static const DialogTemplate tpl{
      "VERSIONDLG", "About ZEBView", 0, 0, 220, 93, true,
      {
          {STATIC_CLASS, ":/zebview/main.png", -1, SS_ICON, 4, 4, 18, 17},
          {STATIC_CLASS, "ZEBView -  ZEB player for Windows", -1, SS_LEFT, 28, 8, 116, 8},
          {STATIC_CLASS, "Plays ZEB video: 128 x 106 YJK pictures", -1, SS_LEFT, 4, 24, 208, 8},
          {STATIC_CLASS, "with 8-bit mono sound at 15750 Hz,", -1, SS_LEFT, 4, 32, 208, 8},
          {STATIC_CLASS, "kept in step by the sound device.", -1, SS_LEFT, 4, 40, 208, 8},
          {STATIC_CLASS, "zebconv makes ZEB files from movies.", -1, SS_LEFT, 4, 56, 212, 8},
          {STATIC_CLASS, "Built on Qt 6, SDL2 and FFmpeg.", -1, SS_LEFT, 4, 64, 212, 8},
          {STATIC_CLASS, "No warranty of any kind.", -1, SS_LEFT, 4, 72, 156, 8},
          {STATIC_CLASS, "Version", -1, SS_LEFT, 12, 82, 24, 8},
          {STATIC_CLASS, "0.00", IDC_VERSION, SS_LEFT, 40, 82, 12, 8},
          {BUTTON_CLASS, "&Close", IDC_ABOUT_CLOSE, BS_DEFPUSHBUTTON, 168, 76, 50, 14},
      }};
  return tpl;
}

}  // namespace zebview

LRESULT AdjustDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      SendDlgItemMessage(hDlg, IDC_BRIGHT_UPDOWN, UDM_SETBUDDY,
                         reinterpret_cast<WPARAM>(GetDlgItem(hDlg, IDC_BRIGHT)), 0);
      SendDlgItemMessage(hDlg, IDC_CONTRAST_UPDOWN, UDM_SETBUDDY,
                         reinterpret_cast<WPARAM>(GetDlgItem(hDlg, IDC_CONTRAST)), 0);
      // The upper bound goes in the low word, as UDM_SETRANGE expects; both fields share one
      // range.
      const LPARAM range = MAKELPARAM(static_cast<unsigned>(kAdjustMax),
                                      static_cast<unsigned>(kAdjustMin));
      SendDlgItemMessage(hDlg, IDC_BRIGHT_UPDOWN, UDM_SETRANGE, 0, range);
      SendDlgItemMessage(hDlg, IDC_CONTRAST_UPDOWN, UDM_SETRANGE, 0, range);
      SetDlgItemText(hDlg, IDC_BRIGHT, std::to_string(g_app.nBright));
      SetDlgItemText(hDlg, IDC_CONTRAST, std::to_string(g_app.nContrast));
      return 1;
    }
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      // The high word tells a text change from the other notifications an edit field may send
      // under the same id.
      if ((id == IDC_BRIGHT || id == IDC_CONTRAST) && HIWORD(wParam) == EN_CHANGE) {
        std::string text = GetDlgItemText(hDlg, id, 256);
        // Only the value used is clamped; the field keeps the text as typed.
        int value = std::clamp(ParseDecimal(text.c_str()), kAdjustMin, kAdjustMax);
        if (id == IDC_BRIGHT) {
          g_app.nBright = value;
          WriteSetting("BRIGHT", value);
        } else {
          g_app.nContrast = value;
          WriteSetting("CONTRAST", value);
        }
        // The message carries both values, so the one that did not change is sent again from the
        // shared state.
        SendMessage(g_app.hwndControl, ZEB_ADJUST, static_cast<WPARAM>(g_app.nContrast),
                    g_app.nBright);
        return 1;
      }
      // Both the Close button and Esc arrive here. A modeless dialog is destroyed directly, while
      // EndDialog belongs to modal ones.
      if (id == IDCANCEL) {
        DestroyWindow(hDlg);
        return 1;
      }
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(hDlg);
      // Nonzero marks the message as handled; otherwise the dialog host would follow it with
      // IDCANCEL for a window already destroyed.
      return 1;
    case WM_DESTROY:
      // Every way of closing passes through here, so the shared state does not keep the handle of
      // a dead window.
      g_app.hwndAdjust = nullptr;
      return 1;
    default:
      return 0;
  }
}

LRESULT VersionDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      char text[32];
      // The minor number is not padded: 1 and 5 give "1.5". Two ints of up to 11 characters, the
      // dot and the zero need 24 bytes, so 32 are enough.
      std::snprintf(text, sizeof text, "%d.%d", kVersionMajor, kVersionMinor);
      SetDlgItemText(hDlg, IDC_VERSION, text);
      return 1;
    }
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      // WM_CLOSE is left unhandled in this procedure, so the title bar's close also comes here, as
      // IDCANCEL.
      if (id == IDOK || id == IDCANCEL || id == IDC_ABOUT_CLOSE) {
        EndDialog(hDlg, 0);
        return 1;
      }
      return 0;
    }
    default:
      return 0;
  }
}
