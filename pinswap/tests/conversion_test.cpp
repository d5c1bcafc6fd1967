/*
 * Runs whole conversions with a fake host in place of the user interface, and checks the images,
 * the output file, the messages and the order of host calls. Encoding settles the block order
 * first, then captures the wiring, checks it and maps the bytes; decoding captures, checks and
 * maps first, and orders the blocks last. Both then ask for a name, write the result and redraw
 * the views. A refusal ends the run with one message before a name is asked for, so the recorded
 * calls show how far it got.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pinswap/core/blocks.h"
#include "pinswap/core/conversion.h"
#include "pinswap/core/messages.h"
#include "pinswap/core/wiring_check.h"
#include "test_util.h"

namespace pinswap {
namespace {

using test::PatternImage;
using test::ReadBytes;
using test::TempDir;

// Records every call a run makes, and answers the save dialog with `output`.
class FakeHost : public ConversionHost {
 public:
  explicit FakeHost(std::string output) : output(std::move(output)) {}
  // Overwrites both maps in the settings, so a test must put its wiring into the host; maps set in
  // the settings beforehand would be lost. After a run the settings hold the wiring that was used,
  // and some tests map their expected bytes with it.
  void CaptureLineMaps(MappingSettings& s) override {
    calls.push_back("capture");
    s.DataLineMap = data_map;
    s.AddressLineMap = address_map;
  }
  void ShowError(std::string_view message) override { errors.emplace_back(message); }
  void BeginPass() override { calls.push_back("begin"); }
  // Counted apart from the calls, so that the expected call lists do not depend on the image size.
  void ReportProgress(uint64_t, uint64_t) override { ++reports; }
  void ProcessEvents() override {}
  void EndPass() override { calls.push_back("end"); }
  // An empty name stands for a cancelled dialog.
  std::string AskOutputName(bool encode) override {
    calls.push_back(encode ? "ask EPROM" : "ask ROM");
    return output;
  }
  void RedrawViews() override { calls.push_back("redraw"); }

  std::string output;
  // Identity by default, so a test changes just the lines it is about.
  std::array<int, kDataLines> data_map{0, 1, 2, 3, 4, 5, 6, 7};
  std::array<int, kMaxAddressLines> address_map{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                                12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
  std::vector<std::string> calls, errors;
  int reports = 0;
};

// Leaves the line maps alone, since the capture step fills them from the host.
MappingSettings Settings(int lines, int block_kb, int order) {
  MappingSettings s;
  s.AddressLines = lines;
  s.BlockSizeKB = block_kb;
  s.BlockOrderIndex = order;
  return s;
}

// ReadBytes results are compared with strings. The comparisons of whole images use EXPECT_TRUE
// with ==, which keeps a mismatch from printing thousands of bytes.
std::string Str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

using Calls = std::vector<std::string>;

TEST(RunConversion, EncodeWritesTheMappedImage) {
  TempDir dir;
  FakeHost host(dir.File("out.rom"));
  std::swap(host.address_map[0], host.address_map[1]);
  auto rom = PatternImage(2048);
  const auto original = rom;
  // Old content of another size, which the result must replace and not extend.
  std::vector<uint8_t> eprom = {9, 9};
  MappingSettings s = Settings(11, 1, 1);  // two 1 kB blocks, reversed, then A0/A1 crossed

  EXPECT_EQ(RunConversion(true, s, rom, eprom, host), ConversionOutcome::Saved);
  EXPECT_EQ(host.calls, (Calls{"capture", "begin", "end", "ask EPROM", "redraw"}));
  EXPECT_TRUE(host.errors.empty());
  EXPECT_EQ(rom, original) << "encoding leaves the ROM image as loaded";
  ASSERT_EQ(eprom.size(), 2048u);
  // Here i is an offset in the reordered image. With two blocks, reversing equals a shift by 1024,
  // and crossing A0 and A1 swaps the two lowest bits of the offset. For i = 1 the byte comes from
  // original[1025] and lands at eprom[2].
  for (size_t i = 0; i < 2048; ++i) {
    const size_t reordered = (i + 1024) % 2048;
    const size_t j = (i & ~size_t{3}) | ((i & 1) << 1) | ((i >> 1) & 1);
    ASSERT_EQ(eprom[j], original[reordered]) << i;
  }
  EXPECT_TRUE(ReadBytes(dir.File("out.rom")) == Str(eprom));
  EXPECT_EQ(host.reports, 10);
}

TEST(RunConversion, DecodeUndoesEncode) {
  TempDir dir;
  FakeHost host(dir.File("eprom.rom"));
  // This permutation is one cycle through all eight lines, so applying it twice does not restore a
  // byte. Decoding has to use the inverse, and a mix-up of directions shows. The reversed address
  // map is its own inverse and could not reveal that.
  host.data_map = {3, 5, 0, 7, 1, 6, 2, 4};
  std::reverse(host.address_map.begin(), host.address_map.begin() + 13);
  auto rom = PatternImage(8192);
  const auto original = rom;
  std::vector<uint8_t> eprom;
  // 8192 bytes are four 2 kB blocks and exactly fill 13 address lines. Order 2 swaps neighbouring
  // blocks, giving 1, 0, 3, 2.
  MappingSettings s = Settings(13, 2, 2);
  ASSERT_EQ(RunConversion(true, s, rom, eprom, host), ConversionOutcome::Saved);

  host.output = dir.File("rom.rom");
  host.calls.clear();
  // Emptied so that the comparison below cannot pass on the bytes left from the start.
  rom.clear();
  const auto burned = eprom;
  EXPECT_EQ(RunConversion(false, s, rom, eprom, host), ConversionOutcome::Saved);
  EXPECT_EQ(host.calls, (Calls{"capture", "begin", "end", "ask ROM", "redraw"}));
  EXPECT_EQ(rom, original);
  EXPECT_EQ(eprom, burned) << "decoding leaves the EPROM image as loaded";
  EXPECT_TRUE(ReadBytes(dir.File("rom.rom")) == Str(original));
}

TEST(RunConversion, CancelledSaveDiscardsTheResult) {
  for (bool encode : {true, false}) {
    FakeHost host("");
    std::vector<uint8_t> rom = PatternImage(1024), eprom = PatternImage(1024, 2);
    MappingSettings s = Settings(10, 1, 0);
    EXPECT_EQ(RunConversion(encode, s, rom, eprom, host), ConversionOutcome::Cancelled);
    EXPECT_TRUE(host.errors.empty()) << "a cancelled dialog shows no message";
    // The converted image is dropped and the loaded one stays, so the redraw shows an empty
    // result.
    EXPECT_TRUE((encode ? eprom : rom).empty());
    EXPECT_FALSE((encode ? rom : eprom).empty());
    EXPECT_EQ(host.calls.back(), "redraw");
  }
}

TEST(RunConversion, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  const std::string out = dir.File("old.rom");
  test::WriteBytes(out, std::string("precious"));
  // Writes beyond 4 kB fail (as on a full disk), for root too.
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit limit = old_limit;
  // Lowers the soft limit alone; the hard limit stays, so an ordinary user can raise the soft one
  // again.
  limit.rlim_cur = 4096;
  // Going over the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
  // the write returns an error instead, and that is the path under test.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);

  FakeHost host(out);
  // 8192 bytes is twice the limit, so the write fails partway and not at its start.
  std::vector<uint8_t> rom = PatternImage(8192), eprom;
  MappingSettings s = Settings(13, 1, 0);
  const ConversionOutcome outcome = RunConversion(true, s, rom, eprom, host);
  // Limit and handler belong to the whole process, so they are restored before the checks and
  // before later tests write files.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(outcome, ConversionOutcome::WriteFailed);
  EXPECT_EQ(host.errors, (Calls{kMsgWriteError}));
  EXPECT_TRUE(eprom.empty()) << "the result is discarded";
  EXPECT_EQ(host.calls.back(), "redraw") << "the views are redrawn after the message";
  // The old bytes survive a write that broke off partway, so the output must not be written
  // directly over the existing file.
  EXPECT_EQ(ReadBytes(out), "precious");
  EXPECT_EQ(dir.Entries(), (Calls{"old.rom"})) << "no temporary file is left behind";
}

TEST(RunConversion, WriteIntoAMissingFolderFails) {
  TempDir dir;
  FakeHost host(dir.File("missing/out.rom"));
  std::vector<uint8_t> rom, eprom = PatternImage(1024);
  MappingSettings s = Settings(10, 1, 0);
  EXPECT_EQ(RunConversion(false, s, rom, eprom, host), ConversionOutcome::WriteFailed);
  EXPECT_EQ(host.errors, (Calls{kMsgWriteError}));
  EXPECT_TRUE(rom.empty());
}

// Encoding orders the blocks before it touches the wiring, so a refusal leaves the call list
// empty. Decoding orders them after the pass, so capture, begin and end have already happened. 48
// kB is one and a half 32 kB blocks, and 3 kB gives three 1 kB blocks, which cannot be swapped in
// pairs. An empty image is smaller than one block and counts as block too large.
TEST(RunConversion, BlockRefusals) {
  struct Case {
    const char* what;
    bool encode;
    size_t kb;
    int block_kb, order;
    const char* message;
    Calls calls;
  } cases[] = {
      {"encode, block larger", true, 32, 64, 1, kMsgBlockTooLarge, {}},
      {"encode, not whole blocks", true, 48, 32, 1, kMsgSizeNotBlocks, {}},
      {"encode, odd block count", true, 3, 1, 2, kMsgOddBlocks, {}},
      {"decode, block larger", false, 32, 64, 2, kMsgBlockTooLarge, {"capture", "begin", "end"}},
      {"decode, odd block count", false, 3, 1, 2, kMsgOddBlocks, {"capture", "begin", "end"}},
      {"encode, empty image", true, 0, 1, 1, kMsgBlockTooLarge, {}},
  };
  for (const Case& c : cases) {
    FakeHost host("/nonexistent/never-written");
    // Crosses D0 and D1, so decoded bytes can differ from the loaded ones in the check below.
    std::swap(host.data_map[0], host.data_map[1]);
    const auto image = PatternImage(c.kb * 1024);
    std::vector<uint8_t> rom = c.encode ? image : std::vector<uint8_t>{7};
    std::vector<uint8_t> eprom = c.encode ? std::vector<uint8_t>{7} : image;
    MappingSettings s = Settings(16, c.block_kb, c.order);
    EXPECT_EQ(RunConversion(c.encode, s, rom, eprom, host), ConversionOutcome::Refused) << c.what;
    EXPECT_EQ(host.errors, (Calls{c.message})) << c.what;
    EXPECT_EQ(host.calls, c.calls) << c.what << ": nothing saved, nothing redrawn";
    if (c.encode) {
      EXPECT_EQ(eprom, std::vector<uint8_t>{7}) << c.what << ": nothing changed";
    } else {
      // The decoded bytes stay, not reordered.
      ASSERT_EQ(rom.size(), image.size());
      // The settings carry the captured wiring by now, so the expected byte is mapped with the
      // same crossing. Each one is still at its own offset, because the refused reordering moved
      // nothing.
      for (size_t i = 0; i < image.size(); ++i)
        ASSERT_EQ(rom[i], MapDataToRom(s, image[i])) << c.what;
    }
  }
}

TEST(RunConversion, OutOfRangeWiringsAreRefusedBeforeThePass) {
  struct Case {
    const char* what;
    int lines;
    std::pair<int, int> data_swap, address_pair;
    // With share set, an unused pair {0, 0} copies an entry onto itself, so one branch serves both
    // the data case and the address case.
    bool share;  // put the pair on one line instead of swapping
    const char* message;
  } cases[] = {
      {"two data lines on one line", 10, {2, 5}, {0, 0}, true,
       "Duas vias de dados do BUS estão ligadas à mesma via da EPROM.\n"
       "D2 e D5 estão ligadas a D2."},
      {"two address lines on one line", 10, {0, 0}, {3, 4}, true,
       "Duas vias de endereço do BUS estão ligadas à mesma via da EPROM.\n"
       "A3 e A4 estão ligadas a A3."},
      {"upper address line moved down", 12, {0, 0}, {0, 11}, false, kMsgAddressOutside},
  };
  for (bool encode : {true, false}) {
    for (const Case& c : cases) {
      TempDir dir;
      const std::string out = dir.File("out.rom");
      test::WriteBytes(out, std::string("old"));
      FakeHost host(out);
      auto& [d0, d1] = c.data_swap;
      auto& [a0, a1] = c.address_pair;
      if (c.share) {
        host.data_map[d1] = host.data_map[d0];
        host.address_map[a1] = host.address_map[a0];
      } else {
        std::swap(host.address_map[a0], host.address_map[a1]);
      }
      std::vector<uint8_t> rom = PatternImage(1024), eprom = PatternImage(1024, 9);
      const auto rom_before = rom, eprom_before = eprom;
      MappingSettings s = Settings(c.lines, 1, 0);
      EXPECT_EQ(RunConversion(encode, s, rom, eprom, host), ConversionOutcome::Refused) << c.what;
      EXPECT_EQ(host.errors, (Calls{c.message})) << c.what;
      // The list stops at the capture, so the wiring is checked once it is known and before a byte
      // is mapped.
      EXPECT_EQ(host.calls, (Calls{"capture"})) << c.what << ": no pass, no dialog";
      EXPECT_EQ(rom, rom_before);
      EXPECT_EQ(eprom, eprom_before);
      EXPECT_EQ(ReadBytes(out), "old");
    }
  }
}

// Too few address lines for the image: an encoding that would keep only the
// last of the bytes landing on one EPROM offset is refused before anything is
// written; one whose folded parts hold the same bytes encodes as it always
// did; decoding is never refused for it.
TEST(RunConversion, EncodingThatWouldLoseBytesIsRefused) {
  // Repeats one part of `reach` bytes, the span the address lines can select. With 8 lines that is
  // 256, so offsets 0, 256, 512 and 768 fold onto one EPROM offset but carry the same byte, and
  // nothing is lost.
  auto mirrored = [](size_t reach, size_t n) {
    std::vector<uint8_t> image(n);
    const auto part = PatternImage(reach, 3);
    for (size_t i = 0; i < n; ++i) image[i] = part[i % reach];
    return image;
  };
  auto erased_upper_half = [](size_t n) {
    auto image = PatternImage(n, 4);
    std::fill(image.begin() + static_cast<ptrdiff_t>(n / 2), image.end(), 0xFF);
    return image;
  };
  struct Case {
    const char* what;
    bool encode;
    int lines, order;  // 16 kB blocks
    std::vector<uint8_t> image;
    bool refused;
  } cases[] = {
      {"1 line, bytes differ", true, 1, 0, PatternImage(1024), true},
      {"1 line, one byte throughout", true, 1, 0, std::vector<uint8_t>(1024, 0x3C), false},
      {"8 lines, 1 kB, parts differ", true, 8, 0, PatternImage(1024), true},
      {"8 lines, 1 kB, four equal parts", true, 8, 0, mirrored(256, 1024), false},
      {"15 lines, 64 kB, halves differ", true, 15, 0, PatternImage(65536), true},
      {"15 lines, 64 kB, halves equal", true, 15, 0, mirrored(32768, 65536), false},
      {"15 lines, 64 kB, halves equal, 16 kB blocks swapped in pairs", true, 15, 2,
       mirrored(32768, 65536), false},
      {"15 lines, 1024 kB, parts differ", true, 15, 1, PatternImage(1 << 20), true},
      {"24 lines, 16 kB", true, 24, 1, PatternImage(16384), false},
      {"15 lines, decode a 64 kB dump with an erased upper half", false, 15, 0,
       erased_upper_half(65536), false},
      {"8 lines, decode a 1 kB dump", false, 8, 0, PatternImage(1024), false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string out = dir.File("out.rom");
    FakeHost host(out);
    // Crosses A0 with a line that is in use and, at A9 or below, inside the smallest image of 1024
    // bytes. A higher line would be refused as outside the image before the lost bytes are looked
    // at. With one line the swap changes nothing.
    std::swap(host.address_map[0], host.address_map[std::min(c.lines, 10) - 1]);
    host.data_map = {1, 0, 2, 3, 4, 5, 6, 7};
    MappingSettings s = Settings(c.lines, 16, c.order);
    std::vector<uint8_t> rom = c.encode ? c.image : std::vector<uint8_t>{7};
    std::vector<uint8_t> eprom = c.encode ? std::vector<uint8_t>{7} : c.image;
    const ConversionOutcome outcome = RunConversion(c.encode, s, rom, eprom, host);
    if (c.refused) {
      EXPECT_EQ(outcome, ConversionOutcome::Refused) << c.what;
      EXPECT_EQ(host.errors, (Calls{LostBytesMessage(c.lines, c.image.size())})) << c.what;
      EXPECT_EQ(host.calls, (Calls{"capture"})) << c.what << ": no pass, no dialog";
      EXPECT_EQ(eprom, std::vector<uint8_t>{7}) << c.what;
      EXPECT_TRUE(dir.Entries().empty()) << c.what << ": no output file";
      continue;
    }
    // Not refused: the same bytes as the passes give.
    EXPECT_EQ(outcome, ConversionOutcome::Saved) << c.what;
    EXPECT_TRUE(host.errors.empty()) << c.what;
    // Works out the result from the separate steps, in the order a run uses them: reorder then map
    // for encoding, map then reorder for decoding. The mapper is built from the settings after the
    // run, so it has the captured wiring.
    std::vector<uint8_t> expected;
    if (c.encode) {
      std::vector<uint8_t> ordered;
      ASSERT_EQ(ReorderBlocks(s, c.image, ordered), ReorderResult::Ok);
      EncodePass(LineMapper(s), ordered, expected, nullptr);
    } else {
      std::vector<uint8_t> decoded;
      DecodePass(LineMapper(s), c.image, decoded, nullptr);
      ASSERT_EQ(ReorderBlocks(s, decoded, expected), ReorderResult::Ok);
    }
    EXPECT_TRUE((c.encode ? eprom : rom) == expected) << c.what;
    EXPECT_TRUE(ReadBytes(out) == Str(expected)) << c.what;
  }
}

TEST(RunConversion, EmptyImageWithUnchangedOrderWritesAnEmptyFile) {
  TempDir dir;
  FakeHost host(dir.File("empty.rom"));
  std::vector<uint8_t> rom, eprom;
  // Order 0 moves no blocks, so the block size does not matter and the empty image passes. With
  // order 1 the same image is refused as smaller than a block.
  MappingSettings s = Settings(10, 1, 0);
  EXPECT_EQ(RunConversion(true, s, rom, eprom, host), ConversionOutcome::Saved);
  EXPECT_TRUE(host.errors.empty());
  // No bytes, no progress reports, but the save still goes through and creates the file.
  EXPECT_EQ(host.reports, 0);
  EXPECT_EQ(ReadBytes(dir.File("empty.rom")), "");
  EXPECT_EQ(dir.Entries(), (Calls{"empty.rom"}));
}

}  // namespace
}  // namespace pinswap
