/*
 * Lists the block reorderings to try for an image of 2^lines bytes, starting with none, so that a
 * search in list order meets simpler explanations first.
 */
#include "pinswap/core/learn_search.h"

#include <algorithm>
#include <bit>

namespace pinswap {

std::vector<BlockChoice> BlockChoices(int lines) {
  std::vector<BlockChoice> all;
  all.push_back({0, 1 << std::max(0, lines - 10), 0});
  const uint32_t image_mask = (uint32_t{1} << lines) - 1;
  // Blocks of 2^t bytes, 1 kB (t = 10) up to half the image.
  for (int t = lines - 1; t >= 10; --t) {
    const int kb = 1 << (t - 10);
    all.push_back({1, kb, image_mask & ~((uint32_t{1} << t) - 1)});
    all.push_back({2, kb, uint32_t{1} << t});
  }
  std::stable_sort(all.begin() + 1, all.end(), [](const BlockChoice& a, const BlockChoice& b) {
    const int pa = std::popcount(a.flipped), pb = std::popcount(b.flipped);
    return pa != pb ? pa < pb : a.order < b.order;
  });
  // With 15 lines, t = 12 gives masks 7000h and 1000h, but t = 14 gives 4000h twice; order 1 sorts
  // first and is the one kept.
  std::vector<BlockChoice> unique;
  for (const BlockChoice& c : all) {
    const bool seen = std::any_of(unique.begin(), unique.end(),
                                  [&](const BlockChoice& u) { return u.flipped == c.flipped; });
    if (!seen) unique.push_back(c);
  }
  return unique;
}

}  // namespace pinswap
