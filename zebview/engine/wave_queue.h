// The queue of written sound blocks that both wave devices keep: header
// bookkeeping (prepared, queued, done), blocks finishing strictly in the
// order written, the done mark and the device's event after each finished
// block, and the reset that hands every queued block back as done.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "zebview/engine/wave_device.h"

namespace zeb {

class WaveQueue {
 public:
  explicit WaveQueue(AutoResetEvent* doneEvent) : doneEvent_(doneEvent) {}
  WaveQueue(const WaveQueue&) = delete;
  WaveQueue& operator=(const WaveQueue&) = delete;

  int Prepare(WaveHeader* header);
  // Refused (WAVERR_STILLPLAYING) while the block is queued.
  int Unprepare(WaveHeader* header);
  int Write(WaveHeader* header);
  // Writes the stream's last block: once the queue runs dry after it, Pull
  // returns what it has instead of waiting for more.
  int WriteLast(WaveHeader* header);
  // Nothing is pulled until the next Reset.
  void Pause();
  // Every queued block is handed back with the done mark; the event is
  // signalled once. Ends a pause.
  void Reset();
  // From now on Write is refused and Pull never waits.
  void Shutdown();

  // Copies up to `size` bytes of queued sound into `out`, in order. A block
  // whose last byte is taken gets the done mark and the event is signalled.
  // With `wait`, waits while nothing can be pulled until `size` bytes came
  // or the queue is shut down; without, takes what is there. Returns the
  // number of bytes copied.
  size_t Pull(uint8_t* out, size_t size, bool wait);
  // Pull for a device that plays what it pulled after the pull returns: a
  // block whose last byte is taken is done only at the next pull (or reset),
  // when the bytes before it have gone on to be played. Waits like Pull with
  // `wait`, except that after the stream's last block (WriteLast) it returns
  // what it has, so that the last bytes are played and marked done at the
  // next pull. Before waiting for more it marks the blocks already pulled
  // done, as their writer may be waiting for them to queue more.
  size_t PullPlayedLater(uint8_t* out, size_t size);
  // Finishes the first `count` whole blocks at once (done marks, then one
  // signal) and appends their bytes to `played` when given. Returns how
  // many blocks finished.
  size_t Finish(size_t count, std::vector<uint8_t>* played);
  size_t QueuedBlocks() const;

 private:
  void MarkDone(WaveHeader* header);  // caller holds mutex_
  // Marks the pulled blocks done; true if there were any. Caller holds mutex_.
  bool MarkPulledDone();
  WaveHeader* CopyFromFront(uint8_t* out, size_t size, size_t* got);
  int Write(WaveHeader* header, bool last);

  AutoResetEvent* doneEvent_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<WaveHeader*> queue_;
  std::vector<WaveHeader*> pulled_;  // taken whole, done at the next pull
  size_t frontOffset_ = 0;  // bytes of the first block already pulled
  bool lastWritten_ = false;  // the stream's last block is queued or pulled
  bool paused_ = false;
  bool shutdown_ = false;
};

}  // namespace zeb
