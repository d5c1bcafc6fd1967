/*
 * Gives Qt widgets the message interface of the Win32 common controls. InitCommonControls
 * registers a window procedure and a factory for each control class, and controls are then created
 * by class name. Messages to a control go through its procedure, which finds the widget with
 * WidgetOf and calls its methods. User actions travel the other way, from Qt signals and event
 * handlers to WM_HSCROLL, WM_VSCROLL, WM_COMMAND or WM_NOTIFY messages sent to the parent window;
 * the up-down instead writes into the text of its buddy.
 */
#include "zebview/app/common_controls.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QSizeGrip>
#include <QSlider>
#include <QStyle>
#include <QStaticText>
#include <QStyleOption>
#include <QToolTip>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zebview/app/host.h"
#include "zebview/app/ini_file.h"
#include "zebview/app/layout.h"

namespace zebview {
namespace {

// ---------------------------------------------------------------- trackbar

// A click on the groove moves the thumb there at once (and a drag goes on
// from there), instead of a page step toward the click.
class ClickJumpStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    // QSlider asks its style which mouse buttons jump and which ones page. The left button is
    // given to jumping and none to paging, so a click cannot do both.
    if (hint == QStyle::SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
    if (hint == QStyle::SH_Slider_PageSetButtons) return Qt::NoButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// A slider that reports what the user does as trackbar notification codes. Moves made by code
// through setValue raise none of the three signals connected here, so TBM_SETPOS does not echo a
// scroll message back to the parent.
class TrackBar : public QSlider {
 public:
  TrackBar(QWidget* parent, unsigned style)
      : QSlider((style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent) {
    // Built from the style's name, not from the application's style object, because a QProxyStyle
    // takes ownership of a style object it is given. setStyle takes no ownership, so the slider
    // becomes the parent and the style is deleted with it.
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
      // Turning over the appearance alone would leave the keys and the wheel moving the thumb
      // against the scale as drawn.
      setInvertedControls(true);
    }
    // Qt emits actionTriggered when sliderPosition has already moved but value has not yet
    // followed. That is why the handlers below read sliderPosition(); value() would still give the
    // old place.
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
        if (isSliderDown()) {
          code = TB_THUMBTRACK;
        } else {  // the wheel moves the thumb without a press: a line step
          code = sliderPosition() >= lastPosition_ ? TB_LINEDOWN : TB_LINEUP;
        }
        break;
      default: return;
    }
    lastPosition_ = sliderPosition();
    Notify(code);
    // A key, page or wheel step is complete at once and no release follows it, so the end is
    // reported here. A drag gets its TB_ENDTRACK from sliderReleased instead.
    if (code != TB_THUMBTRACK) Notify(TB_ENDTRACK);
  }

  // The position travels in the message for the two thumb codes alone. With the other codes it is
  // 0, so a parent that needs the place asks for it with TBM_GETPOS.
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
    // The new value is already stored at this point, so returning early skips just the repaint.
    // With 10000 frames on a 500 pixel groove, about 20 frames in a row share one handle place.
    // Changes of range, orientation or steps always go through.
    if (change == SliderValueChange && handle == shownHandle_) return;
    shownHandle_ = handle;
    QSlider::sliderChange(change);
  }
  void resizeEvent(QResizeEvent* e) override {
    // An empty rectangle matches no real handle, so the next value change repaints even if the
    // handle's place happens to be the same as before.
    shownHandle_ = QRect();
    QSlider::resizeEvent(e);
  }
  void changeEvent(QEvent* e) override {
    shownHandle_ = QRect();
    QSlider::changeEvent(e);
  }

