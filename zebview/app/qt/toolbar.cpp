// The toolbar: flat buttons and separators as its owner hands them over
// (TBBUTTON: image, command, state, text), wrapping onto further rows when
// narrow. A click is WM_COMMAND to the parent, a press held on a button
// WM_NOTIFY TBN_BEGINDRAG / TBN_ENDDRAG; answers the TB_ messages.
#include "zebview/app/qt/common_controls.h"

#include <QEvent>
#include <QFrame>
#include <QIcon>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <vector>

#include "zebview/app/qt/host.h"

namespace zebview {
namespace {

// A toolbar button whose pressed state is set only by its toolbar's owner,
// never toggled by a click. A press lasts from the mouse button going down
// on it until that button comes up, wherever the pointer went meanwhile (the
// button has the mouse): `onHold` hears the start (true) and the end (false).
class ToolbarButtonWidget : public QToolButton {
 public:
  using QToolButton::QToolButton;
  std::function<void(bool)> onHold;

 protected:
  void nextCheckState() override {}

  void mousePressEvent(QMouseEvent* event) override {
    QToolButton::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && isDown() && !held_) {
      held_ = true;
      if (onHold) onHold(true);
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) EndHold();
    QToolButton::mouseReleaseEvent(event);  // the click, when released on the button
  }
  // A disabled or hidden button hears no release: its press ends now.
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) EndHold();
    QToolButton::changeEvent(event);
  }
  void hideEvent(QHideEvent* event) override {
    EndHold();
    QToolButton::hideEvent(event);
  }

 private:
  void EndHold() {
    if (!held_) return;
    held_ = false;
    if (onHold) onHold(false);
  }
  bool held_ = false;
};

// The toolbar: flat buttons and separators left to right, wrapping onto
// further rows when the toolbar is too narrow for one, so that every button
// stays reachable; its height for a width follows (heightForWidth).
class ToolBarWidget : public QWidget {
 public:
  explicit ToolBarWidget(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  void SetButtons(const QString& bitmap, const TBBUTTON* buttons, int count) {
    QPixmap strip(bitmap);
    for (int i = 0; i < count; ++i) {
      const TBBUTTON& b = buttons[i];
      if (b.fsStyle & TBSTYLE_SEP) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        commands_.push_back({0, nullptr, line});
        continue;
      }
      auto* button = new ToolbarButtonWidget(this);
      button->setAutoRaise(true);
      button->setCheckable(true);
      button->setFocusPolicy(Qt::NoFocus);
      button->setIconSize(QSize(16, 16));
      button->setToolButtonStyle(Qt::ToolButtonIconOnly);
      if (!strip.isNull()) button->setIcon(QIcon(strip.copy(b.iBitmap * 16, 0, 16, 16)));
      // "Name\tKeys": the tool tip names the keys too, "Name (Keys)".
      QString text = b.iString ? QString::fromUtf8(reinterpret_cast<const char*>(b.iString)) : QString();
      QString name = text.section(QLatin1Char('\t'), 0, 0), keys = text.section(QLatin1Char('\t'), 1);
      button->setToolTip(keys.isEmpty() ? name : name + QStringLiteral(" (") + keys + QLatin1Char(')'));
      button->setAccessibleName(name);
      button->setChecked(b.fsState & TBSTATE_CHECKED);
      button->setEnabled(b.fsState & TBSTATE_ENABLED);
      const int command = b.idCommand;
      button->onHold = [this, command](bool begins) {
        Drag(begins ? TBN_BEGINDRAG : TBN_ENDDRAG, command);
      };
      connect(button, &QToolButton::clicked, this, [this, command] {
        HWND self = HwndOf(this);
        if (HWND parent = GetParent(self))
          SendMessage(parent, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED),
                      reinterpret_cast<LPARAM>(self));
      });
      commands_.push_back({command, button, button});
    }
    Place(width());
    updateGeometry();
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return Arrange(width, nullptr); }
  QSize sizeHint() const override {
    int w = 2 * kMargin;
    for (const Entry& e : commands_) w += ItemSize(e).width();
    return {w, Arrange(QWIDGETSIZE_MAX, nullptr)};
  }
  QSize minimumSizeHint() const override {
    int w = 0;
    for (const Entry& e : commands_) w = std::max(w, ItemSize(e).width());
    return {w + 2 * kMargin, Arrange(QWIDGETSIZE_MAX, nullptr)};
  }

  QToolButton* Button(int command) const {
    for (const auto& c : commands_)
      if (c.button && c.command == command) return c.button;
    return nullptr;
  }
  int IndexOf(int command) const {
    for (size_t i = 0; i < commands_.size(); ++i)
      if (commands_[i].button && commands_[i].command == command) return static_cast<int>(i);
    return -1;
  }
  QRect ItemRect(int index) const {
    if (index < 0 || index >= static_cast<int>(commands_.size())) return {};
    if (commands_[index].button) return commands_[index].button->geometry();
    return {};
  }
  int Count() const { return static_cast<int>(commands_.size()); }

 private:
  void Drag(int code, int command) {
    HWND self = HwndOf(this);
    HWND parent = GetParent(self);
    if (!parent) return;
    NMTOOLBAR nm;
    nm.hdr.hwndFrom = self;
    nm.hdr.idFrom = static_cast<uintptr_t>(GetDlgCtrlID(self));
    nm.hdr.code = code;
    nm.iItem = command;
    SendMessage(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
  }

  struct Entry {
    int command;
    QToolButton* button;  // null for a separator
    QWidget* widget;
  };

  static constexpr int kMargin = 2;
  static constexpr int kSeparatorWidth = 8;

  QSize ItemSize(const Entry& e) const {
    if (e.button) return e.button->sizeHint();
    return {kSeparatorWidth, 0};
  }

  // Places the items for `width` (into `rects` when given); returns the
  // height they need. A separator that would start a row is left out.
  int Arrange(int width, std::vector<QRect>* rects) const {
    int rowHeight = 0;
    for (const Entry& e : commands_) rowHeight = std::max(rowHeight, ItemSize(e).height());
    if (rowHeight == 0) rowHeight = 16;
    int x = kMargin, y = kMargin;
    for (const Entry& e : commands_) {
      QSize s = ItemSize(e);
      if (!e.button && x == kMargin) {  // nothing to separate at the start of a row
        if (rects) rects->emplace_back();
        continue;
      }
      if (x > kMargin && x + s.width() + kMargin > width) {
        x = kMargin;
        y += rowHeight;
        if (!e.button) {
          if (rects) rects->emplace_back();
          continue;
        }
      }
      if (rects) rects->emplace_back(x, y, s.width(), rowHeight);
      x += s.width();
    }
    return y + rowHeight + kMargin;
  }

  void Place(int width) {
    std::vector<QRect> rects;
    Arrange(width, &rects);
    for (size_t i = 0; i < commands_.size(); ++i) {
      QWidget* w = commands_[i].widget;
      if (rects[i].isNull()) {
        w->hide();
      } else {
        w->setGeometry(rects[i]);
        w->show();
      }
    }
  }

 protected:
  void resizeEvent(QResizeEvent*) override { Place(width()); }

 private:
  std::vector<Entry> commands_;
};

