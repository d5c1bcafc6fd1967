#include "pinswap/core/learn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "pinswap/core/blocks.h"
#include "pinswap/core/learn_hints.h"
#include "pinswap/core/learn_report.h"
#include "pinswap/core/messages.h"
#include "pinswap/core/learn_search.h"
#include "pinswap/core/mapping.h"
#include "pinswap/core/pass.h"
#include "test_util.h"

namespace pinswap {
namespace {

using test::CodeImage;
using test::Identity;
using test::PatternImage;

// The start of this test program's own file, repeated to n bytes: real
// compiled code and data from the build.
std::vector<uint8_t> BinaryImage(size_t n) {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> out(n);
  // Skip the headers (mostly zeros) when the file is long enough.
  const size_t start = bytes.size() >= n + 4096 ? 4096 : 0;
  for (size_t i = 0; i < n && !bytes.empty(); ++i) out[i] = bytes[(start + i) % bytes.size()];
  return out;
}

// The lower half code, the upper half FFh, as a ROM in a larger chip.
std::vector<uint8_t> PaddedImage(size_t n, uint32_t seed) {
  std::vector<uint8_t> out = CodeImage(n / 2, seed);
  out.resize(n, 0xFF);
  return out;
}

std::vector<uint8_t> Encode(const MappingSettings& s, const std::vector<uint8_t>& rom) {
  std::vector<uint8_t> ordered, eprom;
  EXPECT_EQ(ReorderBlocks(s, rom, ordered), ReorderResult::Ok);
  EncodePass(LineMapper(s), ordered, eprom, nullptr);
  return eprom;
}

std::vector<uint8_t> Decode(const MappingSettings& s, const std::vector<uint8_t>& eprom) {
  std::vector<uint8_t> decoded, rom;
  DecodePass(LineMapper(s), eprom, decoded, nullptr);
  EXPECT_EQ(ReorderBlocks(s, decoded, rom), ReorderResult::Ok);
  return rom;
}

// Every exchange the result names really leaves the EPROM image as it is:
// the written wiring with any two lines of a group exchanged encodes the
// ROM into the same EPROM image.
void ExpectExchangesHold(const LearnResult& r, const std::vector<uint8_t>& rom,
                         const std::vector<uint8_t>& eprom) {
  for (const auto& g : r.address_groups)
    for (size_t a = 0; a < g.size(); ++a)
      for (size_t b = a + 1; b < g.size(); ++b) {
        MappingSettings s = r.settings;
        std::swap(s.AddressLineMap[g[a]], s.AddressLineMap[g[b]]);
        EXPECT_TRUE(Encode(s, rom) == eprom) << "A" << g[a] << " and A" << g[b];
      }
  for (const auto& g : r.data_groups)
    for (size_t a = 0; a < g.size(); ++a)
      for (size_t b = a + 1; b < g.size(); ++b) {
        MappingSettings s = r.settings;
        std::swap(s.DataLineMap[g[a]], s.DataLineMap[g[b]]);
        EXPECT_TRUE(Encode(s, rom) == eprom) << "D" << g[a] << " and D" << g[b];
      }
}

enum class Lines { Data, Address, Both };
enum class Content { Code, Binary, Padded };

// A random one-to-one wiring for an image of 2^lines bytes.
MappingSettings RandomWiring(int lines, Lines which, int order, uint32_t seed) {
  std::mt19937 random(seed);
  MappingSettings s = Identity(lines);
  if (which != Lines::Address) std::shuffle(s.DataLineMap.begin(), s.DataLineMap.end(), random);
  if (which != Lines::Data)
    std::shuffle(s.AddressLineMap.begin(), s.AddressLineMap.begin() + lines, random);
  s.BlockOrderIndex = order;
  // Order 1 may take the whole image as its one block; order 2 needs two blocks.
  const int largest = order == 2 ? lines - 1 : lines;
  const int t = largest <= 10 ? 10 : 10 + static_cast<int>(random() % (largest - 10 + 1));
  s.BlockSizeKB = 1 << (t - 10);
  return s;
}

TEST(Learn, RecoversRandomWirings) {
  uint32_t seed = 1;
  for (const size_t size : {size_t{1024}, size_t{32768}, size_t{1} << 20}) {
    const int lines = std::countr_zero(size);
    for (const Content content : {Content::Code, Content::Binary, Content::Padded}) {
      const std::vector<uint8_t> rom = content == Content::Code     ? CodeImage(size, seed)
                                       : content == Content::Binary ? BinaryImage(size)
                                                                    : PaddedImage(size, seed);
      for (const Lines which : {Lines::Data, Lines::Address, Lines::Both}) {
        for (int order = 0; order < 3; ++order) {
          ++seed;
          if (order == 2 && size == 1024) continue;  // a single 1 kB block has no pair
          const MappingSettings wiring = RandomWiring(lines, which, order, seed);
          const std::vector<uint8_t> eprom = Encode(wiring, rom);
          const LearnResult r = LearnWiring(rom, eprom, nullptr);
          SCOPED_TRACE(testing::Message() << "size " << size << " content "
                                          << static_cast<int>(content) << " lines "
                                          << static_cast<int>(which) << " order " << order);
          ASSERT_EQ(r.failure, LearnFailure::None);
          EXPECT_EQ(r.settings.AddressLines, lines);
          EXPECT_TRUE(Encode(r.settings, rom) == eprom);
          EXPECT_TRUE(Decode(r.settings, eprom) == rom);
        }
      }
    }
  }
}

TEST(Learn, PrefersTheIdentity) {
  const std::vector<uint8_t> rom = CodeImage(8192, 7);
  const LearnResult r = LearnWiring(rom, rom, nullptr);
  ASSERT_EQ(r.failure, LearnFailure::None);
  const MappingSettings identity = Identity(13);
  EXPECT_EQ(r.settings.DataLineMap, identity.DataLineMap);
  EXPECT_EQ(r.settings.AddressLineMap, identity.AddressLineMap);
  EXPECT_EQ(r.settings.BlockOrderIndex, 0);
  EXPECT_EQ(DescribeUndetermined(r), "Todas as vias foram determinadas.\n");
}

TEST(Learn, Refusals) {
  const std::vector<uint8_t> rom = CodeImage(32768, 3);
  std::vector<uint8_t> bad_dump = Encode(RandomWiring(15, Lines::Both, 2, 9), rom);
  bad_dump[12345] ^= 0x10;
  const struct Case {
    const char* what;
    std::vector<uint8_t> rom, eprom;
    LearnFailure failure;
  } cases[] = {
      {"unrelated dump", rom, CodeImage(32768, 4), LearnFailure::NoWiring},
      {"random bytes", rom, PatternImage(32768), LearnFailure::NoWiring},
      {"one bit wrong", rom, bad_dump, LearnFailure::NoWiring},
      {"different sizes", rom, CodeImage(16384, 3), LearnFailure::SizesDiffer},
      {"not a power of two", CodeImage(3072, 3), CodeImage(3072, 3), LearnFailure::SizeNotPower},
      {"below 1 kB", {}, {}, LearnFailure::SizeNotPower},
  };
  for (const Case& c : cases) {
    const LearnResult r = LearnWiring(c.rom, c.eprom, nullptr);
    EXPECT_EQ(r.failure, c.failure) << c.what;
    EXPECT_STRNE(LearnMessage(r.failure), "") << c.what;
  }
}

// Lines whose exchange changes nothing are named; the wiring still reproduces both images.
TEST(Learn, NamesLinesItCannotTellApart) {
  // 1 kB of code in a 32 kB chip, the rest FFh; data bits 6 and 7 always equal.
  std::vector<uint8_t> rom(32768, 0xFF);
  const std::vector<uint8_t> code = CodeImage(1024, 5);
  for (size_t i = 0; i < code.size(); ++i)
    rom[i] = static_cast<uint8_t>((code[i] & 0x7F) | ((code[i] & 0x40) << 1));
  MappingSettings wiring = RandomWiring(15, Lines::Both, 1, 11);
  const std::vector<uint8_t> eprom = Encode(wiring, rom);
  const LearnResult r = LearnWiring(rom, eprom, nullptr);
  ASSERT_EQ(r.failure, LearnFailure::None);
  EXPECT_TRUE(Encode(r.settings, rom) == eprom);
  EXPECT_EQ(r.data_groups, (std::vector<std::vector<int>>{{6, 7}}));
  EXPECT_EQ(r.address_groups, (std::vector<std::vector<int>>{{10, 11, 12, 13, 14}}));
  EXPECT_TRUE(r.idle_address_lines.empty());
  ExpectExchangesHold(r, rom, eprom);
  EXPECT_EQ(DescribeUndetermined(r),
            "Vias que não se distinguem nestas imagens (confira-as na placa):\n"
            "  D6 e D7: trocá-las não muda nada.\n"
            "  A10, A11, A12, A13 e A14: trocá-las não muda nada.\n");

  // A 16 kB ROM mirrored in a 32 kB chip: the top line's level changes nothing,
  // so the simplest block order (none) is chosen.
  std::vector<uint8_t> mirrored = CodeImage(16384, 6);
  mirrored.insert(mirrored.end(), mirrored.begin(), mirrored.end());
  wiring = Identity(15);
  wiring.BlockOrderIndex = 2;
  wiring.BlockSizeKB = 16;
  const LearnResult m = LearnWiring(mirrored, Encode(wiring, mirrored), nullptr);
  ASSERT_EQ(m.failure, LearnFailure::None);
  EXPECT_EQ(m.settings.BlockOrderIndex, 0);
  EXPECT_EQ(m.idle_address_lines, std::vector<int>{14});
  EXPECT_NE(DescribeUndetermined(m).find("A14: o nível desta via não muda nada."),
            std::string::npos);
}

// Where lines cannot be told apart, the answer moves the fewest lines: A13
// and A14 crossed with the halves swapped is, for a ROM whose upper 28 kB
// are FFh, the same as straight lines with 8 kB blocks swapped in pairs.
TEST(Learn, MovesTheFewestLines) {
  std::vector<uint8_t> rom = CodeImage(4096, 8);
  rom.resize(32768, 0xFF);
  MappingSettings wiring = Identity(15);
  std::swap(wiring.AddressLineMap[13], wiring.AddressLineMap[14]);
  wiring.BlockOrderIndex = 2;
  wiring.BlockSizeKB = 16;
  const std::vector<uint8_t> eprom = Encode(wiring, rom);
  const LearnResult r = LearnWiring(rom, eprom, nullptr);
  ASSERT_EQ(r.failure, LearnFailure::None);
  EXPECT_EQ(r.settings.AddressLineMap, Identity(15).AddressLineMap);
  EXPECT_EQ(r.settings.BlockOrderIndex, 2);
  EXPECT_EQ(r.settings.BlockSizeKB, 8);
  EXPECT_TRUE(Encode(r.settings, rom) == eprom);
  // Exchanging A12 and A14 still gives this EPROM image; A13 carries the
  // block swap, so exchanging it with either changes where the code lands.
  EXPECT_EQ(r.address_groups, (std::vector<std::vector<int>>{{12, 14}}));
  ExpectExchangesHold(r, rom, eprom);
}

// Chips that are mostly blank: a few pieces of code scattered in FFh (or
// 00h), and chips that are blank but for a byte or a few. The search costs
// what the non-blank bytes cost, so it never runs out of its budget here
// (bench/pinswap/learn_bench.cpp times the 16 MB near-constant chip).
TEST(Learn, SparseAndNearConstantChips) {
  struct Case {
    const char* what;
    std::vector<uint8_t> rom;
    int order;
    bool one_wiring;  // a single wiring fits
  };
  std::vector<uint8_t> one_fe(1024, 0xFF), big_fe(size_t{1} << 20, 0xFF), scattered(1 << 20, 0);
  one_fe[700] = 0xFE;
  big_fe[0x5A5A5] = 0xFE;
  std::mt19937 random(4);
  for (int i = 0; i < 64; ++i) scattered[random() % scattered.size()] = static_cast<uint8_t>(random());
  const Case cases[] = {
      {"512 kB, 0.1 % code", test::SparseImage(512 << 10, 1, 1), 1, true},
      {"512 kB, 1 % code", test::SparseImage(512 << 10, 10, 2), 2, true},
      {"512 kB, 0.1 % code in 00h", test::SparseImage(512 << 10, 1, 3, 0x00), 0, true},
      {"16 MB, 0.1 % code", test::SparseImage(size_t{1} << 24, 1, 4), 2, true},
      {"1 kB FFh, one FEh", one_fe, 0, false},
      {"1 MB FFh, one FEh", big_fe, 1, false},
      {"1 MB 00h, 64 bytes", scattered, 2, true},
  };
  uint32_t seed = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int lines = std::countr_zero(c.rom.size());
    const MappingSettings wiring = RandomWiring(lines, Lines::Both, c.order, ++seed);
    const std::vector<uint8_t> eprom = Encode(wiring, c.rom);
    const LearnResult r = LearnWiring(c.rom, eprom, nullptr);
    ASSERT_EQ(r.failure, LearnFailure::None);
    EXPECT_TRUE(Encode(r.settings, c.rom) == eprom);
    ExpectExchangesHold(r, c.rom, eprom);
    for (const MappingSettings& other : r.alternatives) EXPECT_TRUE(Encode(other, c.rom) == eprom);
    if (c.one_wiring) {
      EXPECT_EQ(r.fitting, 1u);
      EXPECT_TRUE(r.fitting_exact);
      EXPECT_EQ(r.settings.DataLineMap, wiring.DataLineMap);
      EXPECT_EQ(r.settings.AddressLineMap, wiring.AddressLineMap);
    } else {
      EXPECT_GT(r.fitting, 1u);
      EXPECT_GT(r.alternatives.size(), 1u);
      EXPECT_NE(DescribeUndetermined(r), "Todas as vias foram determinadas.\n");
    }
  }
}

// Where several wirings fit, all are counted and the first listed; the
// report never says every line was determined.
TEST(Learn, CountsEveryWiringThatFits) {
  // Sprites whose upper half is the lower half mirrored (each byte's bits
  // reversed): a reversed data bus and exchanged halves give the same EPROM.
  std::vector<uint8_t> sprites = CodeImage(4096, 12);
  for (size_t i = 0; i < 4096; ++i) {
    uint8_t b = sprites[i], r = 0;
    for (int bit = 0; bit < 8; ++bit) r |= static_cast<uint8_t>(((b >> bit) & 1) << (7 - bit));
    sprites.push_back(r);
  }
  MappingSettings reversed = Identity(13);
  reversed.DataLineMap = {7, 6, 5, 4, 3, 2, 1, 0};
  const std::vector<uint8_t> eprom = Encode(reversed, sprites);
  const LearnResult r = LearnWiring(sprites, eprom, nullptr);
  ASSERT_EQ(r.failure, LearnFailure::None);
  EXPECT_EQ(r.fitting, 2u);
  EXPECT_TRUE(r.fitting_exact);
  ASSERT_EQ(r.alternatives.size(), 2u);
  bool data_reversed = false, halves_exchanged = false;
  for (const MappingSettings& s : r.alternatives) {
    EXPECT_TRUE(Encode(s, sprites) == eprom);
    data_reversed |= s.DataLineMap == reversed.DataLineMap && s.BlockOrderIndex == 0;
    halves_exchanged |= s.DataLineMap == Identity(13).DataLineMap && s.BlockOrderIndex != 0;
  }
  EXPECT_TRUE(data_reversed);
  EXPECT_TRUE(halves_exchanged);
  EXPECT_EQ(r.doubtful_data_lines.size(), 8u);
  EXPECT_TRUE(r.doubtful_blocks);
  const std::string said = DescribeUndetermined(r);
  EXPECT_NE(said.find("D0, D1, D2, D3, D4, D5, D6 e D7: ligadas de outra forma"), std::string::npos)
      << said;
  EXPECT_EQ(DescribeAlternatives(r, 8).rfind("2 ligações transformam esta ROM nesta EPROM", 0), 0u);

  // The address test pattern (each byte its own address): a data map with
  // the same map on A0-A7, times A8 and A9 in either order: 8! x 2.
  std::vector<uint8_t> pattern(1024);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i);
  const LearnResult p = LearnWiring(pattern, pattern, nullptr, LearnOptions{1000});
  ASSERT_EQ(p.failure, LearnFailure::None);
  EXPECT_EQ(p.fitting, 80640u);
  EXPECT_TRUE(p.fitting_exact);
  EXPECT_EQ(p.settings.DataLineMap, Identity(10).DataLineMap) << "the identity is written";
  EXPECT_EQ(p.alternatives.size(), 1000u);
  const std::string listed = DescribeAlternatives(p, 8);
  EXPECT_EQ(listed.rfind("80640 ligações transformam esta ROM nesta EPROM; a gravada é a 1:\n"
                         "  1: cada via na de mesmo número, blocos na ordem\n", 0), 0u) << listed;
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 9);

  // A unique wiring: nothing else listed.
  const std::vector<uint8_t> code = CodeImage(8192, 7);
  const LearnResult u = LearnWiring(code, code, nullptr);
  EXPECT_EQ(u.fitting, 1u);
  EXPECT_TRUE(u.fitting_exact);
  EXPECT_EQ(DescribeAlternatives(u, 8), "");
}

