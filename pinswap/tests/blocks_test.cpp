/*
 * Checks ReorderBlocks on images whose bytes carry their block's number, so that the order of
 * blocks can be read back from the result. One table holds orders that succeed, each applied twice
 * to return to the start; the other holds sizes that are refused, with their messages. Both go
 * through OrderSettings, which sets only the two fields these tests vary.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pinswap/core/blocks.h"
#include "pinswap/core/messages.h"

namespace pinswap {
namespace {

// An image of `blocks` blocks of block_kb kB, every byte of block b equal to b.
std::vector<uint8_t> Blocks(int blocks, int block_kb) {
  std::vector<uint8_t> image;
  // The number is stored in one byte, so blocks stay distinct only up to 256 of them.
  for (int b = 0; b < blocks; ++b) image.insert(image.end(), block_kb * 1024, static_cast<uint8_t>(b));
  return image;
}

// The block numbers found in an image of blocks of block_kb kB.
std::vector<int> Order(const std::vector<uint8_t>& image, int block_kb) {
  std::vector<int> order;
  const size_t size = static_cast<size_t>(block_kb) * 1024;
  for (size_t at = 0; at + size <= image.size(); at += size) {
    // A block must hold one value throughout. A mixed one, from a cut at the wrong place, turns
    // the whole answer into {-1}, which matches no expected order. A tail shorter than a block is
    // not looked at.
    for (size_t i = at; i < at + size; ++i)
      if (image[i] != image[at]) return {-1};
    order.push_back(image[at]);
  }
  return order;
}

MappingSettings OrderSettings(int index, int block_kb) {
  MappingSettings s;
  s.BlockOrderIndex = index;
  s.BlockSizeKB = block_kb;
  return s;
}

// Index 0 keeps the order, 1 reverses it and 2 swaps neighbours: six blocks become 1 0 3 2 5 4.
// Block sizes vary too, so a size fixed in the code would show.
TEST(ReorderBlocks, Orders) {
  struct Case {
    const char* what;
    int order, blocks, block_kb;
    std::vector<int> expected;
  } cases[] = {
      {"unchanged", 0, 4, 1, {0, 1, 2, 3}},
      {"reversed, one block", 1, 1, 4, {0}},
      {"reversed, two blocks", 1, 2, 2, {1, 0}},
      {"reversed, three blocks", 1, 3, 1, {2, 1, 0}},
      {"reversed, eight blocks", 1, 8, 2, {7, 6, 5, 4, 3, 2, 1, 0}},
      {"pairs, two blocks exchange the halves", 2, 2, 8, {1, 0}},
      {"pairs, six blocks", 2, 6, 1, {1, 0, 3, 2, 5, 4}},
  };
  for (const Case& c : cases) {
    const auto image = Blocks(c.blocks, c.block_kb);
    std::vector<uint8_t> out;
    ASSERT_EQ(ReorderBlocks(OrderSettings(c.order, c.block_kb), image, out), ReorderResult::Ok) << c.what;
    EXPECT_EQ(Order(out, c.block_kb), c.expected) << c.what;
    // Every order is its own inverse.
    std::vector<uint8_t> back;
    ASSERT_EQ(ReorderBlocks(OrderSettings(c.order, c.block_kb), out, back), ReorderResult::Ok);
    EXPECT_EQ(back, image) << c.what;
  }
}

// The sizes decide the refusal: 48 kB in 32 kB blocks is one and a half blocks, and 16 kB in 16 kB
// blocks is a single block without a partner. An empty image counts as smaller than its block.
// Unchanged order accepts all of these, since no block has to move.
TEST(ReorderBlocks, Refusals) {
  struct Case {
    const char* what;
    int order, image_kb, block_kb;
    ReorderResult expected;
    const char* message;
  } cases[] = {
      {"32 kB image, 64 kB block", 1, 32, 64, ReorderResult::BlockTooLarge, kMsgBlockTooLarge},
      {"48 kB image, 32 kB block", 1, 48, 32, ReorderResult::SizeNotBlocks, kMsgSizeNotBlocks},
      {"pairs of three blocks", 2, 3, 1, ReorderResult::OddBlocks, kMsgOddBlocks},
      {"pairs of one block", 2, 16, 16, ReorderResult::OddBlocks, kMsgOddBlocks},
      {"pairs, block too large", 2, 8, 16, ReorderResult::BlockTooLarge, kMsgBlockTooLarge},
      {"empty image, reversed", 1, 0, 1, ReorderResult::BlockTooLarge, kMsgBlockTooLarge},
      {"empty image, pairs", 2, 0, 1, ReorderResult::BlockTooLarge, kMsgBlockTooLarge},
      {"32 kB image, 64 kB block, unchanged order", 0, 32, 64, ReorderResult::Ok, ""},
      {"48 kB image, 32 kB block, unchanged order", 0, 48, 32, ReorderResult::Ok, ""},
      {"empty image, unchanged order", 0, 0, 1, ReorderResult::Ok, ""},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> image(static_cast<size_t>(c.image_kb) * 1024, 0x5A);
    // Starts with recognisable contents, so a refusal that clears or partly fills the output is
    // noticed.
    std::vector<uint8_t> out = {1, 2, 3};
    const ReorderResult r = ReorderBlocks(OrderSettings(c.order, c.block_kb), image, out);
    EXPECT_EQ(r, c.expected) << c.what;
    EXPECT_STREQ(ReorderMessage(r), c.message) << c.what;
    if (r == ReorderResult::Ok)
      EXPECT_EQ(out, image) << c.what;
    else
      EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3})) << "a refusal leaves the output alone";
  }
}

}  // namespace
}  // namespace pinswap