  int lastPosition_ = 0;
  QRect shownHandle_;
};

// The static_cast holds because this procedure is registered together with the factory that
// creates TrackBar widgets. A handle without a widget falls through to the default handling, and
// the other procedures here work the same way.
LRESULT TrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* slider = static_cast<TrackBar*>(WidgetOf(hwnd));
  if (!slider) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    // During a notification sliderPosition() is ahead of value(), so a parent that asks from
    // inside its scroll handler gets the new place.
    case TBM_GETPOS: return slider->sliderPosition();
    case TBM_GETRANGEMIN: return slider->minimum();
    case TBM_GETRANGEMAX: return slider->maximum();
    case TBM_GETPAGESIZE: return slider->pageStep();
    case TBM_SETPOS: slider->setValue(static_cast<int>(lParam)); return 0;
    // The minimum is in the low word and the maximum in the high word. A limit that does not fit
    // in 16 bits has to be set with TBM_SETRANGEMIN or TBM_SETRANGEMAX.
    case TBM_SETRANGE: slider->setRange(LOWORD(lParam), HIWORD(lParam)); return 0;
    case TBM_SETRANGEMIN: slider->setMinimum(static_cast<int>(lParam)); return 0;
    case TBM_SETRANGEMAX: slider->setMaximum(static_cast<int>(lParam)); return 0;
    case TBM_SETPAGESIZE: slider->setPageStep(static_cast<int>(lParam)); return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// -------------------------------------------------------------- status bar

// The widths of a status bar's texts in its font. The play position changes
// every frame, and shaping its texts (the whole one and the short form) cost
// more than drawing the picture. In a font whose digits all advance alike,
// and where a digit next to a digit or to any other character of the text
// adds the same width whichever digit it is, a text is exactly as wide as
// the same text with every digit a '0': widths are kept per such pattern.
// Whether the font is like that is found out once per font (its digits) and
// once per character that stands next to a digit, from unrounded advances.
class TextWidths {
 public:
  explicit TextWidths(const QFont& font) : metrics_(font), exact_(font) { DigitsAlike(); }

  // "12:34" and "56:78" both look up the pattern "00:00", so the second one costs no measuring. A
  // text without digits is its own pattern. A text with digits that fail the test is measured
  // every time and never stored, since its width would be wrong for others of the same pattern.
  int Width(const QString& text) {
    QString pattern = text;
    bool digits = false;
    for (QChar& c : pattern) {
      if (IsDigit(c)) {
        c = QLatin1Char('0');
        digits = true;
      }
    }
    if (digits && !Interchangeable(text)) return metrics_.horizontalAdvance(text);
    auto it = widths_.constFind(pattern);
    if (it != widths_.constEnd()) return *it;
    // Dropping everything at 64 patterns bounds the memory without tracking use; a pattern still
    // in use costs one more measurement.
    if (widths_.size() >= kKept) widths_.clear();
    const int width = metrics_.horizontalAdvance(text);
    widths_.insert(pattern, width);
    return width;
  }

 private:
  static constexpr int kKept = 64;
  static bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
  static QChar Digit(int d) { return QLatin1Char(static_cast<char>('0' + d)); }

  // Every digit, alone and next to every digit, as wide as '0' is there.
  void DigitsAlike() {
    // Compared as fractions, because widths rounded to whole pixels could look equal while small
    // differences add up over a long text.
    const qreal one = exact_.horizontalAdvance(QString(Digit(0)));
    // Pairs are measured as well as single digits because of kerning: "17" can be narrower than
    // "00" even when all four digits advance alike alone.
    const qreal two = exact_.horizontalAdvance(QString(2, Digit(0)));
    digitsAlike_ = true;
    for (int a = 0; a < 10 && digitsAlike_; ++a) {
      digitsAlike_ = exact_.horizontalAdvance(QString(Digit(a))) == one;
      for (int b = 0; b < 10 && digitsAlike_; ++b)
        digitsAlike_ = exact_.horizontalAdvance(QString(Digit(a)) + Digit(b)) == two;
    }
  }

