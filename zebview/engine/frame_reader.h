// Reading frames of the open ZEB file and measuring its frame rate.
#pragma once

#include <cstdint>

struct ZEBCTRLWORK;

// Reads the frame at the file's position into `dest` (15360 bytes) in the
// planar in-memory form and advances the position by one frame. A count of 0
// becomes one sample of silence. `count` (optional) receives the sample
// count. True when a whole frame was read.
bool ReadFrame(ZEBCTRLWORK* work, uint8_t* dest, int* count);

// Rewinds the file, decides the layout from the first frame's count
// (bInterleaved) and measures nRate (thousandths of frames per second) over
// up to 16 frames. False when no whole frame could be read (nRate 0).
bool CheckRate(ZEBCTRLWORK* work);
