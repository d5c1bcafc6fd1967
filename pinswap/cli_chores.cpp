#include "pinswap/cli_chores.h"

#include <filesystem>

#include "pinswap/core/chores.h"
#include "pinswap/core/image_file.h"
#include "pinswap/core/messages.h"

namespace pinswap {

namespace {

struct ChoreInfo {
  Chore chore;
  const char* option;
  size_t arguments;
  const char* names;
};

constexpr ChoreInfo kChores[] = {
    {Chore::Pad, "--pad", 3, "TAMANHO ENTRADA SAIDA"},
    {Chore::Mirror, "--mirror", 3, "TAMANHO ENTRADA SAIDA"},
    {Chore::SwapBytes, "--swap-bytes", 2, "ENTRADA SAIDA"},
    {Chore::Split, "--split", 3, "ENTRADA PAR IMPAR"},
    {Chore::Merge, "--merge", 3, "PAR IMPAR SAIDA"},
    {Chore::TestImage, "--test-image", 2, "TAMANHO SAIDA"},
};

const ChoreInfo& InfoOf(Chore c) {
  for (const ChoreInfo& i : kChores)
    if (i.chore == c) return i;
  return kChores[0];
}

// A 16-bit image split in two may be twice the largest chip.
constexpr uint64_t kLargestInput = 2 * kMaxImageBytes;

// Reads an input of any length up to `largest` bytes; false (after its
// message) when it cannot be read.
bool ReadInput(const std::string& path, uint64_t largest, std::vector<uint8_t>& image,
               std::ostream& err) {
  uint64_t length = 0;
  if (!ExamineFile(path, length)) {
    err << kMsgInvalidFile << '\n';
    return false;
  }
  if (length > largest) {
    err << (largest == kLargestInput ? kMsgChoreInputTooLarge : kMsgImageLargerThanChip) << '\n';
    return false;
  }
  std::string bytes;
  if (!ReadWholeFile(path, bytes, static_cast<size_t>(largest) + 1) || bytes.size() > largest) {
    err << kMsgReadError << '\n';
    return false;
  }
  image.assign(bytes.begin(), bytes.end());
  return true;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes, std::ostream& err) {
  if (WriteFileReplacing(path, bytes)) return true;
  err << kMsgWriteError << '\n';
  return false;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return a == b || std::filesystem::equivalent(a, b, ec);
}

// The chip size of the first argument, checked as every chore checks it.
bool ChipSize(const std::string& text, uint64_t& size, std::ostream& err) {
  if (!ParseChipSize(text, size)) {
    err << "pinswap: tamanho inválido: " << text << '\n';
    return false;
  }
  return true;
}

bool Done(ChoreResult r, std::ostream& err) {
  if (r == ChoreResult::Ok) return true;
  err << ChoreMessage(r) << '\n';
  return false;
}

}  // namespace

const char* ChoreOption(Chore c) { return InfoOf(c).option; }

bool ChoreOfOption(const std::string& option, Chore& c) {
  for (const ChoreInfo& i : kChores) {
    if (option == i.option) {
      c = i.chore;
      return true;
    }
  }
  return false;
}

size_t ChoreArgumentCount(Chore c) { return InfoOf(c).arguments; }
const char* ChoreArgumentNames(Chore c) { return InfoOf(c).names; }

int RunChore(Chore c, const std::vector<std::string>& args, const ChoreOptions& options,
             std::ostream&, std::ostream& err) {
  std::vector<uint8_t> in, other, out, second;
  uint64_t size = 0;
  switch (c) {
    case Chore::Pad:
    case Chore::Mirror: {
      if (!ChipSize(args[0], size, err)) return 1;
      // The size is checked before the image is read.
      if (!Done(c == Chore::Pad ? PadImage({}, size, options.fill, false, out)
                                : MirrorImage(std::vector<uint8_t>(1), size, out),
                err))
        return 1;
      if (!ReadInput(args[1], size, in, err)) return 1;
      if (!Done(c == Chore::Pad ? PadImage(in, size, options.fill, options.upper, out)
                                : MirrorImage(in, size, out),
                err))
        return 1;
      return Write(args[2], out, err) ? 0 : 1;
    }
    case Chore::SwapBytes:
      if (!ReadInput(args[0], kLargestInput, in, err)) return 1;
      if (!Done(SwapByteOrder(in, out), err)) return 1;
      return Write(args[1], out, err) ? 0 : 1;
    case Chore::Split:
      if (SameFile(args[1], args[2])) {
        err << kMsgSplitSameFile << '\n';
        return 1;
      }
      if (!ReadInput(args[0], kLargestInput, in, err)) return 1;
      if (!Done(SplitImage(in, out, second), err)) return 1;
      if (!WriteTwoFilesReplacing(args[1], out, args[2], second)) {
        err << kMsgWriteError << '\n';
        return 1;
      }
      return 0;
    case Chore::Merge:
      if (!ReadInput(args[0], kLargestInput / 2, in, err) ||
          !ReadInput(args[1], kLargestInput / 2, other, err))
        return 1;
      if (!Done(MergeImages(in, other, out), err)) return 1;
      return Write(args[2], out, err) ? 0 : 1;
    case Chore::TestImage:
      if (!ChipSize(args[0], size, err)) return 1;
      if (!Done(MakeTestImage(size, out), err)) return 1;
      return Write(args[1], out, err) ? 0 : 1;
  }
  return 1;
}

}  // namespace pinswap