  // Whether every character next to a digit in `text` pairs alike with all
  // digits, on either side.
  bool Interchangeable(const QString& text) {
    if (!digitsAlike_) return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (!IsDigit(text[i])) continue;
      // The index is signed, so i - 1 is -1 for a digit at the start and is skipped like i + 1
      // past the end. In "a1" the digit at 1 has just 'a' to check.
      for (qsizetype j : {i - 1, i + 1}) {
        if (j < 0 || j >= text.size() || IsDigit(text[j])) continue;
        if (!NeighbourAlike(text[j])) return false;
      }
    }
    return true;
  }
  // Tests the character before and after each digit, since kerning depends on the order, with '0'
  // as the reference. The answer is kept for the life of this object, which serves a single font.
  bool NeighbourAlike(QChar c) {
    auto known = neighbours_.constFind(c);
    if (known != neighbours_.constEnd()) return *known;
    bool alike = true;
    const qreal before = exact_.horizontalAdvance(QString(Digit(0)) + c);
    const qreal after = exact_.horizontalAdvance(QString(c) + Digit(0));
    for (int d = 1; d < 10 && alike; ++d)
      alike = exact_.horizontalAdvance(QString(Digit(d)) + c) == before &&
              exact_.horizontalAdvance(QString(c) + Digit(d)) == after;
    neighbours_.insert(c, alike);
    return alike;
  }

  QFontMetrics metrics_;
  QFontMetricsF exact_;
  bool digitsAlike_ = false;
  QHash<QChar, bool> neighbours_;
  QHash<QString, int> widths_;
};

// SetParts and SetText store what is wanted, Relayout turns that into cells and prepared texts,
// and paintEvent draws the result. `asked_` and `parts_` must keep the same length, because
// Relayout walks both with one index.
class StatusBar : public QWidget {
 public:
  explicit StatusBar(QWidget* parent)
      : QWidget(parent), grip_(new QSizeGrip(this)), widths_(std::make_unique<TextWidths>(font())) {
    QFontMetrics fm(font());
    setFixedHeight(fm.height() + 8);
    // paintEvent fills the background itself, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The bar starts as one part; a negative edge stands for the right end of the bar, whatever
    // its width.
    asked_ = {-1};
    parts_.resize(1);
  }

  void SetParts(const int* edges, int count) {
    if (count < 1) count = 1;
    // The text messages keep only the low byte of the part number, so parts beyond 255 could not
    // be reached.
    if (count > 256) count = 256;
    std::vector<int> asked(edges, edges + count);
    if (asked == asked_) return;
    asked_ = std::move(asked);
    // Parts that remain keep their texts; those cut off lose them.
    parts_.resize(asked_.size());
    Relayout();
  }
  // Returns the full number of parts even when `max` is smaller, so a call with 0 tells how much
  // room to provide. The edges are those asked for, not the ones Relayout fitted.
  int Parts(int* edges, int max) const {
    for (int i = 0; i < max && i < static_cast<int>(asked_.size()); ++i) edges[i] = asked_[i];
    return static_cast<int>(asked_.size());
  }
  // The text of a part, with the short form given since its last text, if
  // any; laid out once.
  bool SetText(size_t part, const QString& text) {
    if (part >= parts_.size()) return false;
    Part& p = parts_[part];
    // Taking the waiting short form also clears it, so it serves this one text. A later text that
    // brings no short form of its own does not inherit an outdated one.
    QString shortText = std::exchange(p.nextShortText, QString());
    // Comparing both forms spares the measuring and layout when a caller sends the same text
    // again; it still counts as success.
    if (p.text == text && p.shortText == shortText) return true;
    p.text = text;
    p.shortText = shortText;
    p.textWidth = widths_->Width(text);
    p.shortWidth = shortText.isEmpty() ? p.textWidth : widths_->Width(shortText);
    p.fittedTo = -1;
    Relayout();
    return true;
  }
  // Changes nothing on screen: the short form waits for the next SetText on the same part, so it
  // has to be sent before the text it belongs to.
  bool SetShortText(size_t part, const QString& text) {
    if (part >= parts_.size()) return false;
    parts_[part].nextShortText = text;
    return true;
  }
  QString Text(size_t part) const { return part < parts_.size() ? parts_[part].text : QString(); }
  // What the part displays now, which may be the short form or a cut text, where Text gives the
  // whole one.
  QString ShownText(size_t part) const { return part < parts_.size() ? parts_[part].shown.text() : QString(); }

