// The main window's menu bar: items addressed by command id, with check
// marks and greying set by the window procedures. Choosing an item sends the
// window WM_COMMAND with its id; a check mark changes only when the
// procedure sets it.
//
// The bar wraps its menus onto further rows when the window is too narrow
// for one row (it tells the window's layout its height for each width), so
// every menu stays reachable at any window size; Alt with a menu's mnemonic
// opens it, Left and Right move between open menus.
#pragma once

#include <string>
#include <vector>

#include "zebview/app/app_messages.h"

class QMainWindow;
class QAction;
class QWidget;
class QRect;

namespace zebview {

struct MenuItem {
  const char* caption;  // null for a separator
  int id;               // 0 for a submenu
  std::vector<MenuItem> items;
  bool checkable = false;  // the item can carry a check mark
  const char* keys = nullptr;  // the keyboard shortcut shown beside the item
};

// Builds the menu bar of `window` from `menu`.
void SetMenu(QMainWindow* window, const std::vector<MenuItem>& menu);
// The menu bar widget of `window` (its actions are the top-level menus).
QWidget* MenuBarOf(QMainWindow* window);
// Where each menu's item lies in the menu bar (in the bar's coordinates).
std::vector<QRect> MenuBarItemRects(QMainWindow* window);

// The menu of the main window `hwnd`.
void CheckMenuItem(HWND hwnd, int id, bool check);
void EnableMenuItem(HWND hwnd, int id, bool enable);
bool IsMenuItemChecked(HWND hwnd, int id);
bool IsMenuItemEnabled(HWND hwnd, int id);
QAction* MenuItemAction(HWND hwnd, int id);
// The keys shown beside an item ("" for none).
std::string MenuItemKeys(HWND hwnd, int id);
// Replaces the items with ids from `firstId` on that stand before item
// `beforeId` by items with these captions (ids firstId, firstId + 1, ...),
// followed by a separator when there are any.
void SetMenuItemList(HWND hwnd, int beforeId, int firstId, const std::vector<std::string>& captions);

}  // namespace zebview
