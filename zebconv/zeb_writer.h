// The output ZEB file: assembling each 15360-byte frame in the file's layout
// and appending it. One output file per run.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "zebconv/quality.h"

namespace zebconv {

// The largest sample count a frame can hold is one less than this.
inline constexpr int kMaxFrameSamples = 1790;

// Closes any open output, then creates (or replaces) `path` for writing and
// records the layout. True when the file was created. A regular file is
// held with an exclusive lock until it is closed: while one run writes it,
// another one's open fails and leaves the file as it is.
//
// `isInput` (may be null) names files that must not be written (the movie
// being read): such a file is refused once opened, by its device and inode,
// before anything in it changes.
bool OpenZebFile(const char* path, bool interleaved, bool (*isInput)(dev_t, ino_t) = nullptr);
// Closes the output file if one is open. Frames written so far stay.
void CloseZebFile();

// Assembles the output frame: the picture encoded by the encoder the flags
// select (`encoding` chooses between the plain encoders and the least-error
// ones), `count` samples of `sound` and the count, in the recorded layout.
// False when count is kMaxFrameSamples or more.
bool MakeZebFrame(const uint8_t* picture, int w, int h, const uint8_t* sound, int count,
                  bool dither, bool mono, Encoding encoding = Encoding::kDefault);
// Appends the output frame. False when no file is open or fewer than 15360
// bytes were written; a frame written in part is then cut off again, so the
// file holds whole frames only.
bool WriteZebFrame();

// Cuts the output file back to the whole frames written (a frame being
// written is dropped). Only system calls: safe in a signal handler.
void CutToWholeFrames();

// The frame MakeZebFrame assembled last (15360 bytes).
const uint8_t* ZebOutputFrame();

}  // namespace zebconv
