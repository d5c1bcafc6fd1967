// The chores around burning an image that are no wiring: padding a small
// image to the chip's size, mirroring it into the whole chip, swapping the
// bytes of 16-bit words, splitting a 16-bit image into its even and odd
// bytes (two 8-bit EPROMs) and merging them back, and a test image that
// tells every line apart. Pure functions over bytes; the fronts read and
// write the files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pinswap {

enum class ChoreResult {
  Ok,
  BadChipSize,     // not a whole number of kB from 1 kB to 16384 kB
  ImageTooLarge,   // the image does not fit in the chip
  NotDivisor,      // mirroring: the chip is no whole number of images
  EmptyImage,      // mirroring an empty image
  OddLength,       // byte swap or split of an odd number of bytes
  HalvesDiffer,    // merging even and odd images of different lengths
  TestSizeNotPower,  // test image: not a power of two from 1 kB to 16384 kB
};

// The message of a failed chore ("" for Ok), Portuguese, UTF-8.
const char* ChoreMessage(ChoreResult r);

// A chip size as given on the command line: bytes ("32768"), or kB with "k"
// or "kB" ("32k", "32kB"), or MB with "M" or "MB" ("2M"). False when the
// text is none of these; the size itself is checked by each chore.
bool ParseChipSize(std::string_view text, uint64_t& bytes);

// A fill byte as two hexadecimal digits ("FF", "00"); false otherwise.
bool ParseFillByte(std::string_view text, uint8_t& fill);

// The image at the start of a chip of `size` bytes (at its end with upper),
// the rest filled with `fill`.
ChoreResult PadImage(std::span<const uint8_t> image, uint64_t size, uint8_t fill, bool upper,
                     std::vector<uint8_t>& out);

// The image repeated until it fills a chip of `size` bytes.
ChoreResult MirrorImage(std::span<const uint8_t> image, uint64_t size, std::vector<uint8_t>& out);

// Bytes 2m and 2m + 1 exchanged, for every m.
ChoreResult SwapByteOrder(std::span<const uint8_t> image, std::vector<uint8_t>& out);

// even gets bytes 0, 2, 4 …, odd gets bytes 1, 3, 5 ….
ChoreResult SplitImage(std::span<const uint8_t> image, std::vector<uint8_t>& even,
                       std::vector<uint8_t>& odd);

// The inverse of SplitImage.
ChoreResult MergeImages(std::span<const uint8_t> even, std::span<const uint8_t> odd,
                        std::vector<uint8_t>& out);

// An image of `size` bytes (a power of two from 1 kB to 16384 kB) under
// which every data line, address line and block order can be told apart:
// its eight data bits are set in eight different numbers of bytes, the
// histograms of byte[i] xor byte[i xor 2^k] differ for every two address
// lines k, and byte 0 holds a value no other byte holds. So the only wiring
// that turns it into itself is the identity, and an image read back through
// a board gives one wiring only. The same size always gives the same bytes.
ChoreResult MakeTestImage(uint64_t size, std::vector<uint8_t>& out);

}  // namespace pinswap