 protected:
  void changeEvent(QEvent* e) override {
    QWidget::changeEvent(e);
    if (e->type() != QEvent::FontChange) return;
    // Widths hold only for the font they were measured in, so the whole cache is replaced and the
    // parts are measured again before Relayout uses them.
    widths_ = std::make_unique<TextWidths>(font());
    for (Part& part : parts_) {
      part.textWidth = widths_->Width(part.text);
      part.shortWidth = part.shortText.isEmpty() ? part.textWidth : widths_->Width(part.shortText);
      part.fittedTo = -1;
      part.shown.setText(QString());  // laid out again in the new font
    }
    Relayout();
  }

  void resizeEvent(QResizeEvent*) override {
    QSize g = grip_->sizeHint();
    // Placed before Relayout runs, since the room kept free in the last part is the grip's width.
    grip_->setGeometry(width() - g.width(), height() - g.height(), g.width(), g.height());
    Relayout();
  }

  bool event(QEvent* e) override {
    if (e->type() == QEvent::ToolTip) {
      // A part showing less than its text has the whole text as its tip.
      auto* help = static_cast<QHelpEvent*>(e);
      for (const Part& part : parts_) {
        if (part.cell.contains(help->pos()) && part.shown.text() != part.text) {
          // Given the part's cell, Qt closes the tip once the pointer leaves that part.
          QToolTip::showText(help->globalPos(), part.text, this, part.cell);
          return true;
        }
      }
      // Reached when the text is fully visible or no part lies under the pointer; this closes a
      // tip still open from another part.
      QToolTip::hideText();
      e->ignore();
      return true;
    }
    return QWidget::event(e);
  }

  // Paints from the layout worked out when a text or a size changed: the
  // play position changes every frame, and shaping its text each time would
  // cost more than the picture.
  void paintEvent(QPaintEvent* e) override {
    // The grip can appear or vanish without a call to Relayout, and the room of the last part
    // depends on it, so its state is compared with the one the last layout saw.
    if (gripShown_ != grip_->isVisible()) Relayout();
    QPainter p(this);
    p.fillRect(e->rect(), palette().window());
    QColor line = palette().color(QPalette::Mid);
    p.setPen(line);
    p.drawLine(0, 0, width(), 0);
    for (size_t i = 0; i < parts_.size(); ++i) {
      const Part& part = parts_[i];
      // Relayout asks for a repaint of just the changed cells, so a running play position redraws
      // its own part and the others are passed over here.
      if (part.cell.isEmpty() || !e->rect().intersects(part.cell)) continue;
      if (i + 1 < parts_.size()) {
        p.setPen(line);
        p.drawLine(part.cell.right(), 4, part.cell.right(), height() - 4);
      }
      p.setPen(palette().color(QPalette::WindowText));
      // Keeps the text inside its own part, clear of the divider and of the size grip.
      p.setClipRect(part.textRect);
      p.drawStaticText(part.textRect.left(),
                       part.textRect.top() + (part.textRect.height() - fontMetrics().height()) / 2,
                       part.shown);
      p.setClipping(false);
    }
  }

 private:
  struct Part {
    // `shortText` belongs to the current `text`; `nextShortText` waits for the text still to come.
    QString text, shortText, nextShortText;
    int textWidth = 0, shortWidth = 0;  // in the bar's font
    QRect cell, textRect;
    QStaticText shown;
    // The text width `fitted` was chosen for (-1: choose again).
    int fittedTo = -1;
    QString fitted;
  };
  static constexpr int kPadLeft = 4, kPadRight = 3;

  int GripReserve() const { return grip_->isVisible() ? grip_->width() : 0; }

