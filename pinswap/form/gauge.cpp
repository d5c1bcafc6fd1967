/*
 * Shows how far a pass has got, as a bar growing under a percentage label in a small tool window.
 * Open resets and shows it, Report redraws it for a position, and Finish takes it away. They share
 * open_, which makes closeEvent refuse to close the window between Open and Finish.
 */
#include "pinswap/form/gauge.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>

#include "pinswap/core/pass.h"

namespace pinswap {

namespace {

// The bar: 120 twips from the top left corner, 3255 x 375 twips.
constexpr int kBarLeft = 8, kBarTop = 8, kBarWidth = 217, kBarHeight = 25;
constexpr const char* kInitialPercentage = "000%";

}  // namespace

Gauge::Gauge(QWidget* owner) : QWidget(owner, Qt::Tool) {
  setObjectName("Gauge");
  setWindowTitle("Progresso");
  setFixedSize(236, 44);  // 3540 x 660 twips

  Shape1 = new QFrame(this);
  Shape1->setObjectName("Shape1");
  Shape1->setGeometry(kBarLeft, kBarTop, kBarWidth, kBarHeight);
  Shape1->setFrameShape(QFrame::Box);
  Shape1->setLineWidth(1);
  Shape1->setAutoFillBackground(true);
  QPalette white = Shape1->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  Shape1->setPalette(white);

  Shape2 = new QWidget(this);
  Shape2->setObjectName("Shape2");
  Shape2->setGeometry(kBarLeft, kBarTop, 0, kBarHeight);
  Shape2->setAutoFillBackground(true);
  QPalette blue = Shape2->palette();
  blue.setColor(QPalette::Window, QColor(128, 128, 255));
  Shape2->setPalette(blue);

  Percentage = new QLabel(kInitialPercentage, this);
  Percentage->setObjectName("Percentage");
  Percentage->setGeometry(kBarLeft, kBarTop, kBarWidth, kBarHeight);
  Percentage->setAlignment(Qt::AlignCenter);
  QFont font("MS Sans Serif", 8);
  font.setStyleHint(QFont::SansSerif);
  font.setBold(true);
  Percentage->setFont(font);
  Percentage->setAttribute(Qt::WA_TranslucentBackground);
  // The label covers the same area as the bar and has to lie on top of it.
  Percentage->raise();
}

void Gauge::Open() {
  // Each run starts with a fresh window: empty bar, the label's first text.
  Shape2->resize(0, kBarHeight);
  Percentage->setText(kInitialPercentage);
  open_ = true;
  show();
  raise();
}

void Gauge::Report(uint64_t i, uint64_t n) {
  // The last index fills the bar: with width 217 and n = 5, i = 2 gives 2 * 217 / 4 = 108 and i =
  // 4 gives 217. Below two steps, n - 1 would be zero or wrap around, so the bar stays empty.
  const uint64_t width = n < 2 ? 0 : i * static_cast<uint64_t>(Shape1->width()) / (n - 1);
  Shape2->resize(static_cast<int>(width), kBarHeight);
  Percentage->setText(QString::number(ProgressPercent(i, n)) + "%");
}

void Gauge::Finish() {
  // Cleared before close(), or closeEvent would still refuse it.
  open_ = false;
  hide();
  close();
}

void Gauge::closeEvent(QCloseEvent* event) {
  // The window belongs to the running pass; it goes away when the pass ends.
  if (open_)
    event->ignore();
  else
    QWidget::closeEvent(event);
}

}  // namespace pinswap
