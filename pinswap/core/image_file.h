// Reading image files and writing result files safely.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pinswap {

// Length of a regular file; false when it cannot be examined (missing, no
// access, not a regular file).
bool ExamineFile(const std::string& path, uint64_t& length);

enum class ImageReadResult { Ok, CannotExamine, NotWholeKb, ReadError };

// The whole file into out, which must be a whole number of kB long (the
// transforms rely on it; a file may change between being accepted and being
// read). An empty path gives an empty image. On failure out is empty.
ImageReadResult ReadImageFile(const std::string& path, std::vector<uint8_t>& out);
// The message that goes with a failed read ("Erro de leitura." also for a
// file whose length stopped being whole kB after it was accepted).
const char* ImageReadMessage(ImageReadResult r);

// Reads a file, or its first max_bytes when it is longer; false on failure.
bool ReadWholeFile(const std::string& path, std::string& out, size_t max_bytes);

// Creates or replaces path with exactly bytes, the safe way (safewrite): a
// new file in the same folder, flushed and renamed over path, keeping the
// old file's mode and any link to it; an existing file that may not be
// written, a folder, a device or a pipe is not replaced. False on any
// failure (and then path is as it was).
bool WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes);
bool WriteFileReplacing(const std::string& path, std::string_view bytes);

}  // namespace pinswap
