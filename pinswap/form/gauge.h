// The progress window of a conversion: a bar and a percentage.
#pragma once

#include <QWidget>
#include <cstdint>

class QFrame;
class QLabel;

namespace pinswap {

class Gauge : public QWidget {
  Q_OBJECT

 public:
  explicit Gauge(QWidget* owner);

  QFrame* Shape1;      // the outline, white inside
  QWidget* Shape2;     // the filled part, light blue
  QLabel* Percentage;  // "0%" .. "99%", centred over the bar

  // Empties the bar, puts back the label's first text ("000%") and shows
  // the window without blocking.
  void Open();
  // Fraction i / (n - 1): the bar's width and the integer percentage.
  void Report(uint64_t i, uint64_t n);
  // Hides and closes the window.
  void Finish();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool open_ = false;
};

}  // namespace pinswap
