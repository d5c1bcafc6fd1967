/*
 * Copies sound out of one buffer that SoundSupply keeps between calls, and replaces it once used
 * up with the source's next chunk or, after the end, with silence.
 */
#include "zebconv/sound_supply.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "zebconv/console.h"
#include "zebformat/frame.h"

namespace zebconv {

bool ReadAudio(SoundSupply& supply, uint8_t* dest, int n) {
  while (n > 0) {
    size_t left = supply.buffer.size() - supply.readPos;
    size_t t = std::min(static_cast<size_t>(n), left);
    if (t > 0) {
      std::memcpy(dest, supply.buffer.data() + supply.readPos, t);
      supply.readPos += t;
      dest += t;
      n -= static_cast<int>(t);
    }
    // An empty buffer also lands here, so the first read fetches a chunk and an empty chunk is
    // passed over. A failed refill returns false even if all n samples were already copied.
    if (supply.readPos >= supply.buffer.size()) {
      if (!ConvertAudio(supply)) return false;
      supply.readPos = 0;
    }
  }
  return true;
}

void FreeSoundBuffer(SoundSupply& supply) {
  // Swapping with a temporary releases the memory, whereas clear() would keep the capacity.
  std::vector<uint8_t>().swap(supply.buffer);
  supply.readPos = 0;
  supply.present = false;
}

bool ConvertAudio(SoundSupply& supply) {
  FreeSoundBuffer(supply);
  if (supply.source == nullptr || supply.ended) return SilentAudio(supply);
  std::vector<uint8_t> chunk;
  switch (supply.source->NextChunk(chunk)) {
    case SoundChunkSource::Result::kChunk:
      supply.buffer.swap(chunk);
      supply.present = true;
      return true;
    case SoundChunkSource::Result::kEnded:
      // Kept in the supply so that later refills give silence without asking the source again.
      supply.ended = true;
      return SilentAudio(supply);
    case SoundChunkSource::Result::kFailed:
      break;
  }
  return false;
}

bool SilentAudio(SoundSupply& supply) {
  try {
    supply.buffer.assign(kSilenceBytes, static_cast<uint8_t>(zebformat::kSilence));
  } catch (const std::bad_alloc&) {
    if (supply.console != nullptr) supply.console->ErrText("can not allocate memory\n");
    return false;
  }
  supply.readPos = 0;
  supply.present = true;
  return true;
}

}  // namespace zebconv
