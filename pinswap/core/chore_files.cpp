/*
 * Runs one chore from input files to output files and reports failure as a message, with an empty
 * string for success. RunChoreJob reads what the chore needs into memory, calls the matching
 * function of chores.h on the buffers, and writes only when that returns Ok. Limits on the inputs
 * are applied to the file's length before its contents are loaded.
 */
#include "pinswap/core/chore_files.h"

#include <filesystem>
#include <span>

#include "pinswap/core/chores.h"
#include "pinswap/core/image_file.h"
#include "pinswap/core/messages.h"

namespace pinswap {

namespace {

// A 16-bit image split in two may be twice the largest chip.
constexpr uint64_t kLargestInput = 2 * kMaxImageBytes;

// Reads an input of any length up to `largest` bytes; "" or the message.
std::string ReadInput(const std::string& path, uint64_t largest, std::vector<uint8_t>& image) {
  uint64_t length = 0;
  if (!ExamineFile(path, length)) return kMsgInvalidFile;
  // The limit tells which message fits: kLargestInput is the general one, any smaller limit is
  // that of a chip.
  if (length > largest)
    return largest == kLargestInput ? kMsgChoreInputTooLarge : kMsgImageLargerThanChip;
  std::string bytes;
  // The size is tested again because the file may have grown since ExamineFile; it is then refused
  // instead of passing the limit.
  if (!ReadWholeFile(path, bytes, static_cast<size_t>(largest) + 1) || bytes.size() > largest)
    return kMsgReadError;
  image.assign(bytes.begin(), bytes.end());
  return "";
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  // Equal text covers outputs that do not exist yet, for which equivalent gives false.
  return a == b || std::filesystem::equivalent(a, b, ec);
}

std::string Write(const std::string& path, std::span<const uint8_t> bytes) {
  return WriteFileReplacing(path, bytes) ? "" : kMsgWriteError;
}

}  // namespace

std::string RunChoreJob(const ChoreJob& job) {
  std::vector<uint8_t> in, other, out, second;
  std::string failed;
  // All reads share failed: once it is set, a later call reads nothing and returns false.
  const auto read = [&](size_t index, uint64_t largest, std::vector<uint8_t>& into) {
    if (index >= job.inputs.size()) failed = kMsgInvalidFile;
    if (failed.empty()) failed = ReadInput(job.inputs[index], largest, into);
    return failed.empty();
  };
  if (job.outputs.empty()) return kMsgWriteError;
  switch (job.chore) {
    case Chore::Pad:
    case Chore::Mirror: {
      // The size is checked before the image is read.
      const ChoreResult size = job.chore == Chore::Pad
                                   ? PadImage({}, job.size, job.fill, false, out)
                                   : MirrorImage(std::vector<uint8_t>(1), job.size, out);
      // The trial inputs can fail only on the size: an empty image fits any chip, and a length of
      // 1 divides every size.
      if (size != ChoreResult::Ok) return ChoreMessage(size);
      if (!read(0, job.size, in)) return failed;
      const ChoreResult r = job.chore == Chore::Pad
                                ? PadImage(in, job.size, job.fill, job.upper, out)
                                : MirrorImage(in, job.size, out);
      if (r != ChoreResult::Ok) return ChoreMessage(r);
      return Write(job.outputs[0], out);
    }
    case Chore::SwapBytes: {
      if (!read(0, kLargestInput, in)) return failed;
      const ChoreResult r = SwapByteOrder(in, out);
      if (r != ChoreResult::Ok) return ChoreMessage(r);
      return Write(job.outputs[0], out);
    }
    case Chore::Split: {
      if (job.outputs.size() < 2) return kMsgWriteError;
      // With one file for both, the second half would replace the first.
      if (SameFile(job.outputs[0], job.outputs[1])) return kMsgSplitSameFile;
      if (!read(0, kLargestInput, in)) return failed;
      const ChoreResult r = SplitImage(in, out, second);
      if (r != ChoreResult::Ok) return ChoreMessage(r);
      return WriteTwoFilesReplacing(job.outputs[0], out, job.outputs[1], second) ? ""
                                                                                 : kMsgWriteError;
    }
    case Chore::Merge: {
      // Each half may fill a whole chip, so the merged image can reach the length that a split
      // accepts.
      if (!read(0, kMaxImageBytes, in) || !read(1, kMaxImageBytes, other)) return failed;
      const ChoreResult r = MergeImages(in, other, out);
      if (r != ChoreResult::Ok) return ChoreMessage(r);
      return Write(job.outputs[0], out);
    }
    case Chore::TestImage: {
      const ChoreResult r = MakeTestImage(job.size, out);
      if (r != ChoreResult::Ok) return ChoreMessage(r);
      return Write(job.outputs[0], out);
    }
  }
  // Reached only by a value outside the enumeration; nothing has been written.
  return kMsgWriteError;
}

}  // namespace pinswap
