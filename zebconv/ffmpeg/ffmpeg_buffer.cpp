/*
 * Keeps one aligned allocation laid out as usable bytes, padding, then a guard pattern. Reserve
 * fixes that layout and the capacity from which GuardIntact later finds the guard, so reusing the
 * memory for a smaller size leaves the guard in place. Moving hands the memory over and empties
 * the source.
 */
#include "zebconv/ffmpeg/ffmpeg_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace zebconv {

FfmpegBuffer::FfmpegBuffer(FfmpegBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

FfmpegBuffer& FfmpegBuffer::operator=(FfmpegBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

bool FfmpegBuffer::Reserve(size_t size) {
  // Refuses sizes whose rounding below would wrap; the present memory then stays, whereas a failed
  // allocation leaves the buffer empty.
  if (size > SIZE_MAX - kPadding - kGuard - kAlign) return false;
  if (data_ != nullptr && size <= capacity_) {
    // The padding moves with the end in use; the guard stays after the
    // whole allocation.
    size_ = size;
    return true;
  }
  Release();
  // Rounded up because aligned_alloc wants a multiple of the alignment; the slack becomes
  // capacity. Size 100 gives total 256, capacity 128 and the guard at 192.
  size_t total = (size + kPadding + kGuard + kAlign - 1) & ~(kAlign - 1);
  void* p = std::aligned_alloc(kAlign, total);
  if (p == nullptr) return false;
  data_ = static_cast<uint8_t*>(p);
  size_ = size;
  capacity_ = total - kGuard - kPadding;
  // Zeros up to the guard: nothing FFmpeg reads from the padding is
  // left undefined.
  std::memset(data_, 0, total - kGuard);
  std::memset(data_ + total - kGuard, kGuardByte, kGuard);
  return true;
}

void FfmpegBuffer::Release() {
  std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

bool FfmpegBuffer::GuardIntact() const {
  // An empty buffer has no guard, so it counts as intact.
  if (data_ == nullptr) return true;
  return CheckGuard(data_ + capacity_ + kPadding);
}

void FfmpegBuffer::SetGuard(uint8_t* at) { std::memset(at, kGuardByte, kGuard); }

bool FfmpegBuffer::CheckGuard(const uint8_t* at) {
  return std::all_of(at, at + kGuard, [](uint8_t b) { return b == kGuardByte; });
}

}  // namespace zebconv
