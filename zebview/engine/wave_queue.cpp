/*
 * Passes sound blocks from a writer to a device in the order written, tracking each through its
 * header's flags: prepared, queued, done. Write appends and wakes a waiting pull through cv_;
 * Pull, PullPlayedLater and Finish consume from the front, and doneEvent_ tells the writer that
 * blocks came back. mutex_ guards the queue, the offset into the front block and the state flags.
 */
#include "zebview/engine/wave_queue.h"

#include <algorithm>
#include <cstring>

#include "zebview/engine/auto_reset_event.h"

namespace zeb {

int WaveQueue::Prepare(WaveHeader* header) {
  header->dwFlags.fetch_or(WHDR_PREPARED);
  return 0;
}

int WaveQueue::Unprepare(WaveHeader* header) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A queued block may still be read by a pull. This includes blocks in pulled_, which keep the
  // mark until MarkPulledDone.
  if (header->dwFlags.load() & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags.fetch_and(~WHDR_PREPARED);
  return 0;
}

int WaveQueue::Write(WaveHeader* header) { return Write(header, false); }
int WaveQueue::WriteLast(WaveHeader* header) { return Write(header, true); }

int WaveQueue::Write(WaveHeader* header, bool last) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t flags = header->dwFlags.load();
    if (shutdown_) return WAVERR_CLOSED;
    if (!(flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    // A reused header still carries the done mark of its last round, which must go before it is
    // queued again.
    header->dwFlags.store((flags & ~WHDR_DONE) | WHDR_INQUEUE);
    queue_.push_back(header);
    // Describes the newest write only, so an ordinary block written later cancels the end mark.
    lastWritten_ = last;
  }
  cv_.notify_all();
  return 0;
}

void WaveQueue::Pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  paused_ = true;
}

void WaveQueue::Reset() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Pulled blocks left the queue earlier, so they are handed back first.
    MarkPulledDone();
    for (WaveHeader* header : queue_) MarkDone(header);
    queue_.clear();
    // The offset belonged to a front block that is now gone; kept, it would cut the start off the
    // next one.
    frontOffset_ = 0;
    paused_ = false;
    lastWritten_ = false;
  }
  doneEvent_->Set();
}

void WaveQueue::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shutdown_ = true;
  }
  cv_.notify_all();
}

// The caller holds mutex_. One store swaps both marks, so no reader sees a block neither queued
// nor done.
void WaveQueue::MarkDone(WaveHeader* header) {
  uint32_t flags = header->dwFlags.load();
  // The done mark is published last: whoever sees it may free the block.
  header->dwFlags.store((flags & ~WHDR_INQUEUE) | WHDR_DONE);
}

// Copies what fits of the front block into out[*got..size); returns the
// block, taken off the queue, once all of it has been copied.
WaveHeader* WaveQueue::CopyFromFront(uint8_t* out, size_t size, size_t* got) {
  WaveHeader* header = queue_.front();
  // With 900 of 1000 bytes already copied and room for 256, this takes 100 and the block is
  // complete. An empty block takes 0 and is complete at once, so the pull loops move on.
  const size_t take = std::min(header->dwBufferLength - frontOffset_, size - *got);
  std::memcpy(out + *got, header->lpData + frontOffset_, take);
  *got += take;
  frontOffset_ += take;
  if (frontOffset_ != header->dwBufferLength) return nullptr;
  queue_.pop_front();
  frontOffset_ = 0;
  return header;
}

size_t WaveQueue::Pull(uint8_t* out, size_t size, bool wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  size_t got = 0;
  while (got < size) {
    // When waiting, only a shutdown makes the result short; without waiting, a pause or an empty
    // queue does too.
    if (wait) cv_.wait(lock, [&] { return shutdown_ || (!paused_ && !queue_.empty()); });
    if (shutdown_ || paused_ || queue_.empty()) break;
    if (WaveHeader* header = CopyFromFront(out, size, &got)) {
      MarkDone(header);
      doneEvent_->Set();
    }
  }
  return got;
}

// Tells the caller whether anything was marked, so the event is signalled only for real progress.
bool WaveQueue::MarkPulledDone() {
  if (pulled_.empty()) return false;
  for (WaveHeader* header : pulled_) MarkDone(header);
  pulled_.clear();
  return true;
}

// Unlike Pull, this holds back the done mark of a fully copied block until the next call, or until
// it has to wait for more.
size_t WaveQueue::PullPlayedLater(uint8_t* out, size_t size) {
  std::unique_lock<std::mutex> lock(mutex_);
  // What the previous pull took has been played on by now.
  if (MarkPulledDone()) doneEvent_->Set();
  size_t got = 0;
  while (got < size) {
    if (shutdown_) break;
    if (paused_ || queue_.empty()) {
      // The stream's end is in this pull: return it to be played.
      if (lastWritten_ && !pulled_.empty() && queue_.empty()) break;
      // A writer waiting for a free header would never write again if these blocks were kept
      // during the wait.
      if (MarkPulledDone()) doneEvent_->Set();
      cv_.wait(lock, [&] { return shutdown_ || (!paused_ && !queue_.empty()); });
      continue;
    }
    if (WaveHeader* header = CopyFromFront(out, size, &got)) pulled_.push_back(header);
  }
  return got;
}

size_t WaveQueue::Finish(size_t count, std::vector<uint8_t>* played) {
  size_t finished = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (finished < count && !queue_.empty()) {
      WaveHeader* header = queue_.front();
      // If a pull already took part of the front block, only the rest is recorded.
      if (played)
        played->insert(played->end(), header->lpData + frontOffset_,
                       header->lpData + header->dwBufferLength);
      queue_.pop_front();
      frontOffset_ = 0;
      MarkDone(header);
      ++finished;
    }
  }
  if (finished) doneEvent_->Set();
  return finished;
}

// A partly copied front block still counts; blocks held in pulled_ don't.
size_t WaveQueue::QueuedBlocks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

}  // namespace zeb
