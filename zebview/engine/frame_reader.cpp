#include "zebview/engine/frame_reader.h"

#include "zebformat/frame.h"
#include "zebview/engine/control_work.h"

using namespace zebformat;

bool ReadFrame(ZEBCTRLWORK* work, uint8_t* dest, int* count) {
  size_t got;
  unsigned samples;
  if (!work->bInterleaved) {
    // Planar on disk is the in-memory form already.
    got = work->hFile.Read(dest, kFrameBytes);
    samples = GetSampleCount(dest);
  } else {
    uint8_t woven[kFrameBytes];
    got = work->hFile.Read(woven, kFrameBytes);
    samples = GetSampleCount(woven);
    if (got == kFrameBytes) InterleavedToPlanar(dest, woven, samples);
  }
  if (got != kFrameBytes) return false;
  // A frame without sound still lasts one sample, of silence.
  if (samples == 0) {
    samples = 1;
    dest[kSoundOffset] = kSilence;
  }
  if (count) *count = static_cast<int>(samples);
  return true;
}

bool CheckRate(ZEBCTRLWORK* work) {
  constexpr int kMaxFrames = 16;
  work->nRate.store(0, std::memory_order_relaxed);
  if (!work->hFile.Seek(0)) return false;

  uint8_t frame[kFrameBytes];
  int frames = 0;
  int64_t sum = 0;
  for (; frames < kMaxFrames; ++frames) {
    if (work->hFile.Read(frame, kFrameBytes) != kFrameBytes) break;
    uint16_t samples = GetSampleCount(frame);
    if (frames == 0) work->bInterleaved = IsInterleavedCount(samples) ? 1 : 0;
    sum += samples;
  }
  if (frames == 0) return false;
  // Frames that all claim no sound give no rate to measure: it stays 0.
  if (sum > 0) {
    work->nRate.store(static_cast<int>(int64_t{frames} * 15750000 / sum),
                      std::memory_order_relaxed);
  }
  return true;
}
