/*
 * Moves a frame between the planar and the interleaved layout with two functions that mirror each
 * other. Each first works through the 106 lines, taking 12 sound bytes and 128 picture bytes per
 * line, then copies the sound from sample 1272 on as one block.
 */
#include "zebformat/frame.h"

#include <algorithm>
#include <cstring>

namespace zebformat {

namespace {

// One line of the interleaved layout: 11 runs of (1 sample, 11 picture
// bytes), then (1 sample, 7 picture bytes).
constexpr size_t kRunPicture = 11;
constexpr size_t kRuns = 11;
// 11 runs of 11 leave 128 - 121 = 7 picture bytes, so a line takes 11 * 12 + 8 = 140 bytes.
constexpr size_t kTailPicture = 7;

}  // namespace

void InterleavedToPlanar(uint8_t* dst, const uint8_t* src, unsigned count) {
  uint8_t* picture = dst;
  uint8_t* sound = dst + kSoundOffset;
  for (int line = 0; line < kPictureHeight; ++line) {
    for (size_t k = 0; k < kRuns; ++k) {
      *sound++ = *src++;
      std::memcpy(picture, src, kRunPicture);
      picture += kRunPicture;
      src += kRunPicture;
    }
    *sound++ = *src++;
    std::memcpy(picture, src, kTailPicture);
    picture += kTailPicture;
    src += kTailPicture;
  }
  // By now src has advanced 106 * 140 = 14840 bytes and stands at the rest. The test keeps the
  // unsigned subtraction from wrapping.
  if (count > kLineSamples) {
    size_t rest = std::min<size_t>(count - kLineSamples, kMaxRestBytes);
    std::memcpy(dst + kRestOffset, src, rest);
  }
}

void PlanarToInterleaved(uint8_t* dst, const uint8_t* src, unsigned count) {
  const uint8_t* picture = src;
  const uint8_t* sound = src + kSoundOffset;
  uint8_t* out = dst;
  for (int line = 0; line < kPictureHeight; ++line) {
    for (size_t k = 0; k < kRuns; ++k) {
      *out++ = *sound++;
      std::memcpy(out, picture, kRunPicture);
      out += kRunPicture;
      picture += kRunPicture;
    }
    *out++ = *sound++;
    std::memcpy(out, picture, kTailPicture);
    out += kTailPicture;
    picture += kTailPicture;
  }
  if (count > kLineSamples) {
    // The rest ends before the count field.
    size_t rest = std::min<size_t>(count - kLineSamples, kCountOffset - kRestOffset);
    std::memcpy(dst + kRestOffset, src + kSoundOffset + kLineSamples, rest);
  }
}

}  // namespace zebformat
