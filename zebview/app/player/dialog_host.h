// Dialogs described by templates: a caption, a size and items placed in
// dialog units (a quarter of the font's average character width across, an
// eighth of its height down), each item a hosted control with a child id.
// The dialog procedure gets WM_INITDIALOG after the items exist and returns
// nonzero for the messages it handled. Esc sends it WM_COMMAND IDCANCEL,
// Enter presses the default button, the title bar's close sends WM_CLOSE
// (and IDCANCEL when the procedure leaves WM_CLOSE alone). The dialogs are
// Qt's (qt/dialog_host.cpp).
#pragma once

#include <string>
#include <vector>

#include "zebview/app/player/app_messages.h"

namespace zebview {

struct DialogItem {
  const char* className;
  const char* text;
  int id;  // -1 for items nobody addresses
  unsigned style;
  int x, y, cx, cy;
};

struct DialogTemplate {
  const char* name;
  const char* caption;
  int x, y, cx, cy;
  bool centred;  // on the screen; else (x, y) from the owner's client origin
  std::vector<DialogItem> items;
};

// A modeless dialog owned by `owner`, not shown yet. Null on failure.
HWND CreateDialogParam(const DialogTemplate& tpl, HWND owner, WNDPROC dialogProc);
// A modal dialog: runs until EndDialog, then destroys it; returns the
// EndDialog result (-1 when it could not be created).
int DialogBoxParam(const DialogTemplate& tpl, HWND owner, WNDPROC dialogProc);
void EndDialog(HWND dialog, int result);

void SetDlgItemText(HWND dialog, int id, const std::string& text);
// The item's text, at most maxBytes - 1 bytes.
std::string GetDlgItemText(HWND dialog, int id, size_t maxBytes);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace zebview
