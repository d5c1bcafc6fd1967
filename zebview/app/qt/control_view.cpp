#include "zebview/app/qt/control_view.h"

#include <QPainter>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <cstring>

#include "zebformat/frame.h"
#include "zebview/app/player/sharp_scale.h"
#include "zebview/app/player/widgets.h"

namespace zebview {

using zebformat::kPictureHeight;
using zebformat::kPictureWidth;

ControlView::ControlView(QWidget* parent)
    : QWidget(parent), image_(kPictureWidth, kPictureHeight, QImage::Format_RGB32) {
  image_.fill(Qt::black);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
}

ControlView::~ControlView() {
  if (control_ && IsWindow(control_)) DestroyWindow(control_);
  if (control_ && GetWindowSurface(control_) == this) SetWindowSurface(control_, nullptr);
}

void ControlView::Attach(HWND control) {
  control_ = control;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = false;
  }
  SetWindowSurface(control, this);
  update();
}

void ControlView::StretchPicture(const uint32_t* bits, int, int) {
  if (!bits) return;
  bool guiThread = QThread::currentThread() == thread();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The control hands over every picture as it draws it, and again when
    // asked to paint: that one is already here.
    if (guiThread && painting_ && current_) return;
    current_ = true;
    // The picture buffer holds the bottom row first.
    for (int y = 0; y < kPictureHeight; ++y)
      std::memcpy(image_.scanLine(y), bits + (kPictureHeight - 1 - y) * kPictureWidth,
                  kPictureWidth * sizeof(uint32_t));
    black_ = false;
  }
  if (guiThread && painting_) return;
  RequestUpdate();
}

void ControlView::FillBlack(int, int) {
  std::lock_guard<std::mutex> lock(mutex_);
  black_ = true;
  current_ = false;
}

void ControlView::Invalidate() { RequestUpdate(); }

void ControlView::RequestUpdate() {
  if (QThread::currentThread() == thread()) {
    update();
    return;
  }
  if (updatePending_.exchange(true)) return;
  // Handed over with the posted messages: the control's position comes
  // right after its picture, and both are painted in one pass. The widget
  // outlives its control's threads, not the queued work.
  RunWithPostedMessages([view = QPointer<ControlView>(this)] {
    if (!view) return;
    view->updatePending_ = false;
    view->update();
  });
}

QImage ControlView::Picture() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return black_ ? QImage() : image_.copy();
}

void ControlView::SetSharp(bool on) {
  if (sharp_ == on) return;
  sharp_ = on;
  update();
}

QImage ControlView::Shown() const {
  // The picture is taken under the lock and scaled outside it, so that the
  // video thread never waits for a paint.
  QImage image;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (black_ || !control_) return QImage();
    image = image_.copy();
  }
  const qreal ratio = devicePixelRatioF();
  const int dw = std::max(qRound(width() * ratio), 1), dh = std::max(qRound(height() * ratio), 1);
  if (!sharp_ || (dw % kPictureWidth == 0 && dh % kPictureHeight == 0))
    return image.scaled(dw, dh, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  QImage scaled(dw, dh, QImage::Format_RGB32);
  static_assert(sizeof(QRgb) == sizeof(uint32_t));
  // Both images are 32-bit rows without padding (widths times four bytes).
  SharpScale(reinterpret_cast<const uint32_t*>(image.constBits()), kPictureWidth, kPictureHeight,
             reinterpret_cast<uint32_t*>(scaled.bits()), dw, dh);
  return scaled;
}

void ControlView::paintEvent(QPaintEvent*) {
  if (control_ && IsWindow(control_)) {
    painting_ = true;
    SendMessage(control_, WM_PAINT, 0, 0);
    painting_ = false;
  }
  QPainter painter(this);
  if (sharp_) {
    // Drawn in device pixels, one to one.
    QImage shown = Shown();
    if (shown.isNull()) {
      painter.fillRect(rect(), Qt::black);
    } else {
      shown.setDevicePixelRatio(devicePixelRatioF());
      painter.drawImage(QPointF(0, 0), shown);
    }
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (black_ || !control_)
    painter.fillRect(rect(), Qt::black);
  else
    painter.drawImage(rect(), image_);
}

void SetSharpScaling(HWND control, bool on) {
  if (auto* view = dynamic_cast<ControlView*>(WidgetOf(control))) view->SetSharp(on);
}

}  // namespace zebview
