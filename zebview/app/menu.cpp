/*
 * Keeps a registry of menu actions and check marks per main window, so the free functions can find
 * a menu item from a window handle and a command id. SetMenu must fill a window's entry first.
 * Until then lookups find nothing, changes are ignored and queries answer false or null.
 */
#include "zebview/app/menu.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <map>

#include "zebview/app/host.h"

namespace zebview {
namespace {

struct MenuState {
  std::map<int, QAction*> actions;
  // Kept apart from the actions because Qt flips a checkable action on a click; this map still
  // holds what the procedure last set.
  std::map<int, bool> checked;
};

std::map<const QMainWindow*, MenuState>& Menus() {
  // Allocated once and not deleted, so a window destroyed late in program exit can still erase its
  // entry.
  static auto* menus = new std::map<const QMainWindow*, MenuState>;
  return *menus;
}

MenuState* StateOf(HWND hwnd) {
  auto* window = qobject_cast<QMainWindow*>(WidgetOf(hwnd));
  auto it = Menus().find(window);
  return it == Menus().end() ? nullptr : &it->second;
}

void AddItems(QMainWindow* window, QMenu* menu, const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    if (!item.caption) {
      menu->addSeparator();
    } else if (!item.items.empty()) {
      AddItems(window, menu->addMenu(QString::fromUtf8(item.caption)), item.items);
    } else {
      QAction* action = menu->addAction(QString::fromUtf8(item.caption));
      action->setCheckable(item.checkable);
      const int id = item.id;
      QObject::connect(action, &QAction::triggered, action, [window, id, action] {
        // Only the procedure sets check marks, never the click itself.
        HWND hwnd = HwndOf(window);
        // Qt has already toggled the action here. An unchecked item arrives checked, goes back to
        // unchecked, and changes only if the message below leads to CheckMenuItem.
        action->setChecked(IsMenuItemChecked(hwnd, id));
        if (hwnd && IsWindow(hwnd)) SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
      });
      Menus()[window].actions[id] = action;
    }
  }
}

}  // namespace

void SetMenu(QMainWindow* window, const std::vector<MenuItem>& menu) {
  Menus()[window] = MenuState{};
  // The pointer serves only as a map key, since the window is already partly destroyed when this
  // signal comes.
  QObject::connect(window, &QObject::destroyed, [window] { Menus().erase(window); });
  QMenuBar* bar = window->menuBar();
  for (const MenuItem& top : menu)
    AddItems(window, bar->addMenu(QString::fromUtf8(top.caption)), top.items);
}

void CheckMenuItem(HWND hwnd, int id, bool check) {
  MenuState* state = StateOf(hwnd);
  if (!state) return;
  // Recorded even when no action has this id, so IsMenuItemChecked still reports it.
  state->checked[id] = check;
  auto it = state->actions.find(id);
  if (it != state->actions.end()) it->second->setChecked(check);
}

void EnableMenuItem(HWND hwnd, int id, bool enable) {
  if (QAction* action = MenuItemAction(hwnd, id)) action->setEnabled(enable);
}

bool IsMenuItemChecked(HWND hwnd, int id) {
  MenuState* state = StateOf(hwnd);
  if (!state) return false;
  auto it = state->checked.find(id);
  return it != state->checked.end() && it->second;
}

bool IsMenuItemEnabled(HWND hwnd, int id) {
  QAction* action = MenuItemAction(hwnd, id);
  return action && action->isEnabled();
}

QAction* MenuItemAction(HWND hwnd, int id) {
  MenuState* state = StateOf(hwnd);
  if (!state) return nullptr;
  auto it = state->actions.find(id);
  return it == state->actions.end() ? nullptr : it->second;
}

}  // namespace zebview
