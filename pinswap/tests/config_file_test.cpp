/*
 * Checks that settings written as config text read back unchanged, and that a damaged text stops
 * the reader at a known point. Sample builds the settings, FormatConfig turns them into bytes, and
 * Lines and Join split and rebuild those bytes so that a test can alter a line in between.
 * ReadConfig then drives a target: Recorder logs the calls for comparison with a list from
 * Applied, while SettingsTarget stores the values in a MappingSettings. The last tests cover the
 * Windows-1252 conversion, because comments are UTF-8 in memory and single bytes in the file.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pinswap/core/config_file.h"
#include "pinswap/core/cp1252.h"
#include "pinswap/core/messages.h"
#include "test_util.h"

namespace pinswap {
namespace {

// Records what a reader applies, in order.
class Recorder : public ConfigTarget {
 public:
  void SetComment(const std::string& utf8) override { log.push_back("comment=" + utf8); }
  void SetAddressSize(int index) override { log.push_back("size=" + std::to_string(index)); }
  // Comes right after the size and before the pin lines. A target can set its maps to identity
  // here, and the pin lines then overwrite them one by one.
  void ResetLineLists(int n) override { log.push_back("reset=" + std::to_string(n)); }
  void SetBlockSize(int index) override { log.push_back("block=" + std::to_string(index)); }
  void SetBlockOrder(int index) override { log.push_back("order=" + std::to_string(index)); }
  void SetDataLine(int k, int v) override {
    log.push_back("D" + std::to_string(k) + "=" + std::to_string(v));
  }
  void SetAddressLine(int k, int v) override {
    log.push_back("A" + std::to_string(k) + "=" + std::to_string(v));
  }
  std::vector<std::string> log;
};

// The address lines are rotated by five: with n = 12, A0 goes to A5 and A7 to (7 + 5) % 12 = A0;
// with n = 1, A0 stays in place. The comment's outer spaces would reveal trimming, and its ç a
// wrong encoding.
MappingSettings Sample(int n) {
  MappingSettings s;
  s.AddressLines = n;
  s.ResetLineMaps(n);
  s.BlockSizeKB = 8;
  s.BlockOrderIndex = 1;
  s.DataLineMap = {3, 2, 1, 0, 4, 5, 7, 6};
  for (int k = 0; k < n; ++k) s.AddressLineMap[k] = (k + 5) % n;
  s.comment = "  placa ç 2 ";
  return s;
}

// Splits at CR LF pairs only, so a lone CR or LF stays inside its line. A tail without CR LF gets
// a marker, which makes a comparison with the expected line fail instead of hiding the missing
// end.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(at) + "<no CR LF>");
      break;
    }
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Fixes the file format itself, which a round trip cannot do: a writer and reader that changed
// together would still agree. The comment line shows three spaces after the colon, one from the
// label and two from the comment.
TEST(ConfigWriter, ByteForByte) {
  const std::string bytes = FormatConfig(Sample(12));
  std::string expected =
      "Codificador/Decodificador de ROM para EPROM\r\n" + std::string(kConfigNotice) + "\r\n\r\n"
      "Defini\xE7\xE3o de codifica\xE7\xE3o de ROM para EPROM\r\n"
      "\r\n"
      "Coment\xE1rios:   placa \xE7 2 \r\n"
      "Endere\xE7o   : 12 bits\r\n"
      "Bloco      : 8 kB\r\n"
      "Ordem      : n...3,2,1,0\r\n"
      "\r\n"
      "Defini\xE7\xE3o das vias de dados\r\n"
      "\r\n"
      "ROM    EPROM\r\n"
      "D0  ->  D3\r\nD1  ->  D2\r\nD2  ->  D1\r\nD3  ->  D0\r\n"
      "D4  ->  D4\r\nD5  ->  D5\r\nD6  ->  D7\r\nD7  ->  D6\r\n"
      "\r\n"
      "Defini\xE7\xE3o das vias de endere\xE7o\r\n"
      "\r\n"
      "ROM    EPROM\r\n"
      "A0  ->  A5\r\nA1  ->  A6\r\nA2  ->  A7\r\nA3  ->  A8\r\nA4  ->  A9\r\nA5  ->  A10\r\n"
      "A6  ->  A11\r\nA7  ->  A0\r\nA8  ->  A1\r\nA9  ->  A2\r\nA10 ->  A3\r\nA11 ->  A4\r\n";
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(Lines(bytes).size(), 25u + 12u);
}

TEST(ConfigWriter, PinLinesKeepTheArrowsInOneColumn) {
  MappingSettings s = Sample(24);
  // Back to identity, so that a two-digit number stands on both sides of the arrow from A10 on.
  s.ResetLineMaps(24);
  const auto lines = Lines(FormatConfig(s));
  ASSERT_EQ(lines.size(), 49u);
  EXPECT_EQ(lines[25 + 9], "A9  ->  A9");
  EXPECT_EQ(lines[25 + 10], "A10 ->  A10");
  EXPECT_EQ(lines[25 + 23], "A23 ->  A23");
  // Names are padded to three characters, so the arrow text starts at column 3 after "A9 " as well
  // as after "A10".
  for (size_t l = 13; l < 49; ++l) {
    if (l >= 21 && l < 25) continue;  // between the two pin tables
    EXPECT_EQ(lines[l].substr(3, 5), " ->  ") << lines[l];
  }
}

TEST(ConfigWriter, CommentStaysOnOneLine) {
  MappingSettings s = Sample(10);
  // CR and LF become one space each, so "\r\n" gives two. A break left in the comment would push
  // the later lines down, and the reader finds them by position.
  s.comment = "a\r\nb\nc";
  const auto lines = Lines(FormatConfig(s));
  ASSERT_EQ(lines.size(), 35u);
  EXPECT_EQ(lines[5], "Coment\xE1rios: a  b c");
}

TEST(ConfigReader, RoundTrip) {
  for (int n : {1, 10, 15, 24}) {
    // Covers an empty comment, a lone space, outer spaces that must survive, and characters such
    // as € that have a byte in Windows-1252 but not in Latin-1.
    for (const char* comment : {"", "  espaços antes e depois  ", "€ 1,00 — ok", " "}) {
      MappingSettings s = Sample(n);
      s.comment = comment;
      s.BlockSizeKB = 16384;
      s.BlockOrderIndex = n % 3;
      MappingSettings back;
      SettingsTarget target(back);
      ASSERT_EQ(ReadConfig(FormatConfig(s), target), ConfigReadResult::Ok) << n;
      EXPECT_EQ(back.comment, s.comment);
      EXPECT_EQ(back.AddressLines, n);
      EXPECT_EQ(back.BlockSizeKB, 16384);
      EXPECT_EQ(back.BlockOrderIndex, n % 3);
      EXPECT_EQ(back.DataLineMap, s.DataLineMap);
      // Entries from n upwards are not in the file, so they are not compared.
      for (int k = 0; k < n; ++k) EXPECT_EQ(back.AddressLineMap[k], s.AddressLineMap[k]);
    }
  }
}

// Edits a written file line by line (0-based) and reads it back.
struct Edit {
  const char* what;
  std::function<void(std::vector<std::string>&)> change;
  ConfigReadResult expected;
  // An empty list means that the reader stopped before its first call.
  std::vector<std::string> applied;  // the reader's calls, in order
};

// Puts CR LF after the last line too, so a shortened list still ends in a complete line and the
// failure comes from the missing lines alone.
std::string Join(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& l : lines) bytes += l + "\r\n";
  return bytes;
}

// Builds the log expected when reading Sample(n) gets as far as the given numbers of pin lines.
// The five leading entries put D0 at index 5 and A0 at 13. The size is logged as an index, n - 1,
// and 8 kB as index 3 of 1, 2, 4, 8.
std::vector<std::string> Applied(int n, int data_lines, int address_lines) {
  const MappingSettings s = Sample(n);
  std::vector<std::string> log = {"comment=" + s.comment, "size=" + std::to_string(n - 1),
                                  "reset=" + std::to_string(n), "block=3", "order=1"};
  for (int k = 0; k < data_lines; ++k)
    log.push_back("D" + std::to_string(k) + "=" + std::to_string(s.DataLineMap[k]));
  for (int k = 0; k < address_lines; ++k)
    log.push_back("A" + std::to_string(k) + "=" + std::to_string(s.AddressLineMap[k]));
  return log;
}

TEST(ConfigReader, FailuresKeepWhatWasAppliedBefore) {
  const auto comment_only = std::vector<std::string>{"comment=" + Sample(15).comment};
  const auto up_to_size = std::vector<std::string>{"comment=" + Sample(15).comment, "size=14",
                                                   "reset=15"};
  // The reader applies a line as soon as it has parsed it, so the log shows where it stopped.
  // Cutting to 39 lines leaves 39 - 25 = 14 address lines, and all 14 are applied before the
  // error. A wrong header gives NotConfig with nothing applied; later faults give ReadError.
  Edit edits[] = {
      {"unchanged", [](auto&) {}, ConfigReadResult::Ok, Applied(15, 8, 15)},
      {"header in another letter case",
       [](auto& l) { l[0] = "CODIFICADOR/DECODIFICADOR DE ROM PARA EPROM"; },
       ConfigReadResult::NotConfig, {}},
      {"header with a trailing space", [](auto& l) { l[0] += " "; }, ConfigReadResult::NotConfig,
       {}},
      {"address size with a trailing space", [](auto& l) { l[6] += " "; },
       ConfigReadResult::ReadError, comment_only},
      {"address size as a number", [](auto& l) { l[6] = "Endere\xE7o   : 15"; },
       ConfigReadResult::ReadError, comment_only},
      {"block size unknown", [](auto& l) { l[7] = "Bloco      : 3 kB"; },
       ConfigReadResult::ReadError, up_to_size},
      {"cut after line 39", [](auto& l) { l.resize(39); }, ConfigReadResult::ReadError,
       Applied(15, 8, 14)},
      {"cut after line 5", [](auto& l) { l.resize(5); }, ConfigReadResult::ReadError, {}},
      {"address line beyond the count", [](auto& l) { l[25 + 3] = "A3  ->  A15"; },
       ConfigReadResult::ReadError, Applied(15, 8, 3)},
      {"data line in lower case", [](auto& l) { l[13 + 2] = "D2  ->  d1"; },
       ConfigReadResult::ReadError, Applied(15, 2, 0)},
      {"shuffled pin lines: only the right-hand side counts",
       [](auto& l) {
         // The position decides which line is set: the first data line sets D0 although it says
         // D5. D3 goes to D0 as well, so the reader accepts two lines on one target.
         l[13] = "D5  ->  D0";
         l[25] = "A9  ->  A1";
       },
       ConfigReadResult::Ok,
       [] {
         auto log = Applied(15, 8, 15);
         log[5] = "D0=0";
         log[13] = "A0=1";
         return log;
       }()},
      {"lines after the last address line are ignored", [](auto& l) { l.push_back("x"); },
       ConfigReadResult::Ok, Applied(15, 8, 15)},
      {"short comment line gives an empty comment", [](auto& l) { l[5] = "Coment"; },
       ConfigReadResult::Ok,
       [] {
         // "Coment" is shorter than the label in front of the comment text, so nothing is left to
         // read, yet the run goes on.
         auto log = Applied(15, 8, 15);
         log[0] = "comment=";
         return log;
       }()},
  };
  for (const Edit& e : edits) {
    auto lines = Lines(FormatConfig(Sample(15)));
    ASSERT_EQ(lines.size(), 40u) << "a file for 15 address lines has 40 lines";
    e.change(lines);
    Recorder recorder;
    EXPECT_EQ(ReadConfig(Join(lines), recorder), e.expected) << e.what;
    EXPECT_EQ(recorder.log, e.applied) << e.what;
  }
}

TEST(ConfigReader, FailureLeavesEarlierValuesInTheSettings) {
  auto lines = Lines(FormatConfig(Sample(15)));
  lines[7] += " ";  // the block size no longer matches
  // Starts from other values, so that each field shows whether it was overwritten before the error
  // or kept.
  MappingSettings s = Sample(20);
  s.comment = "old";
  s.BlockSizeKB = 2;
  SettingsTarget target(s);
  EXPECT_EQ(ReadConfig(Join(lines), target), ConfigReadResult::ReadError);
  EXPECT_EQ(s.comment, Sample(15).comment);
  EXPECT_EQ(s.AddressLines, 15);
  // The size call resets both maps, and the error comes before the first pin line, so neither
  // Sample(20)'s map nor the file's remains.
  for (int k = 0; k < 15; ++k) EXPECT_EQ(s.AddressLineMap[k], k) << "identity from the address size";
  EXPECT_EQ(s.DataLineMap, (std::array<int, 8>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(s.BlockSizeKB, 2) << "the old block size stays";
}

TEST(ConfigReader, OtherLineEndingsAndEmptyFiles) {
  std::string bytes = FormatConfig(Sample(10));
  std::string lf, cr;
  for (char c : bytes)
    if (c != '\r') lf += c;
  for (char c : bytes)
    if (c != '\n') cr += c;
  Recorder a, b, c, d, crlf;
  EXPECT_EQ(ReadConfig(lf, a), ConfigReadResult::Ok);
  EXPECT_EQ(ReadConfig(cr, b), ConfigReadResult::Ok);
  EXPECT_EQ(ReadConfig(bytes, crlf), ConfigReadResult::Ok);
  EXPECT_EQ(a.log, crlf.log) << "LF-only lines read like CR LF ones";
  EXPECT_EQ(a.log, b.log);
  bytes.resize(bytes.size() - 2);  // the last line without CR LF still counts
  EXPECT_EQ(ReadConfig(bytes, c), ConfigReadResult::Ok);
  // An empty text is a read error, not a foreign file: there is no first line to compare with the
  // header.
  EXPECT_EQ(ReadConfig("", d), ConfigReadResult::ReadError);
  EXPECT_TRUE(d.log.empty());
}

TEST(ConfigReader, Files) {
  test::TempDir dir;
  Recorder recorder;
  EXPECT_EQ(ReadConfigFile(dir.File("missing.txt"), recorder), ConfigReadResult::ReadError);
  EXPECT_EQ(ReadConfigFile(dir.path(), recorder), ConfigReadResult::ReadError) << "a folder";
  test::WriteBytes(dir.File("c.txt"), FormatConfig(Sample(16)));
  EXPECT_EQ(ReadConfigFile(dir.File("c.txt"), recorder), ConfigReadResult::Ok);
  EXPECT_STREQ(ConfigReadMessage(ConfigReadResult::NotConfig), kMsgNotConfig);
  EXPECT_STREQ(ConfigReadMessage(ConfigReadResult::ReadError), kMsgReadError);
}

// What the comment box lets through: exactly the characters a save and a
// read give back.
TEST(Cp1252, WhichCharactersItHolds) {
  // U+0081 and U+009D count as held because Windows-1252 assigns no character to those bytes, and
  // they pass through as the same code. Bytes 0x80 and 0x9F stand for € and Ÿ, so U+0080 and
  // U+009F have no byte.
  for (char32_t c : {U'a', U' ', U'\t', U'ç', U'ã', U'á', U'ÿ', U'€', U'—', U'Š', U'Ÿ', U'\u00A0',
                     U'\u0081', U'\u009D'})
    EXPECT_TRUE(Cp1252Holds(c)) << static_cast<uint32_t>(c);
  for (char32_t c : {U'Ω', U'日', U'\u0100', U'\u0080', U'\u009F', U'\u2028', U'\U0001F600'})
    EXPECT_FALSE(Cp1252Holds(c)) << static_cast<uint32_t>(c);
  // Builds the UTF-8 by hand, so the check does not rest on the converters. For €, U+20AC, the
  // three-byte branch gives E2 82 AC. A character without a byte turns into "?" and no longer
  // equals its source.
  for (char32_t c = 0; c < 0x3000; ++c) {
    std::string utf8;
    if (c < 0x80) {
      utf8 = std::string(1, static_cast<char>(c));
    } else if (c < 0x800) {
      utf8 = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0xD800) {
      utf8 = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      continue;
    }
    ASSERT_EQ(Cp1252Holds(c), Cp1252ToUtf8(Utf8ToCp1252(utf8)) == utf8) << static_cast<uint32_t>(c);
  }
}

TEST(Cp1252, BothWays) {
  EXPECT_EQ(Utf8ToCp1252("ç ã á € — ü"), "\xE7 \xE3 \xE1 \x80 \x97 \xFC");
  EXPECT_EQ(Cp1252ToUtf8("\xE7 \xE3 \xE1 \x80 \x97 \xFC"), "ç ã á € — ü");
  EXPECT_EQ(Utf8ToCp1252("日本 ok"), "?? ok") << "characters without a byte";
  EXPECT_EQ(Utf8ToCp1252("a\xC3"), "a?") << "cut multi-byte sequence";
  // The literal is split because b is a hex digit and would otherwise join the \xFF escape.
  EXPECT_EQ(Utf8ToCp1252("\xFF" "b"), "?b");
  // Holds for the unassigned bytes too, so reading and saving a comment keeps its bytes.
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(one)), one) << b;
  }
}

}  // namespace
}  // namespace pinswap