  // Where each part goes and what it shows: its text when it fits, else its
  // short form, else the text cut with an ellipsis. A part too narrow for
  // its short form takes room from a neighbour that can spare it. Repaints
  // the parts whose place or text changed.
  void Relayout() {
    gripShown_ = grip_->isVisible();
    const QFontMetrics fm = fontMetrics();
    const size_t n = parts_.size();
    std::vector<int> edges(n), needs(n);
    for (size_t i = 0; i < n; ++i) {
      edges[i] = asked_[i] < 0 ? width() : std::min(asked_[i], width());
      // A part needs its short form, or its whole text when it has none, plus the padding: 50
      // pixels of text need 50 + 4 + 3 = 57. In the last part a visible grip of 16 pixels raises
      // that to 73.
      needs[i] = parts_[i].shortWidth + kPadLeft + kPadRight + (i + 1 == n ? GripReserve() : 0);
    }
    edges = FitStatusParts(std::move(edges), needs, width());
    int left = 0;
    for (size_t i = 0; i < n; ++i) {
      Part& part = parts_[i];
      // An edge left of the one before it gives an empty cell, not a negative width: after an edge
      // at 100, an edge at 80 also ends at 100, and paintEvent skips that part.
      int right = std::max(edges[i], left);
      QRect cell(left, 1, right - left, height() - 1);
      int reserve = i + 1 == n ? GripReserve() : 0;
      QRect textRect = cell.adjusted(kPadLeft, 0, -kPadRight - reserve, 0);
      // For an unchanged text the choice depends on the width alone, so cutting with an ellipsis,
      // which has to measure text, is not repeated when another part changes.
      if (part.fittedTo != textRect.width()) {
        part.fittedTo = textRect.width();
        part.fitted = part.text;
        if (part.textWidth > textRect.width()) {
          // In 60 pixels, a text of 90 with a short form of 50 shows the short form. If the short
          // form were 70, the whole text would be cut with an ellipsis instead, not the short one.
          if (!part.shortText.isEmpty() && part.shortWidth <= textRect.width())
            part.fitted = part.shortText;
          else
            part.fitted = fm.elidedText(part.text, Qt::ElideRight, std::max(textRect.width(), 0));
        }
      }
      const QString& shown = part.fitted;
      if (cell != part.cell || shown != part.shown.text()) {
        // Both places are repainted: the old one to wipe what was drawn there, the new one to show
        // the part.
        update(part.cell);
        update(cell);
        part.cell = cell;
        part.textRect = textRect;
        part.shown.setText(shown);
        // Set explicitly because QStaticText otherwise guesses, and a text that looks like markup
        // would be rendered as such.
        part.shown.setTextFormat(Qt::PlainText);
        // Lays the text out now, for the font and the unscaled painter that paintEvent uses, so
        // that drawing it later does not have to.
        part.shown.prepare(QTransform(), font());
      }
      left = right;
    }
  }

  QSizeGrip* grip_;
  std::unique_ptr<TextWidths> widths_;
  bool gripShown_ = false;
  std::vector<int> asked_;
  std::vector<Part> parts_;
};

LRESULT StatusProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* bar = static_cast<StatusBar*>(WidgetOf(hwnd));
  if (!bar) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case SB_SETPARTS:
      bar->SetParts(reinterpret_cast<const int*>(lParam), static_cast<int>(wParam));
      return 1;
    case SB_GETPARTS:
      return bar->Parts(reinterpret_cast<int*>(lParam), static_cast<int>(wParam));
    case SB_SETTEXT:
      // The low byte of wParam is the part; the bits above it, which carry a drawing style in
      // Win32, are dropped. The text is read as UTF-8.
      return bar->SetText(wParam & 0xff, QString::fromUtf8(reinterpret_cast<const char*>(lParam)))
                 ? 1
                 : 0;
    case SB_SETSHORTTEXT:
      return bar->SetShortText(wParam & 0xff, QString::fromUtf8(reinterpret_cast<const char*>(lParam)))
                 ? 1
                 : 0;
    case SB_GETSHOWNTEXT: {
      std::string text = bar->ShownText(wParam & 0xff).toStdString();
      // lParam points to a std::string, not to a character buffer as in Win32. With a null lParam
      // the caller learns just the length, counted in UTF-8 bytes.
      if (lParam) *reinterpret_cast<std::string*>(lParam) = text;
      return static_cast<LRESULT>(text.size());
    }
    case SB_GETTEXT: {
      std::string text = bar->Text(wParam & 0xff).toStdString();
      if (lParam) *reinterpret_cast<std::string*>(lParam) = text;
      return static_cast<LRESULT>(text.size());
    }
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// ----------------------------------------------------------------- toolbar