LRESULT ToolbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* bar = static_cast<ToolBarWidget*>(WidgetOf(hwnd));
  if (!bar) return DefWindowProc(hwnd, msg, wParam, lParam);
  QToolButton* button = bar->Button(static_cast<int>(wParam));
  switch (msg) {
    case TB_ENABLEBUTTON:
      if (!button) return 0;
      button->setEnabled(LOWORD(lParam) != 0);
      return 1;
    case TB_CHECKBUTTON:
      if (!button) return 0;
      button->setChecked(LOWORD(lParam) != 0);
      return 1;
    case TB_ISBUTTONENABLED: return button && button->isEnabled() ? 1 : 0;
    case TB_ISBUTTONCHECKED: return button && button->isChecked() ? 1 : 0;
    case TB_COMMANDTOINDEX: return bar->IndexOf(static_cast<int>(wParam));
    case TB_BUTTONCOUNT: return bar->Count();
    case TB_GETITEMRECT: {
      QRect r = bar->ItemRect(static_cast<int>(wParam));
      if (r.isNull() || !lParam) return 0;
      auto* rc = reinterpret_cast<RECT*>(lParam);
      rc->left = r.left();
      rc->top = r.top();
      rc->right = r.left() + r.width();
      rc->bottom = r.top() + r.height();
      return 1;
    }
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

bool RegisterToolbarClass() {
  return RegisterHostedClass(TOOLBARCLASSNAME, ToolbarProc,
                             [](QWidget* parent, unsigned) { return new ToolBarWidget(parent); });
}

HWND CreateToolbarEx(HWND parent, int id, const char* bitmap, const TBBUTTON* buttons,
                     int count) {
  QWidget* parentWidget = ClientWidgetOf(parent);
  int width = parentWidget ? parentWidget->width() : 0;
  HWND hwnd = CreateHostedWindow(TOOLBARCLASSNAME, parent, id, 0, 0, width, 0);
  if (!hwnd) return nullptr;
  auto* bar = static_cast<ToolBarWidget*>(WidgetOf(hwnd));
  bar->SetButtons(QString::fromUtf8(bitmap ? bitmap : ""), buttons, count);
  MoveWindow(hwnd, 0, 0, width, bar->sizeHint().height());
  return hwnd;
}

QToolButton* ToolbarButton(HWND toolbar, int command) {
  auto* bar = dynamic_cast<ToolBarWidget*>(WidgetOf(toolbar));
  return bar ? bar->Button(command) : nullptr;
}

}  // namespace zebview
