/*
 * Tests the command line by its exit code, its two output streams and the files it leaves. Nearly
 * every test calls RunCommandLine inside the test process through RunCli; the last two start the
 * built program from a shell, where main() and the real streams take part. The fixture gives a
 * test its own folder with a configuration and a ROM, and the test adds the files it needs.
 * Expected images come from EncodePass and DecodePass, which handle the lines but not the block
 * order, so tests that use a block order rearrange the blocks themselves first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "pinswap/cli.h"
#include "pinswap/core/chores.h"
#include "pinswap/core/config_file.h"
#include "pinswap/core/mapping.h"
#include "pinswap/core/messages.h"
#include "pinswap/core/pass.h"
#include "pinswap/core/wiring_check.h"
#include "safewrite/tests/fault_support.h"
#include "test_util.h"

namespace pinswap {
namespace {

using test::PatternImage;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The wiring most tests start from. Its 12 address lines reach 2^12 = 4096 bytes, exactly the size
// of the fixture's ROM. A0 and A5 are crossed, the data lines run backwards (01h becomes 80h), and
// block order 2 with 1 kB blocks exchanges neighbouring blocks.
MappingSettings Wiring() {
  MappingSettings s;
  s.AddressLines = 12;
  s.ResetLineMaps(12);
  std::swap(s.AddressLineMap[0], s.AddressLineMap[5]);
  s.DataLineMap = {7, 6, 5, 4, 3, 2, 1, 0};
  s.BlockSizeKB = 1;
  s.BlockOrderIndex = 2;
  s.comment = "lote";
  return s;
}

// What one run left behind. The streams are kept apart so that a test can demand that one of them
// is empty while the other has text.
struct Result {
  int code;
  std::string out, err;
};

// Takes the arguments without the program's name, as main() passes them. Nothing of main() runs on
// this path, its signal setup included; that is left to the tests that start the program.
Result RunCli(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = RunCommandLine(args, out, err);
  return {code, out.str(), err.str()};
}

// GoogleTest builds a new fixture for each test, so files do not carry over from one to the next.
// Two tests count the entries of the folder, and a further file written in SetUp would change the
// numbers they expect.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(dir.File("wiring.txt"), FormatConfig(Wiring()));
    WriteBytes(dir.File("rom.bin"), rom);
  }
  TempDir dir;
  std::vector<uint8_t> rom = PatternImage(4096);
};

TEST_F(CommandLine, EncodeThenDecode) {
  const Result e = RunCli({"--encode", "--config", dir.File("wiring.txt"), dir.File("rom.bin"),
                        dir.File("eprom.bin")});
  EXPECT_EQ(e.code, 0) << e.err;
  EXPECT_EQ(e.err, "");

  // The same bytes the passes give: pairs of 1 kB blocks swapped, then the lines.
  std::vector<uint8_t> ordered(rom.size()), expected;
  // Flipping bit 10 exchanges blocks 0 and 1, and 2 and 3: ordered[0] is rom[1024] and
  // ordered[1024] is rom[0]. This has to come before EncodePass, since the blocks are reordered
  // ahead of the lines when encoding.
  for (size_t i = 0; i < rom.size(); ++i) ordered[i] = rom[i ^ 1024];
  EncodePass(LineMapper(Wiring()), ordered, expected, nullptr);
  EXPECT_TRUE(ReadBytes(dir.File("eprom.bin")) == std::string(expected.begin(), expected.end()));

  // The configuration is given as --config=file here and as two arguments above, so both spellings
  // are covered. Decoding has to undo the lines and the block order to get the ROM back.
  const Result d = RunCli({"--decode", "--config=" + dir.File("wiring.txt"), dir.File("eprom.bin"),
                        dir.File("back.bin")});
  EXPECT_EQ(d.code, 0) << d.err;
  EXPECT_TRUE(ReadBytes(dir.File("back.bin")) == std::string(rom.begin(), rom.end()));
}

TEST_F(CommandLine, Failures) {
  MappingSettings outside = Wiring();  // 13 lines on a 4 kB image, A0 moved up
  outside.AddressLines = 13;
  outside.ResetLineMaps(13);
  std::swap(outside.AddressLineMap[0], outside.AddressLineMap[12]);
  WriteBytes(dir.File("outside.txt"), FormatConfig(outside));
  MappingSettings big_block = Wiring();
  big_block.BlockSizeKB = 8;
  WriteBytes(dir.File("big-block.txt"), FormatConfig(big_block));
  WriteBytes(dir.File("not-config.txt"), std::string("hello\r\n"));
  // Half of the text still starts like a configuration, so the table expects the read error for it
  // and not the message for a file of another kind.
  std::string cut = FormatConfig(Wiring());
  cut.resize(cut.size() / 2);
  WriteBytes(dir.File("cut.txt"), cut);
  // 1500 bytes lie between 1 kB and 2 kB, so the size is refused before the content matters.
  WriteBytes(dir.File("odd.bin"), std::string(1500, 'x'));
  // 2 GB is 2097152 kB, far over the 2^24 bytes = 16384 kB that 24 lines reach. A sparse file has
  // that length without filling the disk; where none can be made, the row is skipped below.
  const bool sparse = test::MakeSparseFile(dir.File("2g.bin"), uint64_t{2} << 30);

  // The names are relative to the test's folder, and the message is given without the newline that
  // the program adds.
  struct Case {
    const char* what;
    std::string config, input;
    std::string message;
  } cases[] = {
      {"missing input", "wiring.txt", "missing.bin", kMsgInvalidFile},
      {"input not whole kB", "wiring.txt", "odd.bin", kMsgSizeNotKb},
      {"input larger than 24 lines reach", "wiring.txt", "2g.bin",
       "A imagem tem 2097152 kB, mas as 24 vias de endereço alcançam no máximo 16384 kB."},
      {"input is a folder", "wiring.txt", ".", kMsgInvalidFile},
      {"missing configuration", "missing.txt", "rom.bin", kMsgReadError},
      {"not a configuration", "not-config.txt", "rom.bin", kMsgNotConfig},
      {"configuration cut short", "cut.txt", "rom.bin", kMsgReadError},
      {"wiring outside the image", "outside.txt", "rom.bin", kMsgAddressOutside},
      {"block larger than the image", "big-block.txt", "rom.bin", kMsgBlockTooLarge},
  };
  for (const Case& c : cases) {
    if (c.input == "2g.bin" && !sparse) {
      std::cout << "skipped: the file system holds no sparse file of 2 GB\n";
      continue;
    }
    for (const char* direction : {"--encode", "--decode"}) {
      // Written anew for each run, so that the last check shows what this run did to an existing
      // output and not what an earlier one did.
      WriteBytes(dir.File("out.bin"), std::string("old"));
      // "." stands for the test's folder itself, which exists but cannot be read as an image.
      const std::string input = c.input == "." ? dir.path() : dir.File(c.input);
      const Result r = RunCli({direction, "--config", dir.File(c.config), input, dir.File("out.bin")});
      EXPECT_EQ(r.code, 1) << c.what;
      // The whole stream is compared, so a second message or a usage text after the expected one
      // fails the test too.
      EXPECT_EQ(r.err, c.message + "\n") << c.what << " " << direction;
      EXPECT_TRUE(ReadBytes(dir.File("out.bin")) == "old") << c.what << ": output untouched";
    }
  }
}

TEST_F(CommandLine, TheConfigurationIsNeverTheOutput) {
  const std::string config = ReadBytes(dir.File("wiring.txt"));
  // A hard link is a second name for the same file, so comparing the two paths as text would not
  // find that the output is the configuration. Writing through either name must be refused.
  ASSERT_EQ(link(dir.File("wiring.txt").c_str(), dir.File("linked.txt").c_str()), 0);
  for (const char* direction : {"--encode", "--decode"}) {
    for (const char* output : {"wiring.txt", "linked.txt"}) {
      const Result r =
          RunCli({direction, "--config", dir.File("wiring.txt"), dir.File("rom.bin"), dir.File(output)});
      EXPECT_EQ(r.code, 1) << direction << " " << output;
      EXPECT_EQ(r.err, std::string(kMsgOutputIsConfig) + "\n") << direction << " " << output;
      EXPECT_TRUE(ReadBytes(dir.File("wiring.txt")) == config) << direction << " " << output;
    }
  }
}

// A wiring with too few address lines for the image: encoding is refused
// when bytes would be lost, before any output file is made; an image whose
// parts mirror encodes as before, and decoding is never refused for it.
TEST_F(CommandLine, EncodingThatWouldLoseBytesIsRefused) {
  // Repeats `reach` pattern bytes up to n. With 256 and 2048 the image is eight equal parts, so 8
  // lines, which reach only one part, still lose nothing.
  auto mirrored = [](size_t reach, size_t n) {
    std::vector<uint8_t> image(n);
    const auto part = PatternImage(reach, 7);
    for (size_t i = 0; i < n; ++i) image[i] = part[i % reach];
    return image;
  };
  // Gives two halves that differ, the upper one all FFh. Encoding such an image over too few lines
  // would lose bytes, but the table only decodes it.
  auto erased_upper_half = [](size_t n) {
    auto image = PatternImage(n, 8);
    std::fill(image.begin() + static_cast<ptrdiff_t>(n / 2), image.end(), 0xFF);
    return image;
  };
  // One row is one run with a plain wiring of `lines` address lines. They reach 2^lines bytes: 2
  // for 1 line, 256 for 8, 32768 for 15. A code of 1 stands for the refusal over lost bytes; 24
  // lines reach more than the 64 kB image and are accepted.
  struct Case {
    const char* what;
    const char* direction;
    int lines;
    std::vector<uint8_t> image;
    int code;
  } cases[] = {
      {"1 line, bytes differ", "--encode", 1, PatternImage(1024), 1},
      {"1 line, one byte throughout", "--encode", 1, std::vector<uint8_t>(1024, 0xAA), 0},
      {"8 lines, parts differ", "--encode", 8, PatternImage(2048), 1},
      {"8 lines, parts mirror", "--encode", 8, mirrored(256, 2048), 0},
      {"15 lines, 64 kB halves differ", "--encode", 15, PatternImage(65536), 1},
      {"15 lines, 64 kB halves mirror", "--encode", 15, mirrored(32768, 65536), 0},
      {"15 lines, 64 kB dump with an erased upper half", "--decode", 15, erased_upper_half(65536), 0},
      {"24 lines, 64 kB", "--encode", 24, PatternImage(65536), 0},
  };
  for (const Case& c : cases) {
    MappingSettings s = Wiring();
    s.AddressLines = c.lines;
    s.ResetLineMaps(c.lines);
    // Without a block order the passes alone give the expected bytes, and no blocks need
    // rearranging here.
    s.BlockOrderIndex = 0;
    WriteBytes(dir.File("lines.txt"), FormatConfig(s));
    WriteBytes(dir.File("in.bin"), c.image);
    // An output left by an accepted row would otherwise be taken for one made by a refused row.
    std::filesystem::remove(dir.File("out.bin"));
    const Result r = RunCli({c.direction, "--config", dir.File("lines.txt"), dir.File("in.bin"),
                             dir.File("out.bin")});
    EXPECT_EQ(r.code, c.code) << c.what;
    if (c.code == 1) {
      EXPECT_EQ(r.err, LostBytesMessage(c.lines, c.image.size()) + "\n") << c.what;
      EXPECT_FALSE(std::filesystem::exists(dir.File("out.bin"))) << c.what << ": no output file";
      continue;
    }
    EXPECT_EQ(r.err, "") << c.what;
    std::vector<uint8_t> expected;
    if (std::string(c.direction) == "--encode")
      EncodePass(LineMapper(s), c.image, expected, nullptr);
    else
      DecodePass(LineMapper(s), c.image, expected, nullptr);
    EXPECT_TRUE(ReadBytes(dir.File("out.bin")) == std::string(expected.begin(), expected.end()))
        << c.what;
  }
  // The message as a user sees it on standard error.
  EXPECT_EQ(LostBytesMessage(15, 1 << 20),
            "A imagem tem 1024 kB, mas 15 vias de endereço alcançam só 32 kB.\n"
            "Escolha ao menos 20 bits em Endereço.");
}

TEST_F(CommandLine, SharedLinesAreNamed) {
  // The index is a line and the value is the line it goes to. Here D0 and D1 both go to D0 and
  // nothing goes to D1, so two bits would compete for one place.
  MappingSettings data = Wiring();
  data.DataLineMap = {0, 0, 2, 3, 4, 5, 6, 7};
  MappingSettings address = Wiring();
  address.ResetLineMaps(12);
  // Entry 11 now repeats the 2 of entry 2, which is why the message names A2 and A11. The reset
  // before it leaves this as the only oddity in the address map.
  address.AddressLineMap[11] = 2;
  struct Case {
    MappingSettings s;
    std::string err;
  } cases[] = {
      {data, std::string(kMsgDataLinesShared) + "\nD0 e D1 estão ligadas a D0.\n"},
      {address, std::string(kMsgAddressLinesShared) + "\nA2 e A11 estão ligadas a A2.\n"},
  };
  // never.bin is not removed between runs because no run may make it; once made, it would fail
  // every later check as well.
  for (const Case& c : cases) {
    WriteBytes(dir.File("shared.txt"), FormatConfig(c.s));
    for (const char* direction : {"--encode", "--decode"}) {
      const Result r = RunCli({direction, "--config", dir.File("shared.txt"), dir.File("rom.bin"),
                               dir.File("never.bin")});
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.err, c.err) << direction;
      EXPECT_FALSE(std::filesystem::exists(dir.File("never.bin")));
    }
  }
}

// A disk that fills up during the write: "Erro na gravação.", and the old
// output, its mode and a link to it stay exactly as they were.
TEST_F(CommandLine, FullDiskKeepsTheOldOutput) {
  const std::string old(2000, 'o');
  WriteBytes(dir.File("old.bin"), old);
  ::chmod(dir.File("old.bin").c_str(), 0600);
  ASSERT_EQ(::symlink("old.bin", dir.File("link.bin").c_str()), 0);
  // The second name reaches the same old file through the symbolic link, so both a direct and an
  // indirect output are tried.
  for (const char* out : {"old.bin", "link.bin"}) {
    Result r;
    {
      // The limit lies above the 2000 old bytes and below the 4096 new ones, so the write can
      // start but not end. The inner braces end the limit's lifetime before the checks.
      safewrite::testing::FileSizeLimit full(3000);  // the 4 kB result does not fit
      r = RunCli({"--encode", "--config", dir.File("wiring.txt"), dir.File("rom.bin"), dir.File(out)});
    }
    EXPECT_EQ(r.code, 1) << out;
    EXPECT_EQ(r.err, std::string(kMsgWriteError) + "\n") << out;
    EXPECT_TRUE(ReadBytes(dir.File("old.bin")) == old) << out;
    // stat follows a link and lstat describes the link itself. So the first call checks the mode
    // of the old file, and the second checks that link.bin was not replaced by a plain file.
    struct stat st;
    ASSERT_EQ(::stat(dir.File("old.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::lstat(dir.File("link.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }
  // The four are wiring.txt, rom.bin, old.bin and link.bin; a temporary file left behind would be
  // a fifth.
  EXPECT_EQ(dir.Entries().size(), 4u) << "no temporary file left";
}

TEST_F(CommandLine, UsageErrors) {
  const std::string w = dir.File("wiring.txt"), in = dir.File("rom.bin"), out = dir.File("o.bin");
  // In order: no command, no configuration, no output, one operand too many, two commands, an
  // unknown option, an option without its value, an empty output name, and --all, which belongs to
  // --learn.
  const std::vector<std::vector<std::string>> cases = {
      {"--config", w, in, out},
      {"--encode", in, out},
      {"--encode", "--config", w, in},
      {"--encode", "--config", w, in, out, "extra"},
      {"--encode", "--decode", "--config", w, in, out},
      {"--encode", "--config", w, "--bogus", in, out},
      {"--encode", "--config"},
      {"--encode", "--config", w, in, ""},
      {"--encode", "--all", "--config", w, in, out},
  };
  for (const auto& args : cases) {
    const Result r = RunCli(args);
    EXPECT_EQ(r.code, 1);
    // The usage text is only searched for, so a line that says what was wrong may stand before it.
    EXPECT_NE(r.err.find("Uso: pinswap"), std::string::npos) << r.err;
  }
}

// --learn finds the wiring of Wiring() from a ROM and its EPROM image and
// writes it as a configuration that encodes the ROM into the same EPROM image.
TEST_F(CommandLine, LearnWritesTheWiring) {
  // A 2 kB ROM mirrored in the 4 kB chip: A11 cannot be told from its level.
  std::vector<uint8_t> mirrored = PatternImage(2048, 5);
  mirrored.insert(mirrored.end(), mirrored.begin(), mirrored.end());
  WriteBytes(dir.File("mirrored.bin"), mirrored);
  for (const char* name : {"rom.bin", "mirrored.bin"}) {
    // Makes the EPROM image to learn from. ASSERT stops here on a failure, since the rest would
    // work on a missing or older eprom.bin.
    ASSERT_EQ(RunCli({"--encode", "--config", dir.File("wiring.txt"), dir.File(name),
                      dir.File("eprom.bin")}).code, 0);
    const Result r = RunCli({"--learn", dir.File(name), dir.File("eprom.bin"), "--config",
                             dir.File("learned.txt")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // rfind with position 0 looks only at the start, so the text has to begin with these lines.
    // The 12 bits follow from the 4096-byte images.
    EXPECT_EQ(r.out.rfind("Ligação descoberta:\nEndereço   : 12 bits\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Configuração gravada em " + dir.File("learned.txt") + ".\n"),
              std::string::npos);
    // A11 is worth 2048, and in the mirrored ROM addresses 2048 apart hold the same byte.
    // Comparing the two truth values demands the line for mirrored.bin and forbids it for rom.bin.
    const bool idle_a11 = r.out.find("  A11: o nível desta via não muda nada.\n") != std::string::npos;
    EXPECT_EQ(idle_a11, std::string(name) == "mirrored.bin") << r.out;

    MappingSettings learned;
    SettingsTarget target(learned);
    ASSERT_EQ(ReadConfigFile(dir.File("learned.txt"), target), ConfigReadResult::Ok);
    // The comment names the two images without their folder.
    EXPECT_EQ(learned.comment, std::string("Descoberta a partir de ") + name + " e eprom.bin");
    // The learned wiring is not compared with Wiring() itself, because more than one fits the
    // mirrored ROM. What has to agree is the image it produces.
    ASSERT_EQ(RunCli({"--encode", "--config", dir.File("learned.txt"), dir.File(name),
                      dir.File("again.bin")}).code, 0);
    EXPECT_TRUE(ReadBytes(dir.File("again.bin")) == ReadBytes(dir.File("eprom.bin"))) << name;
  }
}

// Nothing is written when no wiring explains the images or they cannot be read.
TEST_F(CommandLine, LearnRefusals) {
  // The same size as rom.bin but another pattern, so only the contents can rule out a wiring.
  WriteBytes(dir.File("other.bin"), PatternImage(4096, 99));
  WriteBytes(dir.File("small.bin"), PatternImage(2048));
  // 3072 is a whole number of kB but no power of two, so this row is not refused for the same
  // reason as an odd.bin that fits no kB.
  WriteBytes(dir.File("three.bin"), PatternImage(3072));
  WriteBytes(dir.File("odd.bin"), std::string(1500, 'x'));
  struct Case {
    std::string rom, eprom, config, message;
  } cases[] = {
      {"rom.bin", "other.bin", "out.txt", kMsgLearnNoWiring},
      {"rom.bin", "small.bin", "out.txt", kMsgLearnSizesDiffer},
      {"three.bin", "three.bin", "out.txt", kMsgLearnSizeNotPower},
      {"odd.bin", "odd.bin", "out.txt", kMsgLearnSizeNotPower},
      {"missing.bin", "rom.bin", "out.txt", kMsgInvalidFile},
      {"rom.bin", "rom.bin", "rom.bin", kMsgLearnConfigIsImage},
  };
  for (const Case& c : cases) {
    WriteBytes(dir.File("out.txt"), std::string("old"));
    // The last row names rom.bin as the configuration to write, so the ROM itself is at stake and
    // is compared after each run.
    const std::string rom_before = ReadBytes(dir.File("rom.bin"));
    const Result r = RunCli({"--learn", dir.File(c.rom), dir.File(c.eprom),
                             "--config=" + dir.File(c.config)});
    EXPECT_EQ(r.code, 1) << c.rom << " " << c.eprom;
    EXPECT_EQ(r.err, c.message + "\n") << c.rom << " " << c.eprom;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadBytes(dir.File("out.txt")), "old");
    EXPECT_TRUE(ReadBytes(dir.File("rom.bin")) == rom_before);
  }
  const std::string r = dir.File("rom.bin");
  // In order: no configuration to write, only one image, and two commands at once. These end in
  // the usage text, unlike the rows above, which get one message.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--learn", r, r},
           {"--learn", r, "--config", dir.File("x.txt")},
           {"--learn", "--encode", r, r, "--config", dir.File("x.txt")},
       }) {
    const Result u = RunCli(args);
    EXPECT_EQ(u.code, 1);
    EXPECT_NE(u.err.find("Uso: pinswap"), std::string::npos) << u.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.txt")));
  }
}

// Where more than one wiring fits, the output counts and lists them; --all
// lists up to 1000.
TEST_F(CommandLine, LearnListsTheWiringsThatFit) {
  std::vector<uint8_t> pattern(1024);
  // The byte equals the low eight address bits, so crossing A0 to A7 and D0 to D7 in the same way
  // changes nothing: 8! = 40320 ways. A8 and A9 have no effect on the byte and can be exchanged,
  // which doubles that to 80640.
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i);
  WriteBytes(dir.File("pattern.bin"), pattern);
  const std::string config = dir.File("learned.txt");
  const Result some = RunCli({"--learn", dir.File("pattern.bin"), dir.File("pattern.bin"),
                              "--config", config});
  EXPECT_EQ(some.code, 0) << some.err;
  EXPECT_NE(some.out.find("\n80640 ligações transformam esta ROM nesta EPROM; a gravada é a 1:\n"
                          "  1: cada via na de mesmo número, blocos na ordem\n"),
            std::string::npos)
      << some.out;
  // Eight wirings are listed without --all. The two leading spaces and the colon keep the search
  // from matching a number inside another one.
  EXPECT_NE(some.out.find("  8: "), std::string::npos);
  EXPECT_EQ(some.out.find("  9: "), std::string::npos);
  EXPECT_NE(some.out.find("  (--all mostra até 1000 delas.)\n"), std::string::npos);
  EXPECT_EQ(some.out.find("Todas as vias foram determinadas."), std::string::npos);

  // Even with --all the list stops at 1000 of the 80640, and the hint about --all goes away, as it
  // would no longer help.
  const Result all = RunCli({"--learn", "--all", dir.File("pattern.bin"), dir.File("pattern.bin"),
                             "--config", config});
  EXPECT_EQ(all.code, 0) << all.err;
  EXPECT_NE(all.out.find("  1000: "), std::string::npos);
  EXPECT_EQ(all.out.find("  1001: "), std::string::npos);
  EXPECT_EQ(all.out.find("--all mostra"), std::string::npos);
}

// A cartridge header on the EPROM side only: a warning, and the learning
// goes on (the inverse wiring explains the images as well).
TEST_F(CommandLine, LearnWarnsOfImagesTheOtherWayRound) {
  std::vector<uint8_t> cartridge = PatternImage(16384, 3);
  cartridge[0] = 'A';
  cartridge[1] = 'B';
  MappingSettings crossed = Wiring();
  crossed.AddressLines = 14;
  crossed.ResetLineMaps(14);
  // With D0 and D1 crossed, 41h becomes 42h and 42h becomes 41h. The burned image therefore starts
  // with "BA", and only the cartridge carries the "AB" header.
  crossed.DataLineMap = {1, 0, 2, 3, 4, 5, 6, 7};
  crossed.BlockOrderIndex = 0;
  std::vector<uint8_t> burned;
  EncodePass(LineMapper(crossed), cartridge, burned, nullptr);
  WriteBytes(dir.File("cart.rom"), cartridge);
  WriteBytes(dir.File("burned.bin"), burned);
  // The burned image is given as the ROM and the cartridge as the EPROM. The exit code stays 0
  // although standard error has text: a warning is not a failure.
  const Result swapped =
      RunCli({"--learn", dir.File("burned.bin"), dir.File("cart.rom"), "--config", dir.File("w.txt")});
  EXPECT_EQ(swapped.code, 0);
  EXPECT_EQ(swapped.err, std::string(kMsgLearnImagesSwapped) + "\n");
  // The same images in the right order must give no warning at all. The run writes over the w.txt
  // of the run before.
  const Result right =
      RunCli({"--learn", dir.File("cart.rom"), dir.File("burned.bin"), "--config", dir.File("w.txt")});
  EXPECT_EQ(right.code, 0);
  EXPECT_EQ(right.err, "");
}

// A dump with one bad byte: the closest wiring is described, and written
// only with --closest.
TEST_F(CommandLine, LearnExplainsABadDump) {
  // Works out the correct EPROM image as in EncodeThenDecode, block pairs first and then the
  // lines, so that exactly one byte can be spoiled below.
  std::vector<uint8_t> ordered(rom.size()), good;
  for (size_t i = 0; i < rom.size(); ++i) ordered[i] = rom[i ^ 1024];
  EncodePass(LineMapper(Wiring()), ordered, good, nullptr);
  std::vector<uint8_t> bad = good;
  // One flipped bit spoils one byte. Address 100 is 64h, which the message has to show as 000064h.
  bad[100] ^= 0x01;
  WriteBytes(dir.File("bad.bin"), bad);
  const std::string config = dir.File("closest.txt");
  const Result told = RunCli({"--learn", dir.File("rom.bin"), dir.File("bad.bin"), "--config", config});
  EXPECT_EQ(told.code, 1);
  EXPECT_EQ(told.err, std::string(kMsgLearnNoWiring) +
                          "\nA ligação mais próxima explica todos os bytes menos 1, no endereço "
                          "000064h da EPROM.\nNada foi gravado; --closest grava a ligação mais "
                          "próxima.\n");
  EXPECT_FALSE(std::filesystem::exists(config));

  // The same images with --closest: the exit code turns to 0, the heading says that this is the
  // closest wiring, and the configuration is written.
  const Result written = RunCli(
      {"--learn", "--closest", dir.File("rom.bin"), dir.File("bad.bin"), "--config", config});
  EXPECT_EQ(written.code, 0) << written.err;
  EXPECT_EQ(written.out.rfind("Ligação mais próxima:\n", 0), 0u);
  EXPECT_EQ(RunCli({"--encode", "--config", config, dir.File("rom.bin"), dir.File("again.bin")}).code, 0);
  // Compared with the good image and not with the bad dump: the learned wiring must put back the
  // right byte at address 100.
  EXPECT_TRUE(ReadBytes(dir.File("again.bin")) == std::string(good.begin(), good.end()));
}

// --known in place of the ROM: the bytes as items or as a file of lines.
TEST_F(CommandLine, LearnFromKnownBytes) {
  std::vector<uint8_t> cartridge = PatternImage(16384, 8);
  // These are the bytes 41h, 42h, 10h and 40h at addresses 0 to 3. The items below give them in
  // two entries, each an address with the bytes that follow from it: "2:10,40" covers addresses 2
  // and 3.
  const std::string header = "AB\x10\x40";
  std::copy(header.begin(), header.end(), cartridge.begin());
  MappingSettings crossed = Wiring();
  crossed.AddressLines = 14;
  crossed.ResetLineMaps(14);
  crossed.BlockOrderIndex = 0;
  std::vector<uint8_t> burned;
  EncodePass(LineMapper(crossed), cartridge, burned, nullptr);
  WriteBytes(dir.File("burned.bin"), burned);
  // In a file each entry has its own line, here ended by CR and LF, where the command line parts
  // them with a semicolon.
  WriteBytes(dir.File("known.txt"), std::string("0:41,42\r\n2:10,40\r\n"));
  const std::string config = dir.File("k.txt");
  for (const std::string& items : {std::string("0:41,42;2:10,40"), dir.File("known.txt")}) {
    // With --known the only image operand is the EPROM.
    const Result r = RunCli({"--learn", "--known", items, dir.File("burned.bin"), "--config", config});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("ligações põem estes bytes conhecidos nesta EPROM"), std::string::npos)
        << r.out;
    MappingSettings learned;
    SettingsTarget target(learned);
    ASSERT_EQ(ReadConfigFile(config, target), ConfigReadResult::Ok);
    EXPECT_EQ(learned.comment, "Descoberta a partir de bytes conhecidos e burned.bin");
    std::vector<uint8_t> decoded;
    DecodePass(LineMapper(learned), burned, decoded, nullptr);
    // Only the four known bytes are compared. Many wirings put them in place, and the one written
    // may decode the rest of the image differently.
    EXPECT_EQ(std::string(decoded.begin(), decoded.begin() + 4), header);
  }
  const Result bad = RunCli({"--learn", "--known", "0:4G", dir.File("burned.bin"), "--config", config});
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err.rfind("Bytes conhecidos inválidos: 0:4G", 0), 0u) << bad.err;
  // With --known given, a second image operand is one too many.
  EXPECT_EQ(RunCli({"--learn", "--known", "0:41", dir.File("burned.bin"), dir.File("x"), "--config",
                    config}).code,
            1);
}

// Known bytes that no EPROM image can hold are refused before learning,
// naming the entry at fault; the same byte given twice stays one.
TEST_F(CommandLine, RefusesKnownBytesThatContradictThemselves) {
  std::vector<uint8_t> eprom = PatternImage(32768, 3);
  // With 41h and 42h at addresses 0 and 1, at least the straight wiring explains the accepted row
  // at the end of the table.
  eprom[0] = 0x41;
  eprom[1] = 0x42;
  WriteBytes(dir.File("eprom.bin"), eprom);
  const std::string config = dir.File("k.txt");
  // A list such as 0:41,42 also sets address 1, so 1:43 contradicts it. An address is decimal
  // unless it ends in h: 5 and 5h are the same, and 7FFFh is 32767, the last byte of 32 kB, so the
  // second byte given there falls on 32768. The messages give addresses in decimal.
  const struct {
    const char* items;
    const char* message;  // "" when accepted
  } cases[] = {
      {"0:41,42;0:43", "O byte conhecido no endereço 0 aparece duas vezes com valores diferentes "
                       "(41h e 43h)."},
      {"0:41,42;1:43", "O byte conhecido no endereço 1 aparece duas vezes com valores diferentes "
                       "(42h e 43h)."},
      {"5:0A,0A;5h:0B", "O byte conhecido no endereço 5 aparece duas vezes com valores diferentes "
                        "(0Ah e 0Bh)."},
      {"40000:41", "O endereço 40000 dos bytes conhecidos passa do fim da imagem da EPROM (32 kB)."},
      {"0:41;7FFFh:41,42", "O endereço 32768 dos bytes conhecidos passa do fim da imagem da EPROM "
                           "(32 kB)."},
      {"0:41,42;0:41,42;1:42", ""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(config);
    const Result r = RunCli({"--learn", "--known", c.items, dir.File("eprom.bin"), "--config", config});
    // An empty message marks the row that must be learned. It gives the same bytes three times
    // over, which is no contradiction.
    if (*c.message == '\0') {
      EXPECT_EQ(r.code, 0) << c.items << ": " << r.err;
      EXPECT_TRUE(std::filesystem::exists(config)) << c.items;
      continue;
    }
    EXPECT_EQ(r.code, 1) << c.items;
    EXPECT_EQ(r.err, std::string(c.message) + "\n") << c.items;
    EXPECT_EQ(r.out, "") << c.items;
    EXPECT_FALSE(std::filesystem::exists(config)) << c.items;
  }
}

// main() uses this answer to choose between the command line and the window. Options meant for Qt,
// such as -platform, must still open the window, while one of pinswap's own options counts at any
// position and also with =value attached.
TEST(CommandLineMode, WhichArgumentsAskForIt) {
  EXPECT_FALSE(WantsCommandLine({}));
  EXPECT_FALSE(WantsCommandLine({"-platform", "offscreen"}));
  EXPECT_TRUE(WantsCommandLine({"--encode"}));
  EXPECT_TRUE(WantsCommandLine({"--learn"}));
  EXPECT_TRUE(WantsCommandLine({"x", "--decode"}));
  EXPECT_TRUE(WantsCommandLine({"--config=a.txt"}));
  EXPECT_TRUE(WantsCommandLine({"--help"}));
  EXPECT_TRUE(WantsCommandLine({"-h"}));
  EXPECT_TRUE(WantsCommandLine({"--version"}));
  for (const char* chore : {"--pad", "--mirror", "--swap-bytes", "--split", "--merge",
                            "--test-image", "--upper", "--fill"})
    EXPECT_TRUE(WantsCommandLine({chore})) << chore;
}

// Each chore writes the bytes worked out here, or refuses with its message
// and writes nothing.
TEST_F(CommandLine, Chores) {
  // The even length lets this image be swapped and split as well.
  const std::vector<uint8_t> small = PatternImage(1500, 5);  // not a whole kB
  WriteBytes(dir.File("small.bin"), small);
  const std::string s = dir.File("small.bin"), out = dir.File("out.bin");
  // The paddings start as nothing but fill: FFh, expected when no fill is given, and 00h for the
  // rows that ask for it.
  std::string padded(4096, '\xFF'), upper(4096, '\0'), mirrored, swapped, even, odd;
  for (size_t i = 0; i < small.size(); ++i) {
    padded[i] = static_cast<char>(small[i]);
    // The offset is 4096 - 1500 = 2596, so the image's last byte ends up at 4095.
    upper[4096 - small.size() + i] = static_cast<char>(small[i]);
    swapped += static_cast<char>(small[i ^ 1]);
    (i % 2 ? odd : even) += static_cast<char>(small[i]);
  }
  for (int copy = 0; copy < 4; ++copy) mirrored += std::string(rom.begin(), rom.end());
  struct Case {
    std::vector<std::string> args;
    std::string want;  // the bytes of out.bin
  };
  // The rows also vary the spelling: the size as 4k, 4096 and 4kB, the fill as one argument or
  // two, and options before or after the operands. They hold only file names, so even.bin and
  // odd.bin may be written after the table.
  const Case cases[] = {
      {{"--pad", "4k", s, out}, padded},
      {{"--pad", "4096", s, out, "--fill", "00", "--upper"}, upper},
      {{"--upper", "--fill=00", "--pad", "4kB", s, out}, upper},
      {{"--mirror", "16k", dir.File("rom.bin"), out}, mirrored},
      {{"--swap-bytes", s, out}, swapped},
      {{"--merge", dir.File("even.bin"), dir.File("odd.bin"), out},
       std::string(small.begin(), small.end())},
  };
  WriteBytes(dir.File("even.bin"), even);
  WriteBytes(dir.File("odd.bin"), odd);
  for (const Case& c : cases) {
    std::filesystem::remove(out);
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.code, 0) << c.args[0] << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(ReadBytes(out) == c.want) << c.args[0];
  }

  // Splitting has two outputs and so does not fit the table, which compares out.bin alone.
  const Result split = RunCli({"--split", s, dir.File("e.bin"), dir.File("o.bin")});
  EXPECT_EQ(split.code, 0) << split.err;
  EXPECT_TRUE(ReadBytes(dir.File("e.bin")) == even);
  EXPECT_TRUE(ReadBytes(dir.File("o.bin")) == odd);

  // This chore takes no input image. The expected bytes come from MakeTestImage itself, as the
  // same size gives the same image each time.
  const Result test = RunCli({"--test-image", "8k", out});
  EXPECT_EQ(test.code, 0) << test.err;
  std::vector<uint8_t> image;
  ASSERT_EQ(MakeTestImage(8192, image), ChoreResult::Ok);
  EXPECT_TRUE(ReadBytes(out) == std::string(image.begin(), image.end()));

  // From here on odd.bin is no longer the odd half but 1025 bytes, an odd length. That serves the
  // swap and split refusals, and next to the 750 bytes of even.bin the merge refusal too.
  WriteBytes(dir.File("odd.bin"), std::string(1025, 'x'));
  const struct {
    std::vector<std::string> args;
    const char* message;
  } refusals[] = {
      {{"--pad", "1k", s, out}, kMsgImageLargerThanChip},
      {{"--pad", "1000", s, out}, kMsgChipSize},
      {{"--pad", "32M", s, out}, kMsgChipSize},
      {{"--mirror", "1k", s, out}, kMsgImageLargerThanChip},
      {{"--mirror", "4k", s, out}, kMsgChipNotMultiple},
      {{"--pad", "4k", dir.File("missing.bin"), out}, kMsgInvalidFile},
      {{"--swap-bytes", dir.File("odd.bin"), out}, kMsgOddLength},
      {{"--split", dir.File("odd.bin"), dir.File("e2.bin"), dir.File("o2.bin")}, kMsgOddLength},
      {{"--split", s, dir.File("e2.bin"), dir.File("e2.bin")}, kMsgSplitSameFile},
      {{"--merge", dir.File("even.bin"), dir.File("odd.bin"), out}, kMsgHalvesDiffer},
      {{"--test-image", "3k", out}, kMsgTestSizeNotPower},
  };
  for (const auto& c : refusals) {
    // The runs above left an out.bin; without this the check that nothing was written would find
    // that one.
    std::filesystem::remove(out);
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.code, 1) << c.args[0];
    EXPECT_EQ(r.err, std::string(c.message) + "\n") << c.args[0];
    EXPECT_FALSE(std::filesystem::exists(out)) << c.args[0];
  }
  // The loop looks only at out.bin, so the outputs of the refused splits are checked here.
  EXPECT_FALSE(std::filesystem::exists(dir.File("e2.bin")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("o2.bin")));

  // Wrong counts and options end in the usage text.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--pad", s, out},
           {"--pad", "4k", s, out, "--fill", "0"},
           {"--mirror", "4k", s, out, "--upper"},
           {"--pad", "4k", s, out, "--encode"},
           {"--split", s, out},
           {"--pad", "4x", s, out}}) {
    // These fail on the arguments themselves: a missing size or output, a fill of one digit, an
    // option or command that does not go with the chore, or a size that cannot be parsed. "4x"
    // ends here, while "1000" above is a readable number and gets the chore's own message.
    const Result r = RunCli(args);
    EXPECT_EQ(r.code, 1) << args[0];
    EXPECT_NE(r.err.find("pinswap: "), std::string::npos) << r.err;
  }
}

// The program itself: exit codes and streams, and no display needed.
int RunProgram(const std::string& args, const TempDir& dir) {
  // The display variables are unset, so a run that tried to open the window would have no display
  // to use. The macro is a string literal joined in at compile time. Callers quote the paths
  // inside `args` themselves, because the shell splits it.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" PINSWAP_EXE
                              "' " + args + " >'" + dir.File("stdout") + "' 2>'" +
                              dir.File("stderr") + "'";
  const int status = std::system(command.c_str());
  // A shell that was itself ended by a signal gives -1, which matches no exit code the tests
  // expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CommandLine, TheProgram) {
  EXPECT_EQ(RunProgram("--help", dir), 0);
  // Help that was asked for goes to standard output with code 0, unlike the usage text after an
  // error, which goes to standard error with code 1.
  EXPECT_EQ(ReadBytes(dir.File("stdout")).rfind("Uso: pinswap", 0), 0u);
  EXPECT_EQ(RunProgram("--version", dir), 0);
  EXPECT_EQ(ReadBytes(dir.File("stdout")), "pinswap " PINSWAP_VERSION "\n");

  EXPECT_EQ(RunProgram("--encode --config '" + dir.File("wiring.txt") + "' '" +
                           dir.File("rom.bin") + "' '" + dir.File("e.bin") + "'",
                       dir),
            0);
  EXPECT_EQ(ReadBytes(dir.File("stderr")), "");
  // The size is enough here; the bytes are compared in EncodeThenDecode.
  EXPECT_EQ(ReadBytes(dir.File("e.bin")).size(), rom.size());

  EXPECT_EQ(RunProgram("--decode --config '" + dir.File("wiring.txt") + "' '" +
                           dir.File("nothing.bin") + "' '" + dir.File("r.bin") + "'",
                       dir),
            1);
  EXPECT_EQ(ReadBytes(dir.File("stderr")), std::string(kMsgInvalidFile) + "\n");
  EXPECT_EQ(RunProgram("--encode", dir), 1);
}

// The program under a shell's `ulimit -f` (set in the shell that starts it,
// SIGXFSZ left as it is): the write fails, "Erro na gravação." is given,
// the old output stays and no temporary file is left.
TEST_F(CommandLine, TheProgramUnderAFileSizeLimit) {
  const std::string old(100, 'o');
  WriteBytes(dir.File("old.bin"), old);
  // A limit of 2 blocks is 1024 or 2048 bytes, depending on the shell's block size. Either is
  // below the 4096 bytes of the result and leaves room for the old file and the short message in
  // stderr. The && keeps the program from running without the limit.
  const std::string command =
      "ulimit -f 2 && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" PINSWAP_EXE
      "' --encode --config '" + dir.File("wiring.txt") + "' '" + dir.File("rom.bin") + "' '" +
      dir.File("old.bin") + "' >'" + dir.File("stdout") + "' 2>'" + dir.File("stderr") + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
  // main() ignores SIGXFSZ, so the write returns an error and the program ends by itself with 1.
  // Had the signal killed it, the shell could still exit normally, but with a code above 128.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(ReadBytes(dir.File("stderr")), std::string(kMsgWriteError) + "\n");
  EXPECT_EQ(ReadBytes(dir.File("old.bin")), old);
  // The five are wiring.txt, rom.bin, old.bin, stdout and stderr.
  EXPECT_EQ(dir.Entries().size(), 5u) << "no temporary file left";
}

}  // namespace
}  // namespace pinswap