// A toolbar button whose pressed state is set only by its toolbar's owner,
// never toggled by a click. A press lasts from the mouse button going down
// on it until that button comes up, wherever the pointer went meanwhile (the
// button has the mouse): `onHold` hears the start (true) and the end (false).
class ToolbarButtonWidget : public QToolButton {
 public:
  using QToolButton::QToolButton;
  std::function<void(bool)> onHold;

 protected:
  // Qt calls this on a click to toggle a checkable button; doing nothing leaves the state to
  // TB_CHECKBUTTON.
  void nextCheckState() override {}

  void mousePressEvent(QMouseEvent* event) override {
    // The base class goes first, because isDown() tells only afterwards whether the button took
    // the press.
    QToolButton::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && isDown() && !held_) {
      held_ = true;
      if (onHold) onHold(true);
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Ends the hold before the base class emits clicked, so the owner receives TBN_ENDDRAG first
    // and WM_COMMAND after it.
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
    // Cleared before the callback runs. If the owner answers by disabling or hiding the button,
    // EndHold is entered again and must find no hold left, or the end would be reported twice.
    held_ = false;
    if (onHold) onHold(false);
  }
  bool held_ = false;
};

const char* ButtonTip(int command) {
  switch (command) {
    case 300: return "Play";
    case 301: return "Pause";
    case 302: return "Stop";
    case 303: return "Rewind";
    case 304: return "Forward";
    case 999: return "Volume";
    default: return "";
  }
}

