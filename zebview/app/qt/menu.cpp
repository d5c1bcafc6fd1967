/*
 * Builds a window's menu bar from a table of items and lets the rest of the player reach those
 * items by command id. A chosen item becomes a WM_COMMAND to the window procedure, which answers
 * through CheckMenuItem, EnableMenuItem and SetMenuItemList. Both directions meet in Menus(), a
 * map from window to its actions and check marks that SetMenu fills and the window's destruction
 * clears. For a window without an entry, the functions taking a window handle do nothing or return
 * an empty result. The bar itself is a custom widget whose painting, hit testing and size hints
 * share one layout calculation.
 */
#include "zebview/app/qt/menu.h"

#include <QAction>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <algorithm>
#include <map>

#include "zebview/app/qt/host.h"

namespace zebview {
namespace {

// Properties on the actions: the first carries the shortcut text to KeysMenu, the second marks
// what SetMenuItemList inserted so that its next call can find and remove it.
inline constexpr const char* kKeysProperty = "zebKeys";
inline constexpr const char* kListProperty = "zebListItem";

// A menu that shows an item's shortcut (set as a property of its action)
// beside it without making it a shortcut of the action: the window handles
// the keys itself, and the items keep their texts.
class KeysMenu : public QMenu {
 public:
  using QMenu::QMenu;

 protected:
  void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
    QMenu::initStyleOption(option, action);
    QString keys = action->property(kKeysProperty).toString();
    // Text after a tab is drawn in the menu's shortcut column. A caption that already has a tab
    // keeps its own.
    if (!keys.isEmpty() && !option->text.contains(QLatin1Char('\t'))) {
      option->text += QLatin1Char('\t') + keys;
      option->reservedShortcutWidth = std::max(option->reservedShortcutWidth,
                                               fontMetrics().horizontalAdvance(keys) + 12);
    }
  }
};

// The menu bar: one item per menu, drawn as the style draws menu bar items,
// laid out in rows as wide as the bar.
class MenuStrip : public QWidget {
 public:
  explicit MenuStrip(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    // paintEvent fills the whole rectangle itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  void AddMenu(QMenu* menu) {
    addAction(menu->menuAction());
    // Lets eventFilter see the arrow keys of this menu. Submenus are not watched and keep QMenu's
    // own handling.
    menu->installEventFilter(this);
    // The shortcut below keeps this position, so it stays right only while menus are appended and
    // not removed or reordered.
    const int index = static_cast<int>(actions().size()) - 1;
    QKeySequence mnemonic = QKeySequence::mnemonic(menu->title());
    if (!mnemonic.isEmpty()) {
      auto* shortcut = new QShortcut(mnemonic, this);
      shortcut->setContext(Qt::WindowShortcut);
      QObject::connect(shortcut, &QShortcut::activated, this, [this, index] { Open(index); });
    }
    updateGeometry();
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return Layout(width).height; }
  std::vector<QRect> ItemRects() const { return Layout(width()).rects; }
  QSize sizeHint() const override {
    // At this width no item wraps, so the result is the size of a single row.
    Placement one = Layout(QWIDGETSIZE_MAX);
    return {one.width, one.height};
  }
  QSize minimumSizeHint() const override {
    int widest = 0;
    for (const QSize& s : ItemSizes()) widest = std::max(widest, s.width());
    // One row high: the height at a given width comes from heightForWidth
    // (the layout takes the larger of the two).
    return {widest + 2 * Margin(), Layout(QWIDGETSIZE_MAX).height};
  }

 protected:
  bool event(QEvent* event) override {
    // Item sizes depend on font and style, so the parent layout must ask for the hints again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateGeometry();
    return QWidget::event(event);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QStyleOption empty;
    empty.initFrom(this);
    empty.rect = rect();
    painter.fillRect(rect(), palette().window());
    style()->drawControl(QStyle::CE_MenuBarEmptyArea, &empty, &painter, this);
    Placement p = Layout(width());
    const QList<QAction*> items = actions();
    for (int i = 0; i < items.size(); ++i) {
      QStyleOptionMenuItem option = ItemOption(items[i], i);
      option.rect = p.rects[static_cast<size_t>(i)];
      style()->drawControl(QStyle::CE_MenuBarItem, &option, &painter, this);
    }
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    int index = ItemAt(event->position().toPoint());
    if (index >= 0) Open(index);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    int index = ItemAt(event->position().toPoint());
    if (index != hover_) {
      hover_ = index;
      update();
    }
  }
  void leaveEvent(QEvent*) override {
    hover_ = -1;
    update();
  }

  // Left and Right in an open menu move to the menu beside it (Right opens
  // a submenu first, when the active item has one).
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* menu = qobject_cast<QMenu*>(watched);
    if (menu && event->type() == QEvent::KeyPress && open_ >= 0) {
      auto* key = static_cast<QKeyEvent*>(event);
      bool right = key->key() == Qt::Key_Right, left = key->key() == Qt::Key_Left;
      QAction* active = menu->activeAction();
      if (right && active && active->menu()) return false;
      if (left || right) {
        // Closing the menu ends the exec call in Open, which then reads switchBy_ to see which
        // neighbour to show. It must therefore be set before the close.
        switchBy_ = right ? 1 : -1;
        menu->close();
        return true;
      }
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  struct Placement {
    std::vector<QRect> rects;
    int width = 0, height = 0;
  };

  int Margin() const { return style()->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, this) +
                              style()->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, this); }

