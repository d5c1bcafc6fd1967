// Opening a ZEB file the way the player does: a work record whose file,
// frame count, layout and rate come from the engine's own routines.
#pragma once

#include <memory>
#include <string>

#include "zebview/engine/control_work.h"

namespace zebtool {

// Opens `path` into a fresh work record: hFile open, nLength = size / 15360,
// then CheckRate. Null with `error` set when the file cannot be opened.
std::unique_ptr<ZEBCTRLWORK> OpenZeb(const std::string& path, std::string* error);

// Why `path` cannot be opened for reading, in a few words.
std::string OpenFailureReason(const std::string& path);

// True when both paths name one existing file (writing the second would
// destroy the first).
bool SameFile(const std::string& a, const std::string& b);

// Reads frame `n` (0 <= n < nLength) in its planar form; false on a failed
// read.
bool ReadFrameAt(ZEBCTRLWORK* work, int n, uint8_t* dest, int* count);

}  // namespace zebtool
