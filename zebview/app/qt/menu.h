// The main window's menu bar on Qt, built from the procedures' menu
// (player/menu.h).
//
// The bar wraps its menus onto further rows when the window is too narrow
// for one row (it tells the window's layout its height for each width), so
// every menu stays reachable at any window size; Alt with a menu's mnemonic
// opens it, Left and Right move between open menus.
#pragma once

#include <string>
#include <vector>

#include "zebview/app/player/menu.h"

class QMainWindow;
class QAction;
class QWidget;
class QRect;

namespace zebview {

// Builds the menu bar of `window` from `menu`.
void SetMenu(QMainWindow* window, const std::vector<MenuItem>& menu);
// The menu bar widget of `window` (its actions are the top-level menus).
QWidget* MenuBarOf(QMainWindow* window);
// Where each menu's item lies in the menu bar (in the bar's coordinates).
std::vector<QRect> MenuBarItemRects(QMainWindow* window);

// The action of an item of the main window `hwnd`'s menu.
QAction* MenuItemAction(HWND hwnd, int id);
// The keys shown beside an item ("" for none).
std::string MenuItemKeys(HWND hwnd, int id);

}  // namespace zebview
