// A wave device for tests, deterministic: a block finishes only when the
// test says so (Finish), or, in clock mode, one block per tick of a clock
// thread. While a TestWaveDevices object lives it is the opener of every
// control that starts to play (destroy the controls before it); the test
// looks at what was written, finishes blocks and makes opening or writing
// fail.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zebview/engine/wave_device.h"

namespace zeb {

class WaveQueue;

class TestWaveDevices {
 public:
  // Installs itself as the opener; the destructor restores the program's
  // device.
  TestWaveDevices();
  ~TestWaveDevices();
  TestWaveDevices(const TestWaveDevices&) = delete;
  TestWaveDevices& operator=(const TestWaveDevices&) = delete;

  // The next open fails with `text` as the device's error text.
  void FailNextOpen(const std::string& text);
  // After `okWrites` more accepted writes, the next write is refused (once).
  void FailWriteAfter(int okWrites);
  // The device opened last stops working while open, as an unplugged one
  // does: it finishes no more blocks, refuses writes and reports itself
  // lost with `text`; with `signal` it signals its event once (as a driver
  // that reports the removal), without it the player must notice alone.
  void LoseDevice(const std::string& text, bool signal = true);
  // Clock mode: every `tick` the oldest block of every open device
  // finishes. Zero stops the clock.
  void SetClock(std::chrono::microseconds tick);

  // About the device opened last, while it is open.
  bool IsOpen() const;
  size_t Queued() const;
  // Finishes the first `count` queued blocks of that device, marking them
  // all done before one signal. Returns how many finished.
  size_t Finish(size_t count);
  // Signals that device's event without finishing anything, as a device
  // does when it opens or closes.
  void Wake();

  // Totals over every device opened since construction.
  int Opens() const;
  int Closes() const;
  std::vector<uint8_t> Played() const;          // bytes of finished blocks, in order
  std::vector<uintptr_t> WrittenUsers() const;  // dwUser of each accepted write
  std::vector<uint32_t> WrittenLengths() const;

 private:
  class Device;
  friend class Device;

  std::unique_ptr<WaveDevice> Open(AutoResetEvent* doneEvent, std::string* errorText);
  // Called by a device (not holding mutex_).
  bool AllowWrite();
  std::string LostText() const;
  void LogWrite(const WaveHeader* header);
  void LogClose(Device* device);
  void ClockLoop();

  mutable std::mutex mutex_;
  std::condition_variable clockCv_;
  std::vector<Device*> open_;  // in the order opened
  std::string failOpenText_;
  std::string lostText_;
  bool failOpen_ = false;
  int writesBeforeFailure_ = -1;
  int opens_ = 0;
  int closes_ = 0;
  std::vector<uint8_t> played_;
  std::vector<uintptr_t> users_;
  std::vector<uint32_t> lengths_;
  std::chrono::microseconds tick_{0};
  bool stopClock_ = false;
  std::thread clock_;
};

}  // namespace zeb
