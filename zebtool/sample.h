// A short synthetic ZEB file for trying the tools out: colour bars, a
// moving pattern and a steady tone, with pictures encoded by a small YJK
// encoder of zebtool's own.
#pragma once

#include <cstdint>
#include <string>

namespace zebtool {

// Encodes four 0x00RRGGBB pixels into one YJK group (b0..b3), choosing the
// shared J, K and each pixel's Y so that the decoded colours lie close.
void EncodeYJKGroup(const uint32_t* rgb, uint8_t* group);

// Encodes a 128 x 106 picture given top line first into 13568 YJK bytes.
void EncodeYJKPicture(const uint32_t* rgbTopFirst, uint8_t* yjk);

// The sample's picture for frame `n`, 128 x 106 pixels, top line first:
// eight colour bars, a chequered square moving across them, and a grey ramp
// scrolling below.
void MakeSamplePicture(int n, uint32_t* rgbTopFirst);

// Sample count of frame `n`: 1575 (10 fps) planar; 1312 and 1313 in turn
// (12 fps) interleaved.
unsigned SampleCountOf(int n, bool interleaved);

inline constexpr int kDefaultSampleFrames = 30;
inline constexpr int kMaxSampleFrames = 10000;

// Writes `frames` frames to `path` (replacing it) in the planar or the
// interleaved layout. False with `error` set on failure.
bool WriteSample(const std::string& path, bool interleaved, int frames, std::string* error);

}  // namespace zebtool
