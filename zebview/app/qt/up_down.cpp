// The up-down control: two arrow buttons (and the Up and Down keys in the
// buddy edit) that step the number in the buddy within the range; answers
// the UDM_ messages.
#include "zebview/app/qt/common_controls.h"

#include <QEvent>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <string>

#include "zebview/app/player/ini_file.h"
#include "zebview/app/qt/host.h"

namespace zebview {
namespace {

// Keeps no number of its own: Step reads the buddy's text, changes it and writes it back, so
// whatever the user typed is the starting point of the next step. The arrow buttons and the key
// filter both end in Step.
class UpDown : public QWidget {
 public:
  explicit UpDown(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    for (QToolButton* b : {up_, down_}) {
      b->setFocusPolicy(Qt::NoFocus);
      b->setAutoRepeat(true);
      b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
      // Lets the buttons shrink below their usual hint, so that both still share the height of a
      // low edit field.
      b->setMinimumSize(1, 1);
      layout->addWidget(b);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
  }

  // The filter leaves the old buddy first; otherwise its Up and Down keys would go on stepping the
  // new one.
  void SetBuddy(HWND buddy) {
    if (QWidget* old = WidgetOf(buddy_)) old->removeEventFilter(this);
    buddy_ = buddy;
    if (QWidget* w = WidgetOf(buddy_)) w->installEventFilter(this);
  }
  void SetRange(int upper, int lower) {
    upper_ = upper;
    lower_ = lower;
  }
  // Without a buddy there is nothing to step.
  void Step(int direction) {
    if (!buddy_) return;
    int lo = std::min(lower_, upper_), hi = std::max(lower_, upper_);
    // Clamped before the step too: in 0..100, a typed 250 stepped down gives 99, not 100.
    int value = std::clamp(ParseDecimal(GetWindowText(buddy_).c_str()), lo, hi);
    // The up arrow moves toward the upper end of the range.
    value += (upper_ >= lower_) ? direction : -direction;
    value = std::clamp(value, lo, hi);
    SetWindowText(buddy_, std::to_string(value));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && watched == WidgetOf(buddy_)) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
        Step(key->key() == Qt::Key_Up ? +1 : -1);
        // The key is used up here, so the edit does not act on it as well.
        return true;
      }
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  QToolButton* up_;
  QToolButton* down_;
  HWND buddy_ = nullptr;
  // An upper end below the lower one reverses the arrows: with these starting values, up turns 50
  // into 49.
  int upper_ = 0, lower_ = 100;
};

LRESULT UpDownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* updown = static_cast<UpDown*>(WidgetOf(hwnd));
  if (!updown) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case UDM_SETBUDDY: updown->SetBuddy(reinterpret_cast<HWND>(wParam)); return 0;
    // The low word is the upper end, the high word the lower.
    case UDM_SETRANGE: updown->SetRange(LOWORD_S(lParam), HIWORD_S(lParam)); return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

bool RegisterUpDownClass() {
  return RegisterHostedClass(UPDOWN_CLASS, UpDownProc,
                             [](QWidget* parent, unsigned) { return new UpDown(parent); });
}

}  // namespace zebview
