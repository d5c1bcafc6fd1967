/*
 * Diagnoses an image pair by trying explanations in a fixed order and keeping the first that
 * holds. FindClosestWiring first cuts a dump whose halves repeat, then looks for a stuck data
 * line, and lets LearnWiring confirm either case. After that, Approximate ranks wirings by byte
 * and line counts and encodes only the best few to count the bytes that really differ. If too many
 * differ, the dump is rotated by a few bytes and approximated again. The findings gather in one
 * ClosestWiring record, which DescribeClosest turns into text.
 */
#include "pinswap/core/learn_closest.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "pinswap/core/blocks.h"
#include "pinswap/core/learn.h"
#include "pinswap/core/learn_enumerate.h"
#include "pinswap/core/learn_search.h"
#include "pinswap/core/learn_stats.h"
#include "pinswap/core/mapping.h"
#include "pinswap/core/pass.h"

namespace pinswap {

namespace {

constexpr size_t kOffsetsShown = 16;
constexpr int kLargestShift = 16;
// Images above 2 MB skip the shift search, because it computes the full statistics once for each
// of 32 rotations.
constexpr uint64_t kLargestShiftedImage = uint64_t{2} << 20;

// The EPROM positions where encoding the ROM under s does not give eprom,
// all of them counted and the first `keep` kept.
uint64_t Differing(const MappingSettings& s, std::span<const uint8_t> rom,
                   std::span<const uint8_t> eprom, std::vector<uint64_t>& positions, size_t keep) {
  positions.clear();
  std::vector<uint8_t> ordered, encoded;
  // A candidate whose blocks cannot be reordered gets the largest count, so it never wins the
  // strict comparison in Approximate.
  if (ReorderBlocks(s, rom, ordered) != ReorderResult::Ok) return UINT64_MAX;
  EncodePass(LineMapper(s), ordered, encoded, nullptr);
  uint64_t count = 0;
  for (size_t y = 0; y < encoded.size(); ++y) {
    if (encoded[y] == eprom[y]) continue;
    if (positions.size() < keep) positions.push_back(y);
    ++count;
  }
  return count;
}

// Minimum-cost assignment of rows to columns (square, Hungarian method).
std::vector<int> Assign(const std::vector<std::vector<int64_t>>& cost) {
  const int n = static_cast<int>(cost.size());
  const int64_t inf = INT64_MAX / 4;
  std::vector<int64_t> u(n + 1), v(n + 1);
  // Rows and columns count from 1 here. p[j] is the row matched to column j, 0 while it is free;
  // column 0 only holds the row being inserted, and way[j] is the column before j on the path.
  std::vector<int> p(n + 1), way(n + 1);
  for (int i = 1; i <= n; ++i) {
    p[0] = i;
    int j0 = 0;
    std::vector<int64_t> minv(n + 1, inf);
    std::vector<bool> used(n + 1, false);
    do {
      used[j0] = true;
      const int i0 = p[j0];
      int64_t delta = inf;
      int j1 = 0;
      for (int j = 1; j <= n; ++j) {
        if (used[j]) continue;
        const int64_t cur = cost[i0 - 1][j - 1] - u[i0] - v[j];
        if (cur < minv[j]) {
          minv[j] = cur;
          way[j] = j0;
        }
        if (minv[j] < delta) {
          delta = minv[j];
          j1 = j;
        }
      }
      // Moving the potentials by delta keeps matched pairs at reduced cost zero and no pair below
      // zero, which is what makes the final matching minimal.
      for (int j = 0; j <= n; ++j) {
        if (used[j]) {
          u[p[j]] += delta;
          v[j] -= delta;
        } else {
          minv[j] -= delta;
        }
      }
      j0 = j1;
    } while (p[j0] != 0);
    // The path is walked back from the free column, each match moving one column along. With costs
    // {1,2},{1,5}, row 0 first takes column 0; inserting row 1 pushes it to column 1, for a total
    // of 3 instead of 6.
    do {
      const int j1 = way[j0];
      p[j0] = p[j1];
      j0 = j1;
    } while (j0);
  }
  std::vector<int> row_to_col(n);
  for (int j = 1; j <= n; ++j) row_to_col[p[j] - 1] = j - 1;
  return row_to_col;
}

std::array<uint8_t, 256> DataTable(const std::array<int, 8>& data) {
  std::array<uint8_t, 256> to{};
  for (int v = 1; v < 256; ++v)
    to[v] = static_cast<uint8_t>(to[v & (v - 1)] | (1 << data[std::countr_zero(unsigned(v))]));
  return to;
}

// How far apart the counts no wiring changes are (0 when they agree).
uint64_t InvariantDistance(const ImageStats& r, const ImageStats& e) {
  const auto dist = [](const std::array<uint32_t, 9>& a, const std::array<uint32_t, 9>& b) {
    uint64_t d = 0;
    // The counts are unsigned, so the larger is picked first; a plain difference would wrap
    // around.
    for (size_t i = 0; i < a.size(); ++i) d += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    return d;
  };
  uint64_t d = dist(BitDistanceCounts(r.bytes), BitDistanceCounts(e.bytes));
  std::vector<std::array<uint32_t, 9>> lr, le;
  for (const ByteHistogram& h : r.line_xor) lr.push_back(BitDistanceCounts(h));
  for (const ByteHistogram& h : e.line_xor) le.push_back(BitDistanceCounts(h));
  // Address wiring only changes which line carries which counts, so both lists are sorted before
  // they are compared pairwise.
  std::sort(lr.begin(), lr.end());
  std::sort(le.begin(), le.end());
  for (size_t i = 0; i < lr.size() && i < le.size(); ++i) d += dist(lr[i], le[i]);
  return d;
}

struct Closest {
  MappingSettings settings;
  uint64_t differing = UINT64_MAX;
  std::vector<uint64_t> positions;
};

// The wiring whose counts come nearest: the data maps whose byte counts
// differ least, then for each of them and each block choice the address map
// that differs least line by line (an assignment), the best few of which
// are encoded and compared byte by byte.
Closest Approximate(std::span<const uint8_t> rom, std::span<const uint8_t> eprom) {
  Closest best;
  const int lines = std::countr_zero(rom.size());
  const ImageStats rs = ComputeStats(rom, lines, nullptr);
  const ImageStats es = ComputeStats(eprom, lines, nullptr);
  const LineCounts cr = CountByLine(rom, lines), ce = CountByLine(eprom, lines);

  // All 40320 orders of the eight lines are scored. The array has to start in ascending order, or
  // next_permutation would skip the orders before it.
  std::vector<std::pair<int64_t, std::array<int, 8>>> data_maps;
  std::array<int, 8> data{0, 1, 2, 3, 4, 5, 6, 7};
  do {
    const std::array<uint8_t, 256> to = DataTable(data);
    int64_t cost = 0;
    for (int v = 0; v < 256; ++v)
      cost += std::llabs(static_cast<int64_t>(es.bytes[to[v]]) - rs.bytes[v]);
    data_maps.push_back({cost, data});
  } while (std::next_permutation(data.begin(), data.end()));
  // The sort is stable, so among equal costs the identity, generated first, stays ahead. Only four
  // maps go on, as each needs a cost matrix for every block choice.
  std::stable_sort(data_maps.begin(), data_maps.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  data_maps.resize(4);

  struct Candidate {
    int64_t cost;
    MappingSettings settings;
  };
  std::vector<Candidate> candidates;
  const std::vector<BlockChoice> blocks = BlockChoices(lines);
  std::vector<std::vector<int64_t>> cost(static_cast<size_t>(lines),
                                         std::vector<int64_t>(static_cast<size_t>(lines)));
  for (const auto& [data_cost, d] : data_maps) {
    const std::array<uint8_t, 256> to = DataTable(d);
    for (const BlockChoice& b : blocks) {
      for (int k = 0; k < lines; ++k) {
        const bool flipped = b.flipped >> k & 1;
        for (int l = 0; l < lines; ++l) {
          int64_t c = 0;
          for (int v = 0; v < 256; ++v) {
            if (rs.bytes[v] || es.bytes[to[v]]) {
              // A flipped line is set exactly where it was clear. If a value occurs 10 times, 3 of
              // them with line k set, the flipped count is 7.
              const int64_t n = flipped ? rs.bytes[v] - cr[v][k] : cr[v][k];
              c += std::llabs(n - ce[to[v]][l]);
            }
            // Flipping a line exchanges the two bytes of each pair along it but leaves their XOR
            // alone, so these counts need no adjustment for the block choice.
            if (rs.line_xor[k][v] || es.line_xor[l][to[v]])
              c += std::llabs(static_cast<int64_t>(rs.line_xor[k][v]) - es.line_xor[l][to[v]]);
          }
          cost[k][l] = c;
        }
      }
      const std::vector<int> address = Assign(cost);
      int64_t total = data_cost;
      MappingSettings s;
      s.AddressLines = lines;
      s.ResetLineMaps(lines);
      for (int k = 0; k < lines; ++k) {
        total += cost[k][address[k]];
        s.AddressLineMap[k] = address[k];
      }
      for (int bit = 0; bit < 8; ++bit) s.DataLineMap[bit] = d[bit];
      s.BlockOrderIndex = b.order;
      s.BlockSizeKB = b.block_kb;
      candidates.push_back({total, s});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; });
  // Count costs only estimate the fit, so the six cheapest candidates are encoded and the real
  // number of differing bytes decides. On a tie the cheaper candidate stays.
  for (size_t i = 0; i < candidates.size() && i < 6; ++i) {
    std::vector<uint64_t> positions;
    const uint64_t differing = Differing(candidates[i].settings, rom, eprom, positions, 4096);
    if (differing < best.differing) {
      best.settings = candidates[i].settings;
      best.differing = differing;
      best.positions = std::move(positions);
    }
  }
  return best;
}

// A data line of the EPROM that holds one level in every byte, while no
// bus line of the ROM does: -1 when there is none.
int StuckLine(const ImageStats& rs, const ImageStats& es, uint64_t n, int& level) {
  for (int e = 0; e < 8; ++e) {
    // The diagonal of both is the number of bytes with that bit set: 0 means the line is low
    // throughout, n means it is high throughout.
    const uint64_t set = es.both[e][e];
    if (set != 0 && set != n) continue;
    bool rom_has_it = false;
    // A ROM line with the same constant level could be wired here quite normally, so such an EPROM
    // line is not reported as stuck.
    for (int d = 0; d < 8; ++d) rom_has_it |= rs.both[d][d] == set;
    if (rom_has_it) continue;
    level = set == n ? 1 : 0;
    return e;
  }
  return -1;
}

void Keep(ClosestWiring& out, const MappingSettings& s, uint64_t differing,
          std::vector<uint64_t> positions) {
  out.settings = s;
  out.differing = differing;
  // Positions mapped back from a shifted dump come in rotated order, so they are sorted before the
  // list is cut to the lowest ones.
  std::sort(positions.begin(), positions.end());
  if (positions.size() > kOffsetsShown) positions.resize(kOffsetsShown);
  out.offsets = std::move(positions);
}

std::string Hex(uint64_t offset) {
  char text[24];
  std::snprintf(text, sizeof text, "%06llXh", static_cast<unsigned long long>(offset));
  return text;
}

}  // namespace

ClosestWiring FindClosestWiring(std::span<const uint8_t> rom, std::span<const uint8_t> eprom) {
  ClosestWiring out;
  const uint64_t n = rom.size();
  // Passing n twice tests the ROM's length alone; the EPROM's length is dealt with below, where
  // twice n is still allowed.
  if (CheckLearnLengths(n, n) != LearnFailure::None) return out;
  if (eprom.size() == 2 * n && std::equal(eprom.begin(), eprom.begin() + static_cast<ptrdiff_t>(n),
                                          eprom.begin() + static_cast<ptrdiff_t>(n))) {
    out.doubled = true;
    // The rest of the search works on the first half, even when no exact wiring is found for it.
    eprom = eprom.first(n);
    const LearnResult exact = LearnWiring(rom, eprom, nullptr);
    if (exact.failure == LearnFailure::None) {
      out.found = true;
      Keep(out, exact.settings, 0, {});
      return out;
    }
  }
  if (eprom.size() != n) return out;

  // A stuck data line: the ROM with one bus line held at that level is
  // learned exactly.
  {
    const ImageStats rs = ComputeStats(rom, 0, nullptr), es = ComputeStats(eprom, 0, nullptr);
    int level = 0;
    const int stuck = StuckLine(rs, es, n, level);
    if (stuck >= 0) {
      std::vector<uint8_t> held(rom.begin(), rom.end());
      for (int d = 0; d < 8 && !out.found; ++d) {
        const uint8_t bit = static_cast<uint8_t>(1u << d);
        for (size_t j = 0; j < n; ++j)
          held[j] = static_cast<uint8_t>(level ? (rom[j] | bit) : (rom[j] & ~bit));
        const LearnResult r = LearnWiring(held, eprom, nullptr);
        // The learned wiring must lead the held line to the stuck one; otherwise holding it does
        // not account for the constant level.
        if (r.failure != LearnFailure::None || r.settings.DataLineMap[d] != stuck) continue;
        std::vector<uint64_t> positions;
        // The count is taken against the real ROM, not the held copy, so it tells how many bytes
        // the stuck line spoils.
        const uint64_t differing = Differing(r.settings, rom, eprom, positions, kOffsetsShown);
        out.found = true;
        out.stuck_line = stuck;
        out.stuck_level = level;
        Keep(out, r.settings, differing, positions);
      }
      if (out.found) return out;
    }
  }

  Closest direct = Approximate(rom, eprom);
  // A dump shifted by a few bytes matches nothing directly; shifted back, it
  // differs only where it wrapped around.
  // The shift whose counts come nearest the ROM's is tried.
  if (direct.differing > std::max<uint64_t>(kLargestShift, n / 256) && n <= kLargestShiftedImage) {
    const int lines = std::countr_zero(n);
    const ImageStats rs = ComputeStats(rom, lines, nullptr);
    std::vector<uint8_t> back(n);
    // back[y] = eprom[(y - k) mod n]: the dump's byte 0 is the EPROM's byte k.
    const auto shift_back = [&](int k) {
      // A negative shift is turned into its equivalent below n, so the unsigned subtraction cannot
      // wrap. With n = 1024, a shift of -3 becomes 1021, and back[0] takes eprom[3].
      const size_t kk = static_cast<size_t>(k < 0 ? static_cast<int64_t>(n) + k : k);
      for (size_t y = 0; y < n; ++y) back[y] = eprom[(y + n - kk) % n];
      return kk;
    };
    int nearest = 0;
    uint64_t nearest_distance = UINT64_MAX;
    // Comparing counts that no wiring changes is much cheaper than approximating every rotation,
    // so only the nearest shift gets a full Approximate.
    for (int k = -kLargestShift; k <= kLargestShift; ++k) {
      if (k == 0) continue;
      shift_back(k);
      const uint64_t d = InvariantDistance(rs, ComputeStats(back, lines, nullptr));
      if (d < nearest_distance) {
        nearest_distance = d;
        nearest = k;
      }
    }
    for (int k : {nearest}) {
      const size_t kk = shift_back(k);
      Closest shifted = Approximate(rom, back);
      // A shift is accepted only if at most 32 bytes still differ and it beats the direct result.
      // That is well under the 4096 positions kept, so the list is complete here.
      if (shifted.differing <= static_cast<uint64_t>(2 * kLargestShift) &&
          shifted.differing < direct.differing) {
        // Positions in the rotated copy become offsets in the dump. With n = 1024 and a shift of
        // 3, position 1 becomes 1022.
        for (uint64_t& p : shifted.positions) p = (p + n - kk) % n;
        direct = std::move(shifted);
        out.shift = k;
      }
    }
  }
  // This also ends the case where no candidate could be encoded, since the count is then still
  // UINT64_MAX.
  if (direct.differing > n / 4) {
    out.shift = 0;
    return out;
  }
  out.found = true;
  Keep(out, direct.settings, direct.differing, std::move(direct.positions));
  return out;
}

std::string DescribeClosest(const ClosestWiring& c) {
  // Without a wiring nothing else is told, not even that the dump was doubled.
  if (!c.found) return "Nenhuma ligação chega perto: parece outra ROM.\n";
  std::string text;
  if (c.doubled)
    text += "A EPROM tem o dobro do tamanho da ROM e as suas metades são iguais: parece lida com "
            "o dobro do tamanho do chip; a ligação vale para a primeira metade.\n";
  if (c.stuck_line >= 0)
    text += "A via D" + std::to_string(c.stuck_line) + " da EPROM está sempre em " +
            std::to_string(c.stuck_level) + ": parece presa ou sem contato.\n";
  if (c.shift > 0)
    text += "A EPROM parece lida " + std::to_string(c.shift) + " bytes atrasada: o seu byte 0 é o byte " +
            std::to_string(c.shift) + " da EPROM.\n";
  if (c.shift < 0)
    text += "A EPROM parece lida " + std::to_string(-c.shift) + " bytes adiantada: o seu byte " +
            std::to_string(-c.shift) + " é o byte 0 da EPROM.\n";
  if (c.differing == 0) return text + "Com isso, a ligação mais próxima explica todos os bytes.\n";
  std::string offsets;
  for (size_t i = 0; i < c.offsets.size(); ++i) offsets += (i ? ", " : "") + Hex(c.offsets[i]);
  if (c.differing == 1)
    return text + "A ligação mais próxima explica todos os bytes menos 1, no endereço " + offsets +
           " da EPROM.\n";
  text += "A ligação mais próxima explica todos os bytes menos " + std::to_string(c.differing);
  // The list is complete when every differing byte has its offset: 16 differences are all named,
  // while for 17 the text says these are the first.
  text += c.differing <= c.offsets.size() ? ", nos endereços da EPROM: "
                                          : "; os primeiros nos endereços da EPROM: ";
  return text + offsets + ".\n";
}

}  // namespace pinswap