// The toolbar: flat buttons and separators left to right, wrapping onto
// further rows when the toolbar is too narrow for one, so that every button
// stays reachable; its height for a width follows (heightForWidth).
class ToolBarWidget : public QWidget {
 public:
  explicit ToolBarWidget(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Qt layouts ask for heightForWidth only when the size policy says that the height depends on
    // the width.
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
        // Separators are kept in the same list with a null button. They count in Count and in the
        // positions IndexOf returns, but no command finds them.
        commands_.push_back({0, nullptr, line});
        continue;
      }
      auto* button = new ToolbarButtonWidget(this);
      button->setAutoRaise(true);
      button->setCheckable(true);
      button->setFocusPolicy(Qt::NoFocus);
      button->setIconSize(QSize(16, 16));
      button->setToolButtonStyle(Qt::ToolButtonIconOnly);
      // The images lie side by side in 16 pixel squares, so image 3 starts at x = 48. If the strip
      // did not load, the buttons stay without icons and the tips still name them.
      if (!strip.isNull()) button->setIcon(QIcon(strip.copy(b.iBitmap * 16, 0, 16, 16)));
      button->setToolTip(QString::fromUtf8(ButtonTip(b.idCommand)));
      button->setAccessibleName(button->toolTip());
      button->setChecked(b.fsState & TBSTATE_CHECKED);
      button->setEnabled(b.fsState & TBSTATE_ENABLED);
      // Copied for the two lambdas, which outlive this call, while `b` refers to the caller's
      // array.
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
    // New buttons may see no resize event, so they are placed at the current width here.
    // updateGeometry then tells a surrounding layout that the size hints have changed.
    Place(width());
    updateGeometry();
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return Arrange(width, nullptr); }
  QSize sizeHint() const override {
    int w = 2 * kMargin;
    for (const Entry& e : commands_) w += ItemSize(e).width();
    // At this width nothing wraps, so the hint is the height of a single row. A null `rects` makes
    // Arrange measure without placing anything.
    return {w, Arrange(QWIDGETSIZE_MAX, nullptr)};
  }
  QSize minimumSizeHint() const override {
    int w = 0;
    // The items can wrap, so the bar can get as narrow as its widest one; the extra rows that
    // follow show up in heightForWidth, not in this hint.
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
    // A separator or a bad index gives a null rectangle, which TB_GETITEMRECT reports as failure.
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
    // `nm` lives on the stack, so its pointer is good only while SendMessage runs; a handler that
    // needs the values later must copy them.
    SendMessage(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
  }

  struct Entry {
    int command;
    QToolButton* button;  // null for a separator
    // The same object as `button` for a button and the line for a separator, so Place can treat
    // both alike.
    QWidget* widget;
  };

  static constexpr int kMargin = 2;
  static constexpr int kSeparatorWidth = 8;

  QSize ItemSize(const Entry& e) const {
    if (e.button) return e.button->sizeHint();
    // The height of 0 keeps separators from deciding the row height; Arrange stretches them to the
    // full row.
    return {kSeparatorWidth, 0};
  }

  // Places the items for `width` (into `rects` when given); returns the
  // height they need. A separator that would start a row is left out.
  int Arrange(int width, std::vector<QRect>* rects) const {
    int rowHeight = 0;
    // The tallest item sets the height of all rows, so it has to be known before the first item is
    // placed. With no buttons at all the height falls back to 16.
    for (const Entry& e : commands_) rowHeight = std::max(rowHeight, ItemSize(e).height());
    if (rowHeight == 0) rowHeight = 16;
    int x = kMargin, y = kMargin;
    for (const Entry& e : commands_) {
      QSize s = ItemSize(e);
      if (!e.button && x == kMargin) {  // nothing to separate at the start of a row
        // Items left out still get a null rectangle, because Place matches `rects` to `commands_`
        // by index.
        if (rects) rects->emplace_back();
        continue;
      }
      // With buttons 24 wide and a width of 60, two fit at x = 2 and 26; the third would need 50 +
      // 24 + 2 = 76 and starts a new row. The test for x > kMargin lets an item wider than the bar
      // stay where it is instead of leaving an empty row above it.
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
        // Needed as well as the geometry: a separator hidden at a row start comes back once the
        // bar is wide enough for it to stand between buttons.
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
  // For the messages about one button wParam is a command. TB_GETITEMRECT takes a position instead
  // and does not use this lookup.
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
      // The right and bottom of a RECT lie one past the last pixel, while QRect::right() is the
      // last pixel itself, so they are computed: left 2 and width 24 give 26.
      rc->right = r.left() + r.width();
      rc->bottom = r.top() + r.height();
      return 1;
    }
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// ----------------------------------------------------------------- up-down

class UpDown : public QWidget {
 public:
  explicit UpDown(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    for (QToolButton* b : {up_, down_}) {
      // Clicking an arrow leaves the focus where it was, so typing in the buddy can go on.
      b->setFocusPolicy(Qt::NoFocus);
      // With auto-repeat Qt emits clicked again and again while an arrow is held, so the value
      // keeps stepping.
      b->setAutoRepeat(true);
      b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
      b->setMinimumSize(1, 1);
      layout->addWidget(b);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
  }

  void SetBuddy(HWND buddy) {
    // The filter leaves the old buddy first; otherwise its arrow keys would go on being watched
    // after the change.
    if (QWidget* old = WidgetOf(buddy_)) old->removeEventFilter(this);
    buddy_ = buddy;
    if (QWidget* w = WidgetOf(buddy_)) w->installEventFilter(this);
  }
  void SetRange(int upper, int lower) {
    upper_ = upper;
    lower_ = lower;
  }
  void Step(int direction) {
    if (!buddy_) return;
    // The range may run backwards, as it does by default with upper 0 and lower 100: the up arrow
    // then takes 30 to 29. Clamping before the step pulls a typed 500 to 100, so that one step
    // down gives 99; clamping after it stops at the ends.
    int lo = std::min(lower_, upper_), hi = std::max(lower_, upper_);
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
        // Consumes the key, so the buddy does not act on it as well.
        return true;
      }
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  QToolButton* up_;
  QToolButton* down_;
  HWND buddy_ = nullptr;
  int upper_ = 0, lower_ = 100;
};

LRESULT UpDownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* updown = static_cast<UpDown*>(WidgetOf(hwnd));
  if (!updown) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case UDM_SETBUDDY: updown->SetBuddy(reinterpret_cast<HWND>(wParam)); return 0;
    // The upper end is in the low word and the lower end in the high word. Both are read as
    // signed, so negative limits keep their sign.
    case UDM_SETRANGE: updown->SetRange(LOWORD_S(lParam), HIWORD_S(lParam)); return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// ------------------------------------------------------ edit, static, button

void NotifyCommand(QWidget* widget, unsigned code) {
  // The control's id goes in the low word and the code in the high word, with the sender's handle
  // in lParam. A control without a parent notifies nobody.
  HWND self = HwndOf(widget);
  HWND parent = GetParent(self);
  if (parent)
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(GetDlgCtrlID(self)), code),
                reinterpret_cast<LPARAM>(self));
}

// Edit, static and button controls add no messages of their own, so DefWindowProc answers
// everything sent to them.
LRESULT PlainControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

bool g_registered = false;

}  // namespace

