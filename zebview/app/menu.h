// The main window's menu bar: items addressed by command id, with check
// marks and greying set by the window procedures. Choosing an item sends the
// window WM_COMMAND with its id; a check mark changes only when the
// procedure sets it.
#pragma once

#include <vector>

#include "zebview/app/app_messages.h"

class QMainWindow;
class QAction;

namespace zebview {

struct MenuItem {
  const char* caption;  // null for a separator
  int id;               // 0 for a submenu
  std::vector<MenuItem> items;
  bool checkable = false;  // the item can carry a check mark
};

// Builds the menu bar of `window` from `menu`.
void SetMenu(QMainWindow* window, const std::vector<MenuItem>& menu);

// The menu of the main window `hwnd`.
void CheckMenuItem(HWND hwnd, int id, bool check);
void EnableMenuItem(HWND hwnd, int id, bool enable);
bool IsMenuItemChecked(HWND hwnd, int id);
bool IsMenuItemEnabled(HWND hwnd, int id);
QAction* MenuItemAction(HWND hwnd, int id);

}  // namespace zebview
