#include "pinswap/core/learn_closest.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pinswap/core/blocks.h"
#include "pinswap/core/learn.h"
#include "pinswap/core/mapping.h"
#include "pinswap/core/pass.h"
#include "test_util.h"

namespace pinswap {
namespace {

using test::CodeImage;
using Bytes = std::vector<uint8_t>;

Bytes Encode(const MappingSettings& s, const Bytes& rom) {
  Bytes ordered, eprom;
  EXPECT_EQ(ReorderBlocks(s, rom, ordered), ReorderResult::Ok);
  EncodePass(LineMapper(s), ordered, eprom, nullptr);
  return eprom;
}

// Bad dumps of one EPROM: each is explained by the wiring it was burned
// with, with the bytes that differ and the fault named.
TEST(Closest, ExplainsBadDumps) {
  const Bytes rom = CodeImage(32768, 21);
  MappingSettings wiring = test::Identity(15);
  wiring.DataLineMap = {3, 1, 7, 0, 2, 6, 5, 4};
  std::swap(wiring.AddressLineMap[0], wiring.AddressLineMap[5]);
  std::swap(wiring.AddressLineMap[3], wiring.AddressLineMap[14]);
  wiring.BlockOrderIndex = 2;
  wiring.BlockSizeKB = 8;
  const Bytes good = Encode(wiring, rom);

  Bytes flipped = good;
  flipped[12345] ^= 0x10;
  Bytes stuck = good;
  for (uint8_t& b : stuck) b |= 0x04;  // EPROM D2 held at 1
  Bytes late(good.begin() + 3, good.end());
  late.insert(late.end(), 3, 0xFF);  // read 3 bytes late, FFh after the end
  Bytes doubled = good;
  doubled.insert(doubled.end(), good.begin(), good.end());

  struct Case {
    const char* what;
    Bytes dump;
    uint64_t differing;
    std::vector<uint64_t> offsets;
    int stuck_line, stuck_level, shift;
    bool doubled;
    const char* said;
  };
  const Case cases[] = {
      {"one flipped bit", flipped, 1, {12345}, -1, 0, 0, false,
       "A ligação mais próxima explica todos os bytes menos 1, no endereço 003039h da EPROM.\n"},
      {"stuck line", stuck, 0, {}, 2, 1, 0, false,
       "A via D2 da EPROM está sempre em 1: parece presa ou sem contato.\n"},
      {"read 3 bytes late", late, 3, {32765, 32766, 32767}, -1, 0, 3, false,
       "A EPROM parece lida 3 bytes atrasada: o seu byte 0 é o byte 3 da EPROM.\n"
       "A ligação mais próxima explica todos os bytes menos 3, nos endereços da EPROM: 007FFDh, "
       "007FFEh, 007FFFh.\n"},
      {"twice the size", doubled, 0, {}, -1, 0, 0, true,
       "A EPROM tem o dobro do tamanho da ROM e as suas metades são iguais: parece lida com o "
       "dobro do tamanho do chip; a ligação vale para a primeira metade.\n"
       "Com isso, a ligação mais próxima explica todos os bytes.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(LearnWiring(rom, c.dump, nullptr).failure, LearnFailure::None);
    const ClosestWiring found = FindClosestWiring(rom, c.dump);
    ASSERT_TRUE(found.found);
    EXPECT_EQ(found.stuck_line, c.stuck_line);
    EXPECT_EQ(found.stuck_level, c.stuck_level);
    EXPECT_EQ(found.shift, c.shift);
    EXPECT_EQ(found.doubled, c.doubled);
    const std::string said = DescribeClosest(found);
    EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
    if (c.stuck_line < 0) {
      EXPECT_EQ(found.differing, c.differing);
      EXPECT_EQ(found.offsets, c.offsets);
      // The wiring found burns the ROM as the good EPROM holds it.
      EXPECT_TRUE(Encode(found.settings, rom) == good);
    } else {
      // Held at its level, the line gives the stuck dump exactly; the bytes
      // that differ are those where the ROM's bit is the other level.
      EXPECT_TRUE(Encode(found.settings, rom) == good);
      uint64_t other_level = 0;
      for (uint8_t b : rom) other_level += (b >> 4 & 1) == 0;  // bus D4 -> EPROM D2
      EXPECT_EQ(found.differing, other_level);
      EXPECT_EQ(found.offsets.size(), 16u);
    }
  }

  // Another ROM is nothing close.
  EXPECT_FALSE(FindClosestWiring(rom, CodeImage(32768, 22)).found);
  EXPECT_FALSE(FindClosestWiring(rom, test::PatternImage(32768)).found);
}

}  // namespace
}  // namespace pinswap
