// The main window's menu as the window procedures see it: items addressed
// by command id, with check marks and greying set by the procedures.
// Choosing an item sends the window WM_COMMAND with its id; a check mark
// changes only when the procedure sets it. The menu bar that shows it is
// the Qt side's (qt/menu.h).
#pragma once

#include <string>
#include <vector>

#include "zebview/app/player/app_messages.h"

namespace zebview {

struct MenuItem {
  const char* caption;  // null for a separator
  int id;               // 0 for a submenu
  std::vector<MenuItem> items;
  bool checkable = false;  // the item can carry a check mark
  const char* keys = nullptr;  // the keyboard shortcut shown beside the item
};

// The menu of the main window `hwnd`.
void CheckMenuItem(HWND hwnd, int id, bool check);
void EnableMenuItem(HWND hwnd, int id, bool enable);
bool IsMenuItemChecked(HWND hwnd, int id);
bool IsMenuItemEnabled(HWND hwnd, int id);
// Replaces the items with ids from `firstId` on that stand before item
// `beforeId` by items with these captions (ids firstId, firstId + 1, ...),
// followed by a separator when there are any.
void SetMenuItemList(HWND hwnd, int beforeId, int firstId, const std::vector<std::string>& captions);

}  // namespace zebview
