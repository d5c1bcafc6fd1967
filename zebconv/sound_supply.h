// Handing out the converted sound frame by frame: 8-bit unsigned mono
// samples at 15750 per second, chunk by chunk in stream order, silence (128)
// once the sound has ended or when there is none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zebconv {

class Console;

inline constexpr size_t kSilenceBytes = 16384;

// Where the converted chunks come from.
class SoundChunkSource {
 public:
  enum class Result { kChunk, kEnded, kFailed };
  virtual ~SoundChunkSource() = default;
  // Replaces `out` with the next chunk's converted samples (possibly none).
  // kEnded once the stream has no more; kFailed after writing its message.
  virtual Result NextChunk(std::vector<uint8_t>& out) = 0;
};

struct SoundSupply {
  SoundChunkSource* source = nullptr;  // none: silence throughout
  Console* console = nullptr;          // where a failure is told (none: nowhere)
  bool ended = false;
  bool present = false;  // the sound buffer exists
  std::vector<uint8_t> buffer;
  size_t readPos = 0;
};

// Copies n samples to `dest`, refilling the sound buffer as it is used up
// (also when this call needs no more). False when a refill failed.
bool ReadAudio(SoundSupply& supply, uint8_t* dest, int n);
// Replaces the sound buffer with the next converted chunk, or with silence
// once the stream has ended.
bool ConvertAudio(SoundSupply& supply);
// Makes the sound buffer a silence buffer of kSilenceBytes samples of 128.
bool SilentAudio(SoundSupply& supply);
// Frees the sound buffer and marks it absent.
void FreeSoundBuffer(SoundSupply& supply);

}  // namespace zebconv
