// The widget that shows a player control's picture. The control hands it
// the picture through the surface interface: StretchPicture may come from
// the video thread (the pixels are copied under a lock and a repaint is
// requested through a queued call) or from the control's paint handler on
// the GUI thread (then they are only stored). The widget's paint event asks
// the control to paint (WM_PAINT) and then draws the stored picture stretched
// over the whole widget without smoothing, or black.
#pragma once

#include <QImage>
#include <QWidget>
#include <atomic>
#include <mutex>

#include "zebview/app/qt/host.h"
#include "zebview/engine/messages.h"
#include "zebview/engine/surface.h"

namespace zebview {

class ControlView : public QWidget, public zeb::Surface, public BoundWidget {
 public:
  explicit ControlView(QWidget* parent);
  // Destroys the control first if it still exists, so that no playback
  // thread can reach this surface any more.
  ~ControlView() override;

  // Shows the control `control` from now on.
  void Attach(HWND control);
  // Bound to its window: shows that control.
  void Bound(HWND control) override { Attach(control); }

  void StretchPicture(const uint32_t* bits, int width, int height) override;
  void FillBlack(int width, int height) override;
  void Invalidate() override;

  // What the widget shows now: the picture (top row first), or a null image
  // when it shows black.
  QImage Picture() const;

  // Sharp scaling where the widget's size in device pixels is not a whole
  // multiple of the picture; nearest (repeated pixels) when off.
  void SetSharp(bool on);
  // What a paint draws at the widget's present size, in device pixels (the
  // picture scaled as it is shown); null when it shows black.
  QImage Shown() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void RequestUpdate();

  HWND control_ = nullptr;
  mutable std::mutex mutex_;
  QImage image_;
  bool black_ = true;
  // The picture stored is the control's latest (it came since the last
  // black fill and since the control was attached).
  bool current_ = false;
  bool painting_ = false;  // GUI thread only
  bool sharp_ = false;     // GUI thread only
  std::atomic<bool> updatePending_{false};
};

}  // namespace zebview
