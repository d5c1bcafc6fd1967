/*
 * Brings stored frames to planar form and derives a file's layout and rate from the counts in its
 * first frames. Both branches of ReadFrameFrom end in UnpackFrame, while MeasureRate gathers
 * counts for RateFromCounts. Measuring moves the file's one position, so a caller must seek again
 * before reading frames.
 */
#include "zebview/engine/frame_reader.h"

#include <algorithm>

#include "zebformat/frame.h"
#include "zebview/engine/file.h"

using namespace zebformat;

namespace {
constexpr int kRateFrames = 16;
}

int UnpackFrame(uint8_t* dest, const uint8_t* raw, bool interleaved) {
  unsigned samples = GetSampleCount(raw);
  if (interleaved) {
    InterleavedToPlanar(dest, raw, samples);
  } else if (dest != raw) {
    std::copy(raw, raw + kFrameBytes, dest);
  }
  // A frame without sound still lasts one sample, of silence.
  if (samples == 0) {
    samples = 1;
    // Only the returned count and the first sound byte are patched; the count stored in the frame
    // is not rewritten here.
    dest[kSoundOffset] = kSilence;
  }
  return static_cast<int>(samples);
}

bool ReadFrameFrom(zeb::File& file, bool interleaved, uint8_t* dest, int* count) {
  int samples;
  if (!interleaved) {
    // Planar on disk is the in-memory form already.
    if (file.Read(dest, kFrameBytes) != kFrameBytes) return false;
    samples = UnpackFrame(dest, dest, false);
  } else {
    uint8_t woven[kFrameBytes];
    if (file.Read(woven, kFrameBytes) != kFrameBytes) return false;
    samples = UnpackFrame(dest, woven, true);
  }
  if (count) *count = samples;
  return true;
}

ZebRate RateFromCounts(const uint16_t* counts, int frames) {
  ZebRate r;
  if (frames <= 0) return r;
  if (frames > kRateFrames) frames = kRateFrames;
  r.interleaved = IsInterleavedCount(counts[0]);
  // Sixteen counts of 525 sum to 8400, and 16 * 15750000 / 8400 gives 30000, or 30 frames per
  // second.
  int64_t sum = 0;
  for (int i = 0; i < frames; ++i) sum += counts[i];
  // Frames that all claim no sound give no rate to measure: it stays 0.
  if (sum > 0) r.rate = static_cast<int>(int64_t{frames} * 15750000 / sum);
  return r;
}

bool MeasureRate(zeb::File& file, ZebRate* result) {
  *result = ZebRate{};
  if (!file.Seek(0)) return false;
  uint8_t frame[kFrameBytes];
  uint16_t counts[kRateFrames];
  int frames = 0;
  for (; frames < kRateFrames; ++frames) {
    // A short file is measured on the whole frames it has; a partial last one is dropped.
    if (file.Read(frame, kFrameBytes) != kFrameBytes) break;
    counts[frames] = GetSampleCount(frame);
  }
  if (frames == 0) return false;
  *result = RateFromCounts(counts, frames);
  return true;
}