  QStyleOptionMenuItem ItemOption(QAction* action, int index) const {
    QStyleOptionMenuItem option;
    option.initFrom(this);
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.checkType = QStyleOptionMenuItem::NotCheckable;
    option.text = action->text();
    option.menuRect = rect();
    option.state = QStyle::State_None;
    if (isEnabled() && action->isEnabled()) option.state |= QStyle::State_Enabled;
    // While a menu is open only its own item is highlighted; hovering counts only when none is.
    if (index == open_ || (open_ < 0 && index == hover_))
      option.state |= QStyle::State_Selected | QStyle::State_MouseOver;
    if (index == open_) option.state |= QStyle::State_Sunken;
    return option;
  }

  std::vector<QSize> ItemSizes() const {
    std::vector<QSize> sizes;
    const QList<QAction*> items = actions();
    for (int i = 0; i < items.size(); ++i) {
      QStyleOptionMenuItem option = ItemOption(items[i], i);
      QString plain = items[i]->text();
      // The mnemonic marker is not drawn as a character, so it must not widen the item.
      plain.remove(QLatin1Char('&'));
      QSize text(fontMetrics().horizontalAdvance(plain), fontMetrics().height());
      sizes.push_back(style()->sizeFromContents(QStyle::CT_MenuBarItem, &option, text, this));
    }
    return sizes;
  }

  // Items left to right, a new row when the next one does not fit.
  Placement Layout(int width) const {
    Placement p;
    const int margin = Margin();
    const int vmargin = style()->pixelMetric(QStyle::PM_MenuBarVMargin, nullptr, this) +
                        style()->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, this);
    const int spacing = style()->pixelMetric(QStyle::PM_MenuBarItemSpacing, nullptr, this);
    std::vector<QSize> sizes = ItemSizes();
    int rowHeight = fontMetrics().height();
    for (const QSize& s : sizes) rowHeight = std::max(rowHeight, s.height());
    int x = margin, y = vmargin;
    for (const QSize& s : sizes) {
      // The first item of a row is placed even if it is too wide, otherwise a narrow bar would
      // give an empty row. With margin 2, no spacing, width 100 and three items of 40, the second
      // ends at 82 and fits, while the third would need 82 + 40 + 2 = 124 and starts a new row.
      if (x > margin && x + s.width() + margin > width) {
        x = margin;
        y += rowHeight;
      }
      p.rects.emplace_back(x, y, s.width(), rowHeight);
      x += s.width() + spacing;
      // x already includes the gap to a next item, so that gap is taken off before the right
      // margin is added.
      p.width = std::max(p.width, x - spacing + margin);
    }
    // y is the top of the last row, so a bar without items is still one row high.
    p.height = y + rowHeight + vmargin;
    return p;
  }

  int ItemAt(QPoint pos) const {
    Placement p = Layout(width());
    for (size_t i = 0; i < p.rects.size(); ++i)
      if (p.rects[i].contains(pos)) return static_cast<int>(i);
    return -1;
  }

  // Shows the menu at index and, as long as the arrow keys ask for it, its neighbours in turn.
  // exec runs a nested event loop, so a mnemonic can call this again while a menu is open; the
  // test of open_ turns that call away. A disabled neighbour ends the walk.
  void Open(int index) {
    const QList<QAction*> items = actions();
    if (open_ >= 0 || !isVisible()) return;
    QPointer<MenuStrip> self(this);
    while (index >= 0 && index < items.size()) {
      QMenu* menu = items[index]->menu();
      if (!menu || !items[index]->isEnabled()) return;
      open_ = index;
      switchBy_ = 0;
      update();
      QRect r = Layout(width()).rects[static_cast<size_t>(index)];
      menu->exec(mapToGlobal(r.bottomLeft() + QPoint(0, 1)));
      // A command handled during exec may have destroyed the bar, so no member may be touched
      // before this test.
      if (!self) return;
      open_ = -1;
      update();
      // Zero means the menu was closed by something other than the arrow keys, such as a choice or
      // Esc.
      if (switchBy_ == 0) return;
      // Adding the count keeps the result from going negative: with four menus, Left from 0 gives
      // (0 - 1 + 4) % 4 = 3, and Right from 3 gives 0.
      index = static_cast<int>((index + switchBy_ + items.size()) % items.size());
    }
  }

  int hover_ = -1;
  int open_ = -1;
  int switchBy_ = 0;
};

// Check marks are kept apart from the actions, so the recorded mark survives when Qt toggles an
// action on a click.
struct MenuState {
  std::map<int, QAction*> actions;
  std::map<int, bool> checked;
};

std::map<const QMainWindow*, MenuState>& Menus() {
  // Never freed, so that a window destroyed while the program exits still finds the map.
  static auto* menus = new std::map<const QMainWindow*, MenuState>;
  return *menus;
}

