// Opening a ZEB file the way the player does: its frame count, layout and
// rate come from the engine's own frame cores.
#pragma once

#include <memory>
#include <string>

#include "zebview/engine/file.h"

namespace zebtool {

// An open ZEB file: `length` whole frames, the layout and the rate
// (thousandths of frames per second) as the player measures them.
struct ZebInput {
  zeb::File file;
  int length = 0;
  bool interleaved = false;
  int rate = 0;
};

// Opens `path`: length = size / 15360, then the layout and rate measured.
// Null with `error` set when the file cannot be opened.
std::unique_ptr<ZebInput> OpenZeb(const std::string& path, std::string* error);

// Why `path` cannot be opened for reading, in a few words.
std::string OpenFailureReason(const std::string& path);

// True when both paths name one existing file (writing the second would
// destroy the first).
bool SameFile(const std::string& a, const std::string& b);

// Reads frame `n` (0 <= n < nLength) in its planar form; false on a failed
// read.
bool ReadFrameAt(ZebInput* zeb, int n, uint8_t* dest, int* count);

}  // namespace zebtool
