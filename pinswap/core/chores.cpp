/*
 * Works on images in memory: parses sizes and fill bytes, pads, repeats, swaps, splits and merges,
 * and builds a test image. The image functions check their input before they touch the output
 * buffers, so a refusal leaves those as they were. They are independent of each other, and callers
 * turn the results into text with ChoreMessage.
 */
#include "pinswap/core/chores.h"

#include <algorithm>
#include <bit>
#include <charconv>

#include "pinswap/core/image_file.h"
#include "pinswap/core/learn_stats.h"
#include "pinswap/core/messages.h"

namespace pinswap {

namespace {

// Whole kB only: 1536 is refused because 512 bytes remain.
bool ChipSizeFits(uint64_t size) {
  return size >= 1024 && size <= kMaxImageBytes && size % 1024 == 0;
}

// Pseudo-random bytes, the same for the same seed.
void FillPattern(std::vector<uint8_t>& out, uint32_t seed) {
  // The + 1 keeps seed 0 from giving a state of zero, which the shifts and xors below would never
  // leave.
  uint64_t x = 0x9E3779B97F4A7C15ull * (seed + 1);
  for (uint8_t& b : out) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    b = static_cast<uint8_t>(x >> 24);
  }
}

// The three properties MakeTestImage promises (see its comment).
bool TellsLinesApart(std::span<const uint8_t> image) {
  // The size must be a power of two, which MakeTestImage has checked; its trailing zero bits are
  // then the number of address lines, 10 for 1024 bytes.
  const int lines = std::countr_zero(image.size());
  const ImageStats s = ComputeStats(image, lines, nullptr);
  for (int d = 0; d < 8; ++d)
    for (int e = d + 1; e < 8; ++e)
      if (s.both[d][d] == s.both[e][e]) return false;
  for (int k = 0; k < lines; ++k)
    for (int l = k + 1; l < lines; ++l)
      if (s.line_xor[k] == s.line_xor[l]) return false;
  // The value of byte 0 must occur nowhere else in the image.
  return s.bytes[image[0]] == 1;
}

}  // namespace

const char* ChoreMessage(ChoreResult r) {
  switch (r) {
    case ChoreResult::Ok: return "";
    case ChoreResult::BadChipSize: return kMsgChipSize;
    case ChoreResult::ImageTooLarge: return kMsgImageLargerThanChip;
    case ChoreResult::NotDivisor: return kMsgChipNotMultiple;
    case ChoreResult::EmptyImage: return kMsgImageEmpty;
    case ChoreResult::OddLength: return kMsgOddLength;
    case ChoreResult::HalvesDiffer: return kMsgHalvesDiffer;
    case ChoreResult::TestSizeNotPower: return kMsgTestSizeNotPower;
  }
  return "";
}

bool ParseChipSize(std::string_view text, uint64_t& bytes) {
  uint64_t number = 0;
  const char* end = text.data() + text.size();
  const auto [rest, ec] = std::from_chars(text.data(), end, number);
  // Fails when the text does not start with a digit or the number overflows.
  if (ec != std::errc() || rest == text.data()) return false;
  const std::string_view unit(rest, static_cast<size_t>(end - rest));
  uint64_t scale = 0;
  if (unit.empty()) scale = 1;
  else if (unit == "k" || unit == "K" || unit == "kB" || unit == "KB") scale = 1024;
  else if (unit == "M" || unit == "MB") scale = 1024 * 1024;
  // A scale still at 0 marks an unknown unit. The cap of 2^40 times the largest scale, 2^20, is
  // 2^60, so the product below cannot overflow. "32k" gives 32 * 1024 = 32768. Whether a chip can
  // have that size is left to the image functions.
  if (scale == 0 || number > (uint64_t{1} << 40)) return false;
  bytes = number * scale;
  return true;
}

bool ParseFillByte(std::string_view text, uint8_t& fill) {
  if (text.size() != 2) return false;
  unsigned value = 0;
  const auto [rest, ec] = std::from_chars(text.data(), text.data() + 2, value, 16);
  // Both characters must be hexadecimal digits: "0x" stops at the x and is refused.
  if (ec != std::errc() || rest != text.data() + 2) return false;
  fill = static_cast<uint8_t>(value);
  return true;
}

