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

// The largest image: what 24 address lines reach (16384 kB). Larger files
// are refused before anything is read, so a huge (or sparse) file costs
// neither the time to read it nor the memory to hold it.
inline constexpr uint64_t kMaxImageBytes = uint64_t{1} << 24;

// Why a file of this length cannot be an image: "" when it can, else the
// message ("Tamanho do arquivo não é múltiplo de 1 kB.", or for a file
// larger than kMaxImageBytes "A imagem tem 2097152 kB, mas as 24 vias de
// endereço alcançam no máximo 16384 kB.").
std::string ImageLengthMessage(uint64_t length);

enum class ImageReadResult { Ok, CannotExamine, NotWholeKb, TooLarge, ReadError };

// The whole file into out, which must be a whole number of kB long (the
// transforms rely on it; a file may change between being accepted and being
// read) and at most kMaxImageBytes (checked before reading). An empty path gives an empty image. On failure out is empty.
ImageReadResult ReadImageFile(const std::string& path, std::vector<uint8_t>& out);
// The message that goes with a failed read ("Erro de leitura." also for a
// file whose length stopped being whole kB, or grew too large, after it was
// accepted).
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

// Two files written the same way, as one result: both are written and
// flushed before either is renamed into place, so a failure while writing
// leaves both as they were (only a failing rename of the second, after the
// first was renamed, leaves the first new). False on any failure.
bool WriteTwoFilesReplacing(const std::string& first, std::span<const uint8_t> first_bytes,
                            const std::string& second, std::span<const uint8_t> second_bytes);

}  // namespace pinswap
