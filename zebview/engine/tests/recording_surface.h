// A Surface for tests: records every picture it is asked to show, the sizes
// and the black fills and repaint requests, and lets a test wait for
// pictures drawn on another thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "zebformat/frame.h"
#include "zebview/engine/surface.h"

namespace zeb::testing {

class RecordingSurface : public zeb::Surface {
 public:
  struct Shown {
    std::vector<uint32_t> pixels;  // 13568, bottom row first, as handed over
    int width = 0;
    int height = 0;
  };

  // Called while the caller holds the record's picture lock; this may run
  // a hook (see SetOnStretch) to check what else holds at that moment.
  void StretchPicture(const uint32_t* bits, int width, int height) override {
    if (onStretch_) onStretch_();
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.push_back(Shown{std::vector<uint32_t>(bits, bits + zebformat::kPixelCount), width, height});
    cv_.notify_all();
  }
  void FillBlack(int width, int height) override {
    std::lock_guard<std::mutex> lock(mutex_);
    fills_.push_back({width, height});
  }
  void Invalidate() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++invalidates_;
    cv_.notify_all();
  }

  // Runs inside every StretchPicture call, before it records. Set it before
  // any drawing starts.
  void SetOnStretch(std::function<void()> hook) { onStretch_ = std::move(hook); }

  size_t PictureCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_.size();
  }
  // A copy of picture `index` (0 = first shown).
  Shown Picture(size_t index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_.at(index);
  }
  Shown LastPicture() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_.at(shown_.size() - 1);
  }
  std::vector<std::pair<int, int>> Fills() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fills_;
  }
  int InvalidateCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return invalidates_;
  }
  // Waits until at least `count` pictures were shown; false on time-out.
  bool WaitForPictures(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return shown_.size() >= count; });
  }
  // Waits until at least `count` repaint requests came; false on time-out.
  bool WaitForInvalidates(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return invalidates_ >= count; });
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.clear();
    fills_.clear();
    invalidates_ = 0;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::function<void()> onStretch_;
  std::vector<Shown> shown_;
  std::vector<std::pair<int, int>> fills_;
  int invalidates_ = 0;
};

}  // namespace zeb::testing
