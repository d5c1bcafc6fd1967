/*
 * Simulates sound devices whose blocks finish on command. TestWaveDevices installs Open as the
 * opener; each Device it hands out wraps a WaveQueue and stays listed in open_ until its Close.
 * Finish or the clock thread completes blocks, while writes and closes report back to the owner
 * for the test to inspect. Locks nest one way: the owner's mutex_ first, then the queue's, so a
 * device calls its owner only with neither held.
 */
#include "zebview/engine/wave_device_test.h"

#include <algorithm>
#include <atomic>

#include "zebview/engine/auto_reset_event.h"
#include "zebview/engine/wave_queue.h"

namespace zeb {

// WriteLast isn't overridden, so a last block also goes through Write and meets the same refusals
// and logging.
class TestWaveDevices::Device : public WaveDevice {
 public:
  Device(TestWaveDevices* owner, AutoResetEvent* doneEvent)
      : owner_(owner), doneEvent_(doneEvent), queue_(doneEvent) {
    doneEvent_->Set();  // a device signals when it opens
  }
  // Takes the device off open_ even if nobody closed it; otherwise the owner would keep a dangling
  // pointer.
  ~Device() override { Close(); }

  int Prepare(WaveHeader* header) override { return queue_.Prepare(header); }
  int Unprepare(WaveHeader* header) override { return queue_.Unprepare(header); }
  int Write(WaveHeader* header) override {
    if (closed_ || lost_) return WAVERR_CLOSED;
    // Asked before queueing, so a refused write leaves the header out of the queue and out of the
    // log.
    if (!owner_->AllowWrite()) return WAVERR_CLOSED;
    int result = queue_.Write(header);
    if (result == 0) owner_->LogWrite(header);
    return result;
  }
  int Pause() override {
    queue_.Pause();
    return 0;
  }
  int Reset() override {
    queue_.Reset();
    return 0;
  }
  int Close() override {
    // The destructor calls Close again after an explicit one; this keeps closes_ at one per
    // device.
    if (closed_) return 0;
    closed_ = true;
    // Waits for mutex_, so a Finish in progress ends first and no later one can reach this device.
    owner_->LogClose(this);
    // Shut down before the reset, so no block can be queued after the others were handed back.
    queue_.Shutdown();
    queue_.Reset();
    doneEvent_->Set();  // and when it closes
    return 0;
  }

  bool Lost(std::string* errorText) override {
    if (!lost_) return false;
    *errorText = owner_->LostText();
    return true;
  }

  // Owner's mutex_ held: the device is still open.
  size_t Finish(size_t count, std::vector<uint8_t>* played) {
    return lost_ ? 0 : queue_.Finish(count, played);
  }
  void Lose(bool signal) {
    // Set before the signal, so a thread woken by it already finds the device lost.
    lost_ = true;
    if (signal) doneEvent_->Set();
  }
  size_t Queued() const { return queue_.QueuedBlocks(); }
  void Wake() { doneEvent_->Set(); }

 private:
  TestWaveDevices* owner_;
  AutoResetEvent* doneEvent_;
  WaveQueue queue_;
  // Set by Close on the thread that owns the device; Write runs on the
  // thread the device's user serialises with Close.
  bool closed_ = false;
  // Atomic because Write and Lost read it without the owner's mutex_.
  std::atomic<bool> lost_{false};
};

TestWaveDevices::TestWaveDevices() {
  SetWaveDeviceOpener([this](AutoResetEvent* doneEvent, std::string* errorText) {
    return Open(doneEvent, errorText);
  });
}

TestWaveDevices::~TestWaveDevices() {
  // The clock thread uses this object's members, so it must be joined before they go.
  SetClock(std::chrono::microseconds(0));
  SetWaveDeviceOpener(nullptr);
}

void TestWaveDevices::FailNextOpen(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  failOpen_ = true;
  failOpenText_ = text;
}

void TestWaveDevices::LoseDevice(const std::string& text, bool signal) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Stored before Lose, so a device that reports itself lost has its text ready.
  lostText_ = text;
  if (!open_.empty()) open_.back()->Lose(signal);
}

std::string TestWaveDevices::LostText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lostText_;
}

void TestWaveDevices::FailWriteAfter(int okWrites) {
  std::lock_guard<std::mutex> lock(mutex_);
  writesBeforeFailure_ = okWrites;
}

void TestWaveDevices::SetClock(std::chrono::microseconds tick) {
  // The old thread is joined outside mutex_: ClockLoop needs that lock to wake and leave, so
  // joining while holding it would deadlock.
  std::thread old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopClock_ = true;
    old = std::move(clock_);
  }
  clockCv_.notify_all();
  if (old.joinable()) old.join();
  std::lock_guard<std::mutex> lock(mutex_);
  tick_ = tick;
  // Cleared only after the join; earlier, the old loop could miss its order to stop.
  stopClock_ = false;
  if (tick.count() > 0) clock_ = std::thread(&TestWaveDevices::ClockLoop, this);
}

void TestWaveDevices::ClockLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  // A timeout with stopClock_ still false is a tick; true ends the loop. The wait releases mutex_,
  // so tests and devices can work between ticks.
  while (!clockCv_.wait_for(lock, tick_, [this] { return stopClock_; })) {
    // With null, blocks finished by the clock add nothing to played_.
    for (Device* device : open_) device->Finish(1, nullptr);
  }
}

std::unique_ptr<WaveDevice> TestWaveDevices::Open(AutoResetEvent* doneEvent, std::string* errorText) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failOpen_) {
    failOpen_ = false;
    if (errorText) *errorText = failOpenText_;
    return nullptr;
  }
  auto device = std::make_unique<Device>(this, doneEvent);
  open_.push_back(device.get());
  ++opens_;
  return device;
}

bool TestWaveDevices::AllowWrite() {
  std::lock_guard<std::mutex> lock(mutex_);
  // -1 means no failure is planned. Starting at 2, two writes pass (2, 1, 0), the third is
  // refused, and the count returns to -1.
  if (writesBeforeFailure_ == 0) {
    writesBeforeFailure_ = -1;
    return false;
  }
  if (writesBeforeFailure_ > 0) --writesBeforeFailure_;
  return true;
}

void TestWaveDevices::LogWrite(const WaveHeader* header) {
  std::lock_guard<std::mutex> lock(mutex_);
  users_.push_back(header->dwUser);
  lengths_.push_back(header->dwBufferLength);
}

void TestWaveDevices::LogClose(Device* device) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase(open_, device);
  ++closes_;
}

bool TestWaveDevices::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !open_.empty();
}

size_t TestWaveDevices::Queued() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_.empty() ? 0 : open_.back()->Queued();
}

size_t TestWaveDevices::Finish(size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (open_.empty()) return 0;
  // Appends to played_ under mutex_, which also keeps the device from closing meanwhile.
  return open_.back()->Finish(count, &played_);
}

void TestWaveDevices::Wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_.empty()) open_.back()->Wake();
}

int TestWaveDevices::Opens() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return opens_;
}

int TestWaveDevices::Closes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closes_;
}

std::vector<uint8_t> TestWaveDevices::Played() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return played_;
}

std::vector<uintptr_t> TestWaveDevices::WrittenUsers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return users_;
}

std::vector<uint32_t> TestWaveDevices::WrittenLengths() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lengths_;
}

}  // namespace zeb
