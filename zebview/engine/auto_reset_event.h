// An auto-reset event: Set wakes one waiter (or the next one to wait), and
// a successful wait clears the signal again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zeb {

class AutoResetEvent {
 public:
  void Set() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      signalled_ = true;
    }
    cv_.notify_one();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
  }
  // Wait for at most `timeout`: true when the event was signalled (and is
  // cleared), false when the time ran out.
  bool WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cv_.wait_for(lock, timeout, [this] { return signalled_; })) return false;
    signalled_ = false;
    return true;
  }
  // True when the event was signalled; clears it. Does not wait.
  bool TryWait() {
    std::lock_guard<std::mutex> lock(mutex_);
    bool was = signalled_;
    signalled_ = false;
    return was;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
};

}  // namespace zeb
