// Reading frames of a ZEB file and measuring its frame rate.
//
// The cores work on plain buffers and a file, so a tool, a benchmark or a
// test reads frames without a control's work record; ReadFrame and
// CheckRate (control_work.h) are the control's thin wrappers over them.
#pragma once

#include <cstdint>

namespace zeb {
class File;
}

// Turns one frame as stored on disk (`raw`, 15360 bytes, planar or
// interleaved) into its planar in-memory form in `dest` (15360 bytes, may
// not overlap `raw` unless both are the same planar buffer). A count of 0
// becomes one sample of silence. Returns the sample count the frame plays.
int UnpackFrame(uint8_t* dest, const uint8_t* raw, bool interleaved);

// Reads the frame at `file`'s position into `dest` (15360 bytes, planar)
// and advances the position by one frame. `count` (optional) receives the
// sample count. True when a whole frame was read.
bool ReadFrameFrom(zeb::File& file, bool interleaved, uint8_t* dest, int* count);

// The layout and rate of a file from the sample counts of its first frames
// (up to 16 used): interleaved when the first count is below 1440; the rate
// in thousandths of frames per second, 0 when no frame or all counts are 0.
struct ZebRate {
  bool interleaved = false;
  int rate = 0;
};
ZebRate RateFromCounts(const uint16_t* counts, int frames);

// Rewinds `file` and measures its layout and rate over up to 16 frames.
// False when no whole frame could be read (then rate 0, planar).
bool MeasureRate(zeb::File& file, ZebRate* result);