// A cartridge's "AB" header on the EPROM side only: the two images may have
// been given the other way round.
TEST(Learn, WarnsOfImagesTheOtherWayRound) {
  std::vector<uint8_t> cartridge = CodeImage(32768, 3);
  cartridge[0] = 'A';
  cartridge[1] = 'B';
  std::vector<uint8_t> in_upper_page(32768, 0xFF);
  in_upper_page[16384] = 'A';
  in_upper_page[16385] = 'B';
  MappingSettings crossed = Identity(15);
  crossed.DataLineMap = {1, 0, 2, 3, 4, 5, 6, 7};
  const std::vector<uint8_t> burned = Encode(crossed, cartridge);  // "AB" becomes "BA"
  ASSERT_FALSE(HasCartridgeHeader(burned));
  EXPECT_TRUE(HasCartridgeHeader(cartridge));
  EXPECT_TRUE(HasCartridgeHeader(in_upper_page));
  EXPECT_EQ(SwappedImagesWarning(cartridge, burned), "");
  EXPECT_EQ(SwappedImagesWarning(cartridge, cartridge), "");
  EXPECT_EQ(SwappedImagesWarning(burned, cartridge), std::string(kMsgLearnImagesSwapped) + "\n");
  EXPECT_EQ(SwappedImagesWarning(burned, in_upper_page), std::string(kMsgLearnImagesSwapped) + "\n");
}

