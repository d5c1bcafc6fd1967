// The trackbar (the seek bar, the volume and the adjust dialog's sliders):
// a QSlider that tells its parent each move as WM_HSCROLL/WM_VSCROLL scroll
// codes and answers the TBM_ messages.
#include "zebview/app/qt/common_controls.h"

#include <QApplication>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QSlider>
#include <QStyle>
#include <QStyleOption>

#include "zebview/app/qt/host.h"

namespace zebview {
namespace {

// A click on the groove moves the thumb there at once (and a drag goes on
// from there), instead of a page step toward the click.
class ClickJumpStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == QStyle::SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
    if (hint == QStyle::SH_Slider_PageSetButtons) return Qt::NoButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

class TrackBar : public QSlider {
 public:
  TrackBar(QWidget* parent, unsigned style)
      : QSlider((style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent) {
    auto* jump = new ClickJumpStyle(QApplication::style()->name());
    jump->setParent(this);
    setStyle(jump);
    setTickPosition((style & TBS_NOTICKS) ? QSlider::NoTicks : QSlider::TicksBelow);
    setRange(0, 100);
    setPageStep(20);
    setSingleStep(1);
    if (style & TBS_VERT) {
      // The minimum at the top, as trackbars have it.
      setInvertedAppearance(true);
      setInvertedControls(true);
    }
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { Action(action); });
    connect(this, &QAbstractSlider::sliderPressed, this, [this] { lastPosition_ = sliderPosition(); });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] {
      Notify(TB_THUMBPOSITION);
      Notify(TB_ENDTRACK);
    });
  }

 private:
  void Action(int action) {
    unsigned code;
    switch (action) {
      case SliderSingleStepAdd: code = TB_LINEDOWN; break;
      case SliderSingleStepSub: code = TB_LINEUP; break;
      case SliderPageStepAdd: code = TB_PAGEDOWN; break;
      case SliderPageStepSub: code = TB_PAGEUP; break;
      case SliderToMinimum: code = TB_TOP; break;
      case SliderToMaximum: code = TB_BOTTOM; break;
      case SliderMove:
        // A press on the groove moves the thumb there before the slider
        // counts as down: it is the start of a drag, so that the click
        // seeks once, when the button is released.
        if (isSliderDown() || pressing_) {
          code = TB_THUMBTRACK;
        } else {  // the wheel moves the thumb without a press: a line step
          code = sliderPosition() >= lastPosition_ ? TB_LINEDOWN : TB_LINEUP;
        }
        break;
      default: return;
    }
    lastPosition_ = sliderPosition();
    Notify(code);
    if (code != TB_THUMBTRACK) Notify(TB_ENDTRACK);
  }

  void mousePressEvent(QMouseEvent* e) override {
    pressing_ = true;
    QSlider::mousePressEvent(e);
    pressing_ = false;
  }

  void Notify(unsigned code) {
    HWND self = HwndOf(this);
    HWND parent = GetParent(self);
    if (!parent) return;
    UINT msg = orientation() == Qt::Vertical ? WM_VSCROLL : WM_HSCROLL;
    unsigned pos = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION)
                       ? static_cast<unsigned>(sliderPosition())
                       : 0;
    SendMessage(parent, msg, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(self));
  }

  // The seek bar follows playback frame by frame; most frames move its
  // handle by less than a pixel, and those need no repaint.
  void sliderChange(SliderChange change) override {
    QStyleOptionSlider option;
    initStyleOption(&option);
    QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    if (change == SliderValueChange && handle == shownHandle_) return;
    shownHandle_ = handle;
    QSlider::sliderChange(change);
  }
  void resizeEvent(QResizeEvent* e) override {
    shownHandle_ = QRect();
    QSlider::resizeEvent(e);
  }
  void changeEvent(QEvent* e) override {
    shownHandle_ = QRect();
    QSlider::changeEvent(e);
  }

  int lastPosition_ = 0;
  bool pressing_ = false;
  QRect shownHandle_;
};

LRESULT TrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* slider = static_cast<TrackBar*>(WidgetOf(hwnd));
  if (!slider) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case TBM_GETPOS: return slider->sliderPosition();
    case TBM_GETRANGEMIN: return slider->minimum();
    case TBM_GETRANGEMAX: return slider->maximum();
    case TBM_GETPAGESIZE: return slider->pageStep();
    case TBM_SETPOS: slider->setValue(static_cast<int>(lParam)); return 0;
    case TBM_SETRANGE: slider->setRange(LOWORD(lParam), HIWORD(lParam)); return 0;
    case TBM_SETRANGEMIN: slider->setMinimum(static_cast<int>(lParam)); return 0;
    case TBM_SETRANGEMAX: slider->setMaximum(static_cast<int>(lParam)); return 0;
    case TBM_SETPAGESIZE: slider->setPageStep(static_cast<int>(lParam)); return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

bool RegisterTrackbarClass() {
  return RegisterHostedClass(TRACKBAR_CLASS, TrackbarProc, [](QWidget* parent, unsigned style) {
    return new TrackBar(parent, style);
  });
}

}  // namespace zebview
