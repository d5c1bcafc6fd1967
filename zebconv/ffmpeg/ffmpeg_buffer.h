// Memory that FFmpeg functions write into. FFmpeg's converters and
// resamplers write whole SIMD blocks, so they may touch bytes past the end
// of a row or of the samples they were asked for; a buffer handed to them
// is therefore allocated FFmpeg's way: aligned for its vector code, rows a
// multiple of the alignment apart, and with its padding after the last
// byte in use. After the padding lies a guard region of a known pattern
// that tests check, so that a write beyond even the padding is seen
// (FFmpeg is not built with the sanitizers, which cannot see it).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zebconv {

class FfmpegBuffer {
 public:
  // Alignment of the start and of picture rows, and the padding kept after
  // the last byte in use (FFmpeg's own figures: 64 for AVX-512).
  static constexpr size_t kAlign = 64;
  static constexpr size_t kPadding = 64;
  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kGuardByte = 0xA5;

  FfmpegBuffer() = default;
  ~FfmpegBuffer() { Release(); }
  FfmpegBuffer(const FfmpegBuffer&) = delete;
  FfmpegBuffer& operator=(const FfmpegBuffer&) = delete;
  FfmpegBuffer(FfmpegBuffer&& other) noexcept;
  FfmpegBuffer& operator=(FfmpegBuffer&& other) noexcept;

  // Makes room for `size` bytes in use (contents undefined), keeping the
  // present memory when it is large enough. False when it cannot be had.
  bool Reserve(size_t size);
  void Release();

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  // The bytes in use, as last reserved.
  size_t size() const { return size_; }
  // Whether the guard region after the padding still holds its pattern.
  bool GuardIntact() const;

  // A guard of kGuard bytes at `at`, for memory not held in an FfmpegBuffer
  // (the resampler's output): SetGuard fills it, CheckGuard tells whether it
  // is intact.
  static void SetGuard(uint8_t* at);
  static bool CheckGuard(const uint8_t* at);

  // Row stride of a picture row of `bytes` bytes: rounded up to kAlign.
  static size_t RowStride(size_t bytes) { return (bytes + kAlign - 1) & ~(kAlign - 1); }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Guards checked on behalf of an owner that counts the damaged ones (the
// movie source, for everything that converts its pictures and sound, on
// any thread). Fuzz targets insist on none.
class GuardCount {
 public:
  // Counts into `breaches` (none: not counted).
  explicit GuardCount(std::atomic<int>* breaches = nullptr) : breaches_(breaches) {}
  bool Intact(const FfmpegBuffer& buffer) { return Counted(buffer.GuardIntact()); }
  bool Check(const uint8_t* at) { return Counted(FfmpegBuffer::CheckGuard(at)); }

 private:
  bool Counted(bool intact) {
    if (!intact && breaches_ != nullptr) breaches_->fetch_add(1);
    return intact;
  }
  std::atomic<int>* breaches_;
};

}  // namespace zebconv