ChoreResult PadImage(std::span<const uint8_t> image, uint64_t size, uint8_t fill, bool upper,
                     std::vector<uint8_t>& out) {
  if (!ChipSizeFits(size)) return ChoreResult::BadChipSize;
  if (image.size() > size) return ChoreResult::ImageTooLarge;
  out.assign(static_cast<size_t>(size), fill);
  // With upper, an image of 8192 bytes in a chip of 32768 starts at 24576; the rest keeps the fill
  // byte. An empty image leaves only fill.
  std::copy(image.begin(), image.end(), out.begin() + (upper ? out.size() - image.size() : 0));
  return ChoreResult::Ok;
}

ChoreResult MirrorImage(std::span<const uint8_t> image, uint64_t size, std::vector<uint8_t>& out) {
  if (!ChipSizeFits(size)) return ChoreResult::BadChipSize;
  if (image.empty()) return ChoreResult::EmptyImage;
  if (image.size() > size) return ChoreResult::ImageTooLarge;
  // The empty image must be refused before this division. 8192 goes into 32768 four times, while
  // 12288 leaves a remainder; an exact divisor makes the loop below stop right at size.
  if (size % image.size() != 0) return ChoreResult::NotDivisor;
  out.clear();
  out.reserve(static_cast<size_t>(size));
  while (out.size() < size) out.insert(out.end(), image.begin(), image.end());
  return ChoreResult::Ok;
}

ChoreResult SwapByteOrder(std::span<const uint8_t> image, std::vector<uint8_t>& out) {
  if (image.size() % 2 != 0) return ChoreResult::OddLength;
  // image must not be a view of out, since resizing could move the bytes and each pair is read
  // after writing began. 11 22 33 44 becomes 22 11 44 33.
  out.resize(image.size());
  for (size_t i = 0; i < image.size(); i += 2) {
    out[i] = image[i + 1];
    out[i + 1] = image[i];
  }
  return ChoreResult::Ok;
}

ChoreResult SplitImage(std::span<const uint8_t> image, std::vector<uint8_t>& even,
                       std::vector<uint8_t>& odd) {
  if (image.size() % 2 != 0) return ChoreResult::OddLength;
  even.resize(image.size() / 2);
  odd.resize(image.size() / 2);
  for (size_t i = 0; i < even.size(); ++i) {
    even[i] = image[2 * i];
    odd[i] = image[2 * i + 1];
  }
  return ChoreResult::Ok;
}

ChoreResult MergeImages(std::span<const uint8_t> even, std::span<const uint8_t> odd,
                        std::vector<uint8_t>& out) {
  // Equal lengths let one index serve both halves. The result undoes SplitImage: even 11 33 and
  // odd 22 44 give 11 22 33 44.
  if (even.size() != odd.size()) return ChoreResult::HalvesDiffer;
  out.resize(2 * even.size());
  for (size_t i = 0; i < even.size(); ++i) {
    out[2 * i] = even[i];
    out[2 * i + 1] = odd[i];
  }
  return ChoreResult::Ok;
}

ChoreResult MakeTestImage(uint64_t size, std::vector<uint8_t>& out) {
  if (size < 1024 || size > kMaxImageBytes || !std::has_single_bit(size))
    return ChoreResult::TestSizeNotPower;
  out.resize(static_cast<size_t>(size));
  // Pseudo-random bytes have all three properties almost always; the seeds
  // are tried in turn until they hold, so they always do.
  for (uint32_t seed = 0;; ++seed) {
    FillPattern(out, seed);
    // Byte 0 gets a value of its own ("A" never, so that the image does not
    // look like a cartridge with its "AB" header).
    out[0] = 0xE5;
    // Replacing the other occurrences makes byte 0 unique by construction, so only the comparisons
    // of data and address lines can send the loop to the next seed.
    for (size_t i = 1; i < out.size(); ++i)
      if (out[i] == 0xE5) out[i] = 0x5E;
    if (TellsLinesApart(out)) return ChoreResult::Ok;
  }
}

}  // namespace pinswap