TEST(Learn, BlockChoicesSimplestFirst) {
  const std::vector<BlockChoice> c = BlockChoices(12);  // 4 kB: blocks of 1 and 2 kB
  ASSERT_EQ(c.size(), 4u);  // none; top bit (order 1 with 2 blocks = pairs of 2 kB); bit 10; bits 10-11
  EXPECT_EQ(c[0].order, 0);
  EXPECT_EQ(c[0].flipped, 0u);
  EXPECT_EQ(c[1].flipped, 0x800u);
  EXPECT_EQ(c[2].flipped, 0x400u);
  EXPECT_EQ(c[2].order, 2);
  EXPECT_EQ(c[3].flipped, 0xC00u);
  EXPECT_EQ(c[3].order, 1);
  EXPECT_EQ(c[3].block_kb, 1);
  EXPECT_TRUE(BlockChoices(10).size() == 1);
}

TEST(Learn, DescribesTheWiringAsTheFileDoes) {
  MappingSettings s = Identity(10);
  s.DataLineMap[0] = 1;
  s.DataLineMap[1] = 0;
  s.BlockSizeKB = 1;
  const std::string text = DescribeWiring(s);
  EXPECT_EQ(text.rfind("Endereço   : 10 bits\nBloco      : 1 kB\nOrdem      : 0,1,2,3...n\n", 0), 0u);
  EXPECT_NE(text.find("D0  ->  D1\nD1  ->  D0\n"), std::string::npos);
  EXPECT_NE(text.find("A9  ->  A9\n"), std::string::npos);
  EXPECT_EQ(LearnedComment("/x/y/jogo.rom", "eprom.bin"), "Descoberta a partir de jogo.rom e eprom.bin");
}

}  // namespace
}  // namespace pinswap
