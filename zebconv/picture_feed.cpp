#include "zebconv/picture_feed.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <new>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "zebconv/ffmpeg/avi_source.h"
#include "zebconv/ffmpeg/picture_convert.h"

namespace zebconv {

namespace {

// Pictures decoded ahead of the one being scaled. Each waits in a slot of
// its own: the one the loop is scaling, one being decoded, and those
// queued between them. The decoded pictures are held as the decoder gave
// them: the loop converts and scales them (beside the decoding, which is
// the heavier part), so that both threads have about as much to do.
constexpr size_t kQueueDepth = 3;
// Pictures scaled ahead are small and let go of their decoded form at once:
// more of them may wait, so that the loop's encoders seldom find the queue
// empty while the feeding thread waits for room.
constexpr size_t kScaledDepth = 8;
constexpr size_t kSlots = kScaledDepth + 2;
// Decoded pictures queued take at most about this much memory (a 4K
// picture alone is more: one is queued).
constexpr size_t kMaxQueuedBytes = size_t{16} << 20;
// The largest scaled picture the feeding thread keeps per slot; larger ones
// are scaled in the loop. The loop keeps its last scaled picture up to this
// size too, for frames that show it again.
constexpr size_t kMaxScaledAhead = size_t{4} << 20;

struct Item {
  bool ok = false;
  int slot = -1;  // -1: the same picture as the frame before
};

}  // namespace

struct FeedState {
  explicit FeedState(MovieSource& s) : source(s), scaler(s), feedScaler(s) {}
  MovieSource& source;
  bool threaded = false;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  bool stop = false;
  bool done = false;  // the feeding thread has nothing more to give
  std::deque<Item> queue;
  size_t depth = kQueueDepth;
  std::vector<int> freeSlots;
  SourceFrame slots[kSlots];
  int current = -1;  // the slot the loop scales from
  // The loop let go of that slot's picture once it was scaled (its scaled
  // picture is kept in lastScaled for frames that show it again).
  bool currentFreed = false;
  bool repeated = false;  // the loop's picture is the same as the frame before
  FrameScaler scaler;      // the loop's
  FrameScaler feedScaler;  // the feeding thread's
  // The loop's last scaled picture (when small), for frames showing the
  // same picture again.
  std::vector<uint8_t> lastScaled;
  bool haveLastScaled = false;
  // With a heavy encoder the loop's thread has the most to do: the feeding
  // thread then scales too, each slot keeping its scaled picture.
  size_t scaledBytes = 0;  // 0: the loop scales
  std::vector<uint8_t> scaled[kSlots];
  // The picture NextFrame fetched last without a feeding thread.
  SourceFrame last;
};

namespace {

int TakeFreeSlot(FeedState& f, std::unique_lock<std::mutex>& lock) {
  f.changed.wait(lock, [&f] { return f.stop || !f.freeSlots.empty(); });
  if (f.stop) return -1;
  int slot = f.freeSlots.back();
  f.freeSlots.pop_back();
  return slot;
}

void Feed(FeedState& f, const FrameSequence& seq);

void Produce(FeedState& f, const FrameSequence& seq) {
  Feed(f, seq);
  std::lock_guard<std::mutex> lock(f.mutex);
  f.done = true;
  f.changed.notify_all();
}

void Feed(FeedState& f, const FrameSequence& seq) {
  int slot;
  {
    std::unique_lock<std::mutex> lock(f.mutex);
    slot = TakeFreeSlot(f, lock);
  }
  // The stepping of the driver's loop.
  for (FrameStepper step(seq); slot >= 0 && step.Ongoing(); step.Advance()) {
    bool fresh = false;
    Item item;
    item.ok = f.source.FetchFrame(static_cast<int>(step.source()), step.within(), f.slots[slot],
                                  &fresh);
    if (item.ok && fresh && f.scaledBytes != 0) {
      item.ok = f.feedScaler.Scale(f.slots[slot], f.scaled[slot].data());
      // Scaled: the decoder may have the picture's memory back.
      f.slots[slot].Release();
    }
    if (item.ok && fresh) item.slot = slot;
    std::unique_lock<std::mutex> lock(f.mutex);
    f.changed.wait(lock, [&f] { return f.stop || f.queue.size() < f.depth; });
    if (f.stop) break;
    f.queue.push_back(item);
    f.changed.notify_all();
    if (!item.ok) return;
    if (item.slot >= 0) slot = TakeFreeSlot(f, lock);
  }
}

}  // namespace

PictureFeed::PictureFeed(MovieSource& source) : f_(std::make_unique<FeedState>(source)) {}

PictureFeed::~PictureFeed() { StopPictureFeed(); }

void PictureFeed::StartPictureFeed(const FrameSequence& frames, size_t pictureBytes,
                                   bool scaleAhead) {
  StopPictureFeed();
  FeedState& f = *f_;
  f.source.SetShownFrames(frames);
  if (SingleThreaded()) return;
  for (SourceFrame& s : f.slots) {
    // Without memory for the slots the pictures are fetched in the loop.
    if (s.frame() == nullptr) return;
  }
  const SourceValues& v = f.source.GetSourceValues();
  // Decoded pictures take about two bytes a pixel (4:2:2) or less.
  const size_t decodedBytes = static_cast<size_t>(v.width) * static_cast<size_t>(v.height) * 2;
  f.depth = std::clamp<size_t>(kMaxQueuedBytes / std::max<size_t>(decodedBytes, 1), 1, kQueueDepth);
  f.scaledBytes = scaleAhead && pictureBytes <= kMaxScaledAhead ? pictureBytes : 0;
  if (f.scaledBytes != 0) {
    // Scaled pictures queued take at most about as much memory as decoded
    // ones would.
    const size_t slots = std::clamp<size_t>(kMaxQueuedBytes / f.scaledBytes, kQueueDepth + 2, kSlots);
    try {
      for (size_t i = 0; i < slots; ++i) f.scaled[i].resize(f.scaledBytes);
      f.depth = slots - 2;
    } catch (const std::bad_alloc&) {
      f.scaledBytes = 0;
    }
  }
  try {
    f.lastScaled.assign(pictureBytes <= kMaxScaledAhead ? pictureBytes : 0, 0);
  } catch (const std::bad_alloc&) {
    f.lastScaled.clear();
  }
  f.stop = false;
  f.done = false;
  f.queue.clear();
  f.freeSlots.clear();
  // Two slots beyond the queue: the one the loop scales from, and the one
  // being decoded.
  const size_t slots = std::max(f.depth, kQueueDepth) + 2;
  for (int i = static_cast<int>(slots) - 1; i >= 0; --i) f.freeSlots.push_back(i);
  f.current = -1;
  f.currentFreed = false;
  try {
    f.thread = std::thread(Produce, std::ref(f), frames);
  } catch (const std::system_error&) {
    return;
  }
  f.threaded = true;
}

namespace {

// The loop takes the next item from the feeding thread; false when there
// is none or it failed. The slot the loop works from is then `f.current`.
bool TakeNext(FeedState& f) {
  Item item;
  {
    std::unique_lock<std::mutex> lock(f.mutex);
    f.changed.wait(lock, [&f] { return !f.queue.empty() || f.done; });
    if (f.queue.empty()) return false;
    item = f.queue.front();
    f.queue.pop_front();
  }
  if (item.ok && item.slot >= 0) {
    const int before = f.current;
    f.current = item.slot;
    if (before >= 0 && !f.currentFreed) {
      // The loop is done with the picture before: the decoder may have its
      // memory back.
      f.slots[before].Release();
      std::lock_guard<std::mutex> lock(f.mutex);
      f.freeSlots.push_back(before);
    }
    f.currentFreed = false;
  }
  f.changed.notify_all();
  f.repeated = item.slot < 0;
  return item.ok && f.current >= 0;
}

}  // namespace

bool PictureFeed::NextFrame(SourceFrame& out, int64_t src, double within) {
  FeedState& f = *f_;
  if (!f.threaded) {
    bool changed;
    return f.source.FetchFrame(static_cast<int>(src), within, f.last, &changed) &&
           out.ShareFrom(f.last);
  }
  return TakeNext(f) && out.ShareFrom(f.slots[f.current]);
}

bool PictureFeed::NextPicture(uint8_t* picture, int64_t src, double within) {
  FeedState& f = *f_;
  if (!f.threaded) return f.source.GetImage(picture, static_cast<int>(src), within);
  if (!TakeNext(f)) return false;
  if (f.scaledBytes != 0) {
    std::memcpy(picture, f.scaled[f.current].data(), f.scaledBytes);
    return true;
  }
  if (f.repeated && f.haveLastScaled) {
    std::memcpy(picture, f.lastScaled.data(), f.lastScaled.size());
    return true;
  }
  if (!f.scaler.Scale(f.slots[f.current], picture)) return false;
  if (f.lastScaled.size() != 0) {
    std::memcpy(f.lastScaled.data(), picture, f.lastScaled.size());
    f.haveLastScaled = true;
    // Frames showing it again take lastScaled: the decoder may have the
    // picture's memory back while the loop encodes.
    f.slots[f.current].Release();
    {
      std::lock_guard<std::mutex> lock(f.mutex);
      f.freeSlots.push_back(f.current);
    }
    f.changed.notify_all();
    f.currentFreed = true;
  }
  return true;
}

void PictureFeed::StopPictureFeed() {
  FeedState& f = *f_;
  if (f.threaded) {
    {
      std::lock_guard<std::mutex> lock(f.mutex);
      f.stop = true;
    }
    f.changed.notify_all();
    f.thread.join();
    f.threaded = false;
  }
  f.queue.clear();
  f.freeSlots.clear();
  f.current = -1;
  f.currentFreed = false;
  for (SourceFrame& s : f.slots) s.Release();
  f.last.Release();
  for (std::vector<uint8_t>& s : f.scaled) std::vector<uint8_t>().swap(s);
  f.scaledBytes = 0;
  f.scaler.Release();
  f.feedScaler.Release();
  std::vector<uint8_t>().swap(f.lastScaled);
  f.haveLastScaled = false;
}

}  // namespace zebconv
