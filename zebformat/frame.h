// ZEB frame: the one definition of the file's frame layouts, shared by the
// player's reader and the converter's writer.
//
// A ZEB file is a headerless run of 15360-byte frames. Each frame holds a
// 128 x 106 YJK picture (13568 bytes) and up to 1790 8-bit unsigned mono
// samples at 15750 Hz, with the sample count as a little-endian 16-bit value
// at offset 15358. On disk a frame is planar (picture, then sound) or
// interleaved (106 lines of 12 samples woven into 128 picture bytes, then the
// rest of the sound). In memory it is always planar.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zebformat {

inline constexpr int kPictureWidth = 128;
inline constexpr int kPictureHeight = 106;
inline constexpr int kPixelCount = kPictureWidth * kPictureHeight;  // 13568
inline constexpr size_t kFrameBytes = 15360;
inline constexpr size_t kPictureBytes = 13568;      // 106 lines of 128 bytes
inline constexpr size_t kSoundOffset = kPictureBytes;
inline constexpr size_t kCountOffset = 15358;       // 16-bit little-endian
inline constexpr unsigned kMaxPlanarSamples = 1790;  // 15358 - 13568
inline constexpr int kSampleRate = 15750;
inline constexpr unsigned kSilence = 128;

// Interleaved layout: each picture line carries 12 samples.
inline constexpr size_t kLineBytes = 140;
inline constexpr unsigned kSamplesPerLine = 12;
inline constexpr unsigned kLineSamples = kSamplesPerLine * kPictureHeight;  // 1272
inline constexpr size_t kRestOffset = kLineBytes * kPictureHeight;          // 14840
// Room for the rest of the sound after the lines, up to the end of the buffer.
inline constexpr size_t kMaxRestBytes = kFrameBytes - kRestOffset;  // 520

// A file whose first frame has fewer samples than this is interleaved.
inline constexpr unsigned kPlanarMinSamples = 1440;

inline uint16_t GetSampleCount(const uint8_t* frame) {
  return static_cast<uint16_t>(frame[kCountOffset] | (frame[kCountOffset + 1] << 8));
}

inline void SetSampleCount(uint8_t* frame, uint16_t count) {
  frame[kCountOffset] = static_cast<uint8_t>(count & 0xff);
  frame[kCountOffset + 1] = static_cast<uint8_t>(count >> 8);
}

// The layout a reader assumes for a whole file from its first frame's count.
inline bool IsInterleavedCount(uint16_t firstCount) { return firstCount < kPlanarMinSamples; }

// Rebuilds the planar form of a whole interleaved frame `src` into `dst`
// (both kFrameBytes long, distinct). All 1272 line samples are placed at
// dst[13568..14839]; samples from 1272 on, min(count - 1272, 520) of them,
// are copied from src[14840] to dst[14840]. dst's count bytes are untouched
// unless the rest reaches them.
void InterleavedToPlanar(uint8_t* dst, const uint8_t* src, unsigned count);

// Weaves the planar frame `src` (picture at 0, samples from 13568 on) into
// the interleaved layout in `dst`: the 106 lines, then samples 1272 and on
// (count - 1272 of them, at most 518) at 14840. Bytes of dst that the layout
// does not fill are left as they are; the count field is not written.
void PlanarToInterleaved(uint8_t* dst, const uint8_t* src, unsigned count);

}  // namespace zebformat