MenuState* StateOf(HWND hwnd) {
  auto* window = qobject_cast<QMainWindow*>(WidgetOf(hwnd));
  // A widget that is not a main window casts to null, which finds no entry.
  auto it = Menus().find(window);
  return it == Menus().end() ? nullptr : &it->second;
}

QAction* MakeAction(QMainWindow* window, QMenu* menu, const char* caption, int id) {
  auto* action = new QAction(QString::fromUtf8(caption), menu);
  QObject::connect(action, &QAction::triggered, action, [window, id, action] {
    // Only the procedure sets check marks, never the click itself.
    HWND hwnd = HwndOf(window);
    // Qt has already toggled a checkable action by now; this puts the recorded mark back before
    // the procedure decides on a new one.
    action->setChecked(IsMenuItemChecked(hwnd, id));
    if (hwnd && IsWindow(hwnd)) SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
  });
  Menus()[window].actions[id] = action;
  return action;
}

// A null caption makes a separator, an item with items of its own a submenu, and anything else a
// command. Commands at every depth go into the same map of the window, so callers need only the
// id.
void AddItems(QMainWindow* window, QMenu* menu, const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    if (!item.caption) {
      menu->addSeparator();
    } else if (!item.items.empty()) {
      auto* sub = new KeysMenu(QString::fromUtf8(item.caption), menu);
      menu->addMenu(sub);
      AddItems(window, sub, item.items);
    } else {
      QAction* action = MakeAction(window, menu, item.caption, item.id);
      action->setCheckable(item.checkable);
      if (item.keys) action->setProperty(kKeysProperty, QString::fromUtf8(item.keys));
      menu->addAction(action);
    }
  }
}

}  // namespace

void SetMenu(QMainWindow* window, const std::vector<MenuItem>& menu) {
  Menus()[window] = MenuState{};
  // The pointer serves only as a key here, since the window is already being torn down when the
  // signal arrives.
  QObject::connect(window, &QObject::destroyed, [window] { Menus().erase(window); });
  auto* strip = new MenuStrip(window);
  for (const MenuItem& top : menu) {
    auto* sub = new KeysMenu(QString::fromUtf8(top.caption), strip);
    AddItems(window, sub, top.items);
    strip->AddMenu(sub);
  }
  window->setMenuWidget(strip);
}

QWidget* MenuBarOf(QMainWindow* window) { return window ? window->menuWidget() : nullptr; }

std::vector<QRect> MenuBarItemRects(QMainWindow* window) {
  // MenuStrip has no Q_OBJECT macro, so qobject_cast cannot be used for it.
  auto* strip = dynamic_cast<MenuStrip*>(MenuBarOf(window));
  return strip ? strip->ItemRects() : std::vector<QRect>{};
}

void CheckMenuItem(HWND hwnd, int id, bool check) {
  MenuState* state = StateOf(hwnd);
  if (!state) return;
  // Recorded even when no item has this id.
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

// An id without an item counts as disabled. A caller that must tell the two apart asks
// MenuItemAction first, as the main window's keys do.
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

std::string MenuItemKeys(HWND hwnd, int id) {
  QAction* action = MenuItemAction(hwnd, id);
  return action ? action->property(kKeysProperty).toString().toStdString() : std::string();
}

// Replaces the run of items in front of beforeId, which must be in the menu already. Ids count up
// from firstId: with firstId 100, three captions get 100, 101 and 102. An empty list leaves
// neither items nor separator.
void SetMenuItemList(HWND hwnd, int beforeId, int firstId, const std::vector<std::string>& captions) {
  auto* window = qobject_cast<QMainWindow*>(WidgetOf(hwnd));
  MenuState* state = StateOf(hwnd);
  QAction* before = MenuItemAction(hwnd, beforeId);
  if (!window || !state || !before) return;
  auto* menu = qobject_cast<QMenu*>(before->parent());
  if (!menu) return;
  // Away with the old list (its items and its separator).
  for (QAction* action : menu->actions()) {
    if (!action->property(kListProperty).toBool()) continue;
    // The action's id is not at hand, so the map is searched by pointer. This must happen before
    // the new items are made, as they may take over the same ids.
    for (auto it = state->actions.begin(); it != state->actions.end();)
      it = it->second == action ? state->actions.erase(it) : std::next(it);
    menu->removeAction(action);
    // The call may come from the command of one of these very items, whose signal is then still
    // being delivered, so deletion waits for the event loop.
    action->deleteLater();
  }
  int id = firstId;
  for (const std::string& caption : captions) {
    QAction* action = MakeAction(window, menu, caption.c_str(), id++);
    action->setProperty(kListProperty, true);
    // Each item goes directly in front of the same fixed action, which keeps the captions in their
    // given order.
    menu->insertAction(before, action);
  }
  if (!captions.empty()) {
    auto* separator = new QAction(menu);
    separator->setSeparator(true);
    separator->setProperty(kListProperty, true);
    menu->insertAction(before, separator);
  }
}

}  // namespace zebview