bool InitCommonControls() {
  if (g_registered) return true;
  bool ok = true;
  // The &= form still calls every registration after one has failed. In that case `g_registered`
  // stays false and the next call goes through the whole list again.
  ok &= RegisterHostedClass(TRACKBAR_CLASS, TrackbarProc, [](QWidget* parent, unsigned style) {
    return new TrackBar(parent, style);
  });
  ok &= RegisterHostedClass(STATUSCLASSNAME, StatusProc,
                            [](QWidget* parent, unsigned) { return new StatusBar(parent); });
  ok &= RegisterHostedClass(TOOLBARCLASSNAME, ToolbarProc,
                            [](QWidget* parent, unsigned) { return new ToolBarWidget(parent); });
  ok &= RegisterHostedClass(UPDOWN_CLASS, UpDownProc,
                            [](QWidget* parent, unsigned) { return new UpDown(parent); });
  ok &= RegisterHostedClass(EDIT_CLASS, PlainControlProc, [](QWidget* parent, unsigned) {
    auto* edit = new QLineEdit(parent);
    // Unlike textEdited, textChanged also fires when code sets the text, so a parent that writes
    // to the field from its EN_CHANGE handler can be called again.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] { NotifyCommand(edit, EN_CHANGE); });
    return edit;
  });
  ok &= RegisterHostedClass(STATIC_CLASS, PlainControlProc, [](QWidget* parent, unsigned) {
    auto* label = new QLabel(parent);
    // Without this a QLabel would guess the format and could render a text that looks like markup.
    label->setTextFormat(Qt::PlainText);
    return label;
  });
  ok &= RegisterHostedClass(BUTTON_CLASS, PlainControlProc, [](QWidget* parent, unsigned style) {
    auto* button = new QPushButton(parent);
    // Only a default push button answers Enter from anywhere in its dialog.
    button->setAutoDefault(false);
    if (style & BS_DEFPUSHBUTTON) button->setDefault(true);
    QObject::connect(button, &QPushButton::clicked, button,
                     [button] { NotifyCommand(button, BN_CLICKED); });
    return button;
  });
  g_registered = ok;
  return ok;
}

// Clears just the flag, so that the next InitCommonControls registers the classes again; controls
// that exist are not touched.
void UninitCommonControls() { g_registered = false; }

HWND CreateToolbarEx(HWND parent, int id, const char* bitmap, const TBBUTTON* buttons,
                     int count) {
  QWidget* parentWidget = ClientWidgetOf(parent);
  int width = parentWidget ? parentWidget->width() : 0;
  // Created with height 0, because the height is known only once SetButtons has added the buttons;
  // MoveWindow then sets it to that of a single row.
  HWND hwnd = CreateHostedWindow(TOOLBARCLASSNAME, parent, id, 0, 0, width, 0);
  if (!hwnd) return nullptr;
  auto* bar = static_cast<ToolBarWidget*>(WidgetOf(hwnd));
  bar->SetButtons(QString::fromUtf8(bitmap ? bitmap : ""), buttons, count);
  MoveWindow(hwnd, 0, 0, width, bar->sizeHint().height());
  return hwnd;
}

QToolButton* ToolbarButton(HWND toolbar, int command) {
  // Checked at run time, since a caller may pass the handle of some other control; that gives
  // null, as an unknown command does.
  auto* bar = dynamic_cast<ToolBarWidget*>(WidgetOf(toolbar));
  return bar ? bar->Button(command) : nullptr;
}

}  // namespace zebview
