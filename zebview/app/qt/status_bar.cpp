// The status bar: parts up to their right edges, each showing its text, or
// its short form when the text does not fit, or the text cut (the whole
// text then its tool tip); a size grip at the right. Answers the SB_
// messages.
#include "zebview/app/qt/common_controls.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QStaticText>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zebview/app/player/layout.h"
#include "zebview/app/qt/host.h"

namespace zebview {
namespace {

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
    const qreal one = exact_.horizontalAdvance(QString(Digit(0)));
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
      for (qsizetype j : {i - 1, i + 1}) {
        if (j < 0 || j >= text.size() || IsDigit(text[j])) continue;
        if (!NeighbourAlike(text[j])) return false;
      }
    }
    return true;
  }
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

class StatusBar : public QWidget {
 public:
  explicit StatusBar(QWidget* parent)
      : QWidget(parent), grip_(new QSizeGrip(this)), widths_(std::make_unique<TextWidths>(font())) {
    QFontMetrics fm(font());
    setFixedHeight(fm.height() + 8);
    setAttribute(Qt::WA_OpaquePaintEvent);
    asked_ = {-1};
    parts_.resize(1);
  }

  void SetParts(const int* edges, int count) {
    if (count < 1) count = 1;
    if (count > 256) count = 256;
    std::vector<int> asked(edges, edges + count);
    if (asked == asked_) return;
    asked_ = std::move(asked);
    parts_.resize(asked_.size());
    Relayout();
  }
  int Parts(int* edges, int max) const {
    for (int i = 0; i < max && i < static_cast<int>(asked_.size()); ++i) edges[i] = asked_[i];
    return static_cast<int>(asked_.size());
  }
  // The text of a part, with the short form given since its last text, if
  // any; laid out once.
  bool SetText(size_t part, const QString& text) {
    if (part >= parts_.size()) return false;
    Part& p = parts_[part];
    QString shortText = std::exchange(p.nextShortText, QString());
    if (p.text == text && p.shortText == shortText) return true;
    p.text = text;
    p.shortText = shortText;
    p.textWidth = widths_->Width(text);
    MeasureShortForms(p);
    p.fittedTo = -1;
    Relayout();
    return true;
  }
  bool SetShortText(size_t part, const QString& text) {
    if (part >= parts_.size()) return false;
    parts_[part].nextShortText = text;
    return true;
  }
  QString Text(size_t part) const { return part < parts_.size() ? parts_[part].text : QString(); }
  QString ShownText(size_t part) const { return part < parts_.size() ? parts_[part].shown.text() : QString(); }

 protected:
  void changeEvent(QEvent* e) override {
    QWidget::changeEvent(e);
    if (e->type() != QEvent::FontChange) return;
    widths_ = std::make_unique<TextWidths>(font());
    for (Part& part : parts_) {
      part.textWidth = widths_->Width(part.text);
      MeasureShortForms(part);
      part.fittedTo = -1;
      part.shown.setText(QString());  // laid out again in the new font
    }
    Relayout();
  }

  void resizeEvent(QResizeEvent*) override {
    QSize g = grip_->sizeHint();
    grip_->setGeometry(width() - g.width(), height() - g.height(), g.width(), g.height());
    Relayout();
  }

  bool event(QEvent* e) override {
    if (e->type() == QEvent::ToolTip) {
      // A part showing less than its text has the whole text as its tip.
      auto* help = static_cast<QHelpEvent*>(e);
      for (const Part& part : parts_) {
        if (part.cell.contains(help->pos()) && part.shown.text() != part.text) {
          QToolTip::showText(help->globalPos(), part.text, this, part.cell);
          return true;
        }
      }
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
    if (gripShown_ != grip_->isVisible()) Relayout();
    QPainter p(this);
    p.fillRect(e->rect(), palette().window());
    QColor line = palette().color(QPalette::Mid);
    p.setPen(line);
    p.drawLine(0, 0, width(), 0);
    for (size_t i = 0; i < parts_.size(); ++i) {
      const Part& part = parts_[i];
      if (part.cell.isEmpty() || !e->rect().intersects(part.cell)) continue;
      if (i + 1 < parts_.size()) {
        p.setPen(line);
        p.drawLine(part.cell.right(), 4, part.cell.right(), height() - 4);
      }
      p.setPen(palette().color(QPalette::WindowText));
      p.setClipRect(part.textRect);
      p.drawStaticText(part.textRect.left(),
                       part.textRect.top() + (part.textRect.height() - fontMetrics().height()) / 2,
                       part.shown);
      p.setClipping(false);
    }
  }

 private:
  struct Part {
    // The short text may hold several forms, one a line, the longest
    // first: the first that fits is shown.
    QString text, shortText, nextShortText;
    QStringList shortForms;
    std::vector<int> shortWidths;
    int textWidth = 0, shortWidth = 0;  // in the bar's font; shortWidth the least form's
    QRect cell, textRect;
    QStaticText shown;
    // The text width `fitted` was chosen for (-1: choose again).
    int fittedTo = -1;
    QString fitted;
  };
  static constexpr int kPadLeft = 4, kPadRight = 3;

  void MeasureShortForms(Part& p) {
    p.shortForms = p.shortText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    p.shortWidths.clear();
    for (const QString& form : p.shortForms) p.shortWidths.push_back(widths_->Width(form));
    p.shortWidth = p.shortWidths.empty() ? p.textWidth : p.shortWidths.back();
  }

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
      needs[i] = parts_[i].shortWidth + kPadLeft + kPadRight + (i + 1 == n ? GripReserve() : 0);
    }
    edges = FitStatusParts(std::move(edges), needs, width());
    int left = 0;
    for (size_t i = 0; i < n; ++i) {
      Part& part = parts_[i];
      int right = std::max(edges[i], left);
      QRect cell(left, 1, right - left, height() - 1);
      int reserve = i + 1 == n ? GripReserve() : 0;
      QRect textRect = cell.adjusted(kPadLeft, 0, -kPadRight - reserve, 0);
      if (part.fittedTo != textRect.width()) {
        part.fittedTo = textRect.width();
        part.fitted = part.text;
        if (part.textWidth > textRect.width()) {
          part.fitted = fm.elidedText(part.text, Qt::ElideRight, std::max(textRect.width(), 0));
          for (qsizetype f = 0; f < part.shortForms.size(); ++f) {
            if (part.shortWidths[static_cast<size_t>(f)] <= textRect.width()) {
              part.fitted = part.shortForms[f];
              break;
            }
          }
        }
      }
      const QString& shown = part.fitted;
      if (cell != part.cell || shown != part.shown.text()) {
        update(part.cell);
        update(cell);
        part.cell = cell;
        part.textRect = textRect;
        part.shown.setText(shown);
        part.shown.setTextFormat(Qt::PlainText);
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
      return bar->SetText(wParam & 0xff, QString::fromUtf8(reinterpret_cast<const char*>(lParam)))
                 ? 1
                 : 0;
    case SB_SETSHORTTEXT:
      return bar->SetShortText(wParam & 0xff, QString::fromUtf8(reinterpret_cast<const char*>(lParam)))
                 ? 1
                 : 0;
    case SB_GETSHOWNTEXT: {
      std::string text = bar->ShownText(wParam & 0xff).toStdString();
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

}  // namespace

bool RegisterStatusBarClass() {
  return RegisterHostedClass(STATUSCLASSNAME, StatusProc,
                             [](QWidget* parent, unsigned) { return new StatusBar(parent); });
}

}  // namespace zebview
