/*
 * Reduces an image to counts that can be compared without knowing the wiring. ComputeStats reads
 * the image once for the byte histogram, derives the bit-pair counts from that, then reads it
 * again for each address line; the other two functions work on finished histograms.
 */
#include "pinswap/core/learn_stats.h"

#include <bit>

namespace pinswap {

namespace {

// Four histograms filled in turn and summed at the end, so that runs of equal
// values do not wait on one counter.
ByteHistogram LineXor(const uint8_t* p, size_t n, int k) {
  const size_t half = size_t{1} << k;
  const size_t low = half - 1;
  const size_t pairs = n / 2;
  std::array<ByteHistogram, 4> h{};
  // Inserts a zero at bit k, so each pair is counted once, from its lower address. With k = 1, j =
  // 3 gives 5, paired with 7.
  auto at = [&](size_t j) { return ((j & ~low) << 1) | (j & low); };
  size_t j = 0;
  for (; j + 4 <= pairs; j += 4) {
    for (size_t u = 0; u < 4; ++u) {
      const size_t a = at(j + u);
      ++h[u][p[a] ^ p[a + half]];
    }
  }
  for (; j < pairs; ++j) {
    const size_t a = at(j);
    ++h[0][p[a] ^ p[a + half]];
  }
  for (int v = 0; v < 256; ++v) h[0][v] += h[1][v] + h[2][v] + h[3][v];
  return h[0];
}

}  // namespace

ImageStats ComputeStats(std::span<const uint8_t> image, int lines,
                        const std::function<void()>& after_line) {
  ImageStats s;
  std::array<ByteHistogram, 4> h{};
  size_t i = 0;
  for (; i + 4 <= image.size(); i += 4)
    for (size_t u = 0; u < 4; ++u) ++h[u][image[i + u]];
  for (; i < image.size(); ++i) ++h[0][image[i]];
  for (int v = 0; v < 256; ++v) s.bytes[v] = h[0][v] + h[1][v] + h[2][v] + h[3][v];

  // The 256 bins suffice, without rereading the image: ten bytes of 0x05 add 10 to both[0][0],
  // both[0][2], both[2][0] and both[2][2].
  for (int v = 0; v < 256; ++v)
    for (int d = 0; d < 8; ++d)
      if (v & (1 << d))
        for (int e = 0; e < 8; ++e)
          if (v & (1 << e)) s.both[d][e] += s.bytes[v];

  for (int k = 0; k < lines; ++k) {
    s.line_xor.push_back(LineXor(image.data(), image.size(), k));
    if (after_line) after_line();
  }
  return s;
}

ByteHistogram RenameBins(const ByteHistogram& h, const std::array<uint8_t, 256>& map) {
  ByteHistogram out{};
  // This assigns rather than adds, so map must be one-to-one; otherwise a later v would overwrite
  // an earlier count.
  for (int v = 0; v < 256; ++v) out[map[v]] = h[v];
  return out;
}

std::array<uint32_t, 9> BitDistanceCounts(const ByteHistogram& h) {
  std::array<uint32_t, 9> c{};
  for (unsigned v = 0; v < 256; ++v) c[std::popcount(v)] += h[v];
  return c;
}

}  // namespace pinswap
