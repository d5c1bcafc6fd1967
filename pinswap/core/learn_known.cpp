/*
 * Finds the wirings that place a few known ROM bytes on matching EPROM bytes. ParseKnownBytes
 * turns text into offset and value pairs, and LearnFromKnownBytes refuses contradictory ones
 * through KnownBytesProblem before handing a sorted list without repeats to KnownSearch. For each
 * block choice the search assigns bus address lines to EPROM lines one by one and backtracks once
 * a known byte cannot match, while data lines are narrowed by candidate masks rather than tried in
 * turn. One work budget covers the whole search, so it may stop with a count that is a lower
 * bound.
 */
#include "pinswap/core/learn_known.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <climits>
#include <cstdio>
#include <sstream>
#include <unordered_map>

#include "pinswap/core/learn_enumerate.h"
#include "pinswap/core/learn_search.h"

namespace pinswap {

namespace {

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Takes bare digits of the given base, without sign, prefix or spaces. Other characters become 99,
// which is above both bases used here and so fails.
bool ParseNumber(std::string text, int base, uint64_t limit, uint64_t& value) {
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : std::isxdigit(static_cast<unsigned char>(c))
                          ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                          : 99;
    if (digit >= base) return false;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    // Testing after each digit keeps value from wrapping: under a limit of UINT32_MAX it can reach
    // at most 16 times that plus 15 before this line.
    if (value > limit) return false;
  }
  return true;
}

bool ParseOffset(std::string text, uint64_t& value) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return ParseNumber(text.substr(2), 16, UINT32_MAX, value);
  // The final "h" decides the base: "4000h" is 16384, "4000" is 4000.
  if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H')) {
    text.pop_back();
    return ParseNumber(text, 16, UINT32_MAX, value);
  }
  return ParseNumber(text, 10, UINT32_MAX, value);
}

uint64_t Saturating(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
uint64_t SaturatingTimes(uint64_t a, uint64_t b) {
  return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b;
}

// How many data maps fit the candidate sets (a permanent, by subsets).
uint64_t DataMapCount(const std::array<uint8_t, 8>& cand) {
  // ways[s] counts how the first popcount(s) ROM data lines can take exactly the EPROM lines in s.
  // Adding a line gives a larger s, so one rising pass is enough. With all masks at 0xFF the
  // result is 8! = 40320.
  std::array<uint64_t, 256> ways{};
  ways[0] = 1;
  for (unsigned used = 0; used < 256; ++used) {
    if (ways[used] == 0) continue;
    const int d = std::popcount(used);
    if (d == 8) continue;
    for (uint8_t free = static_cast<uint8_t>(cand[d] & ~used); free; free &= free - 1)
      ways[used | (free & -free)] += ways[used];
  }
  return ways[255];
}

// The data map that fits, each line on its own number where it can.
bool FirstDataMap(const std::array<uint8_t, 8>& cand, std::array<int, 8>& data, int d = 0,
                  unsigned used = 0) {
  if (d == 8) return true;
  for (int step = 0; step < 8; ++step) {
    // Own number first, then the others in rising order: d = 2 tries 2, 0, 1, 3 and so on to 7.
    const int e = step == 0 ? d : step - (step <= d ? 1 : 0);
    if (!(cand[d] >> e & 1) || (used >> e & 1)) continue;
    data[d] = e;
    if (FirstDataMap(cand, data, d + 1, used | (1u << e))) return true;
  }
  return false;
}

// An object serves a single Run, because the budget, counts and seen masks accumulate. The spans
// are views, so the caller's arrays must stay alive until Run returns.
class KnownSearch {
 public:
  KnownSearch(std::span<const KnownByte> known, std::span<const uint8_t> eprom, int lines,
              const LearnOptions& options)
      : known_(known), eprom_(eprom), lines_(lines), options_(options),
        blocks_(BlockChoices(lines)) {}

  LearnResult Run() {
    for (size_t b = 0; b < blocks_.size() && !Stopped(); ++b) {
      block_ = b;
      TryBlock();
    }
    // After a stop, fitting is a lower bound; if it is still 0, that means too many choices and
    // not that no wiring fits.
    result_.fitting_exact = !Stopped();
    if (result_.fitting == 0) {
      result_.failure = Stopped() ? LearnFailure::TooManyChoices : LearnFailure::NoWiring;
      return result_;
    }
    result_.settings = best_;
    // The written one first.
    std::stable_partition(result_.alternatives.begin(), result_.alternatives.end(),
                          [&](const MappingSettings& s) {
                            return s.DataLineMap == best_.DataLineMap &&
                                   s.AddressLineMap == best_.AddressLineMap &&
                                   s.BlockOrderIndex == best_.BlockOrderIndex &&
                                   s.BlockSizeKB == best_.BlockSizeKB;
                          });
    for (int d = 0; d < 8; ++d)
      if (std::popcount(data_seen_[d]) > 1) result_.doubtful_data_lines.push_back(d);
    for (int k = 0; k < lines_; ++k)
      if (std::popcount(address_seen_[k]) > 1) result_.doubtful_address_lines.push_back(k);
    result_.doubtful_blocks = std::popcount(blocks_seen_) > 1;
    return result_;
  }

 private:
  bool Stopped() const { return result_.fitting_over_cap || budget_ < 0; }

  // Builds the tables for one block choice and starts placing lines. Xoring m into the offsets
  // folds the reordering in, so that a line map alone must then take each position to its EPROM
  // position.
  void TryBlock() {
    const uint32_t m = blocks_[block_].flipped;
    used_positions_.clear();
    uint32_t any = 0;
    for (const KnownByte& k : known_) {
      used_positions_.push_back({k.offset ^ m, k.value});
      any |= k.offset ^ m;
    }
    // Lines set in some known (flipped) offset, the most used first; the
    // others can go anywhere.
    order_.clear();
    for (int k = 0; k < lines_; ++k)
      if (any >> k & 1) order_.push_back(k);
    // Placing the most used lines first constrains more known bytes near the root of the search,
    // where cutting a branch saves most.
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
      const auto uses = [&](int k) {
        int n = 0;
        for (const auto& p : used_positions_) n += p.first >> k & 1;
        return n;
      };
      return uses(a) > uses(b);
    });
    std::array<int, 24> pos{};
    pos.fill(-1);
    for (size_t d = 0; d < order_.size(); ++d) pos[order_[d]] = static_cast<int>(d);
    buckets_.assign(order_.size() + 1, {});
    // A byte goes in the bucket of the depth at which its last set line is placed, when its EPROM
    // position becomes fixed. With positions 0, 1, 2, 3 and order 0, 1, bucket 0 gets position 0,
    // bucket 1 gets 1, and bucket 2 gets 2 and 3.
    for (const auto& p : used_positions_) {
      int deepest = -1;
      for (uint32_t bits = p.first; bits; bits &= bits - 1)
        deepest = std::max(deepest, pos[std::countr_zero(bits)]);
      buckets_[static_cast<size_t>(deepest + 1)].push_back(p);
    }
    // For each known byte, the EPROM positions it may land on: as many
    // address bits as its (flipped) offset, and a byte with as many bits as
    // the known one. Placing a line keeps only those that agree with it.
    reach_.assign(used_positions_.size(), {});
    for (uint32_t y = 0; y < eprom_.size(); ++y) {
      const int bits = std::popcount(y), value_bits = std::popcount(eprom_[y]);
      // Only the first kReachEntries bytes get a list, and a list that fills up is emptied below.
      // Reachable skips empty lists, so these limits weaken the pruning but lose no wiring.
      for (size_t i = 0; i < used_positions_.size() && i < kReachEntries; ++i) {
        const auto& [u, v] = used_positions_[i];
        if (std::popcount(u) == bits && std::popcount(v) == value_bits && reach_[i].size() < kReachMax)
          reach_[i].push_back(y);
      }
    }
    budget_ -= static_cast<int64_t>(eprom_.size());
    for (auto& r : reach_)
      if (r.size() >= kReachMax) r.clear();  // too many to help
    address_.fill(-1);
    used_ = 0;
    placed_ = 0;
    // Bit e of cand[d] means that ROM data line d may still be wired to EPROM data line e.
    std::array<uint8_t, 8> cand;
    cand.fill(0xFF);
    // Bucket 0 can hold only position 0, which lands on EPROM position 0 under any line map, so it
    // is tested before a line is placed.
    if (!Check(0, cand)) return;
    Place(0, cand);
  }

  // Every known byte can still land on an EPROM position that agrees with
  // the lines placed so far.
  bool Reachable() {
    for (size_t i = 0; i < reach_.size(); ++i) {
      if (reach_[i].empty()) continue;
      const uint32_t want = Map(used_positions_[i].first & placed_);
      bool any = false;
      for (uint32_t y : reach_[i])
        if ((y & used_) == want) {
          any = true;
          break;
        }
      budget_ -= static_cast<int64_t>(reach_[i].size() / 8 + 1);
      if (!any) return false;
    }
    return true;
  }

  // u may hold bits of placed lines only: address_ is -1 for the others, which is no valid shift
  // count.
  uint32_t Map(uint32_t u) const {
    uint32_t y = 0;
    for (uint32_t bits = u; bits; bits &= bits - 1) y |= 1u << address_[std::countr_zero(bits)];
    return y;
  }

  // Tests the bytes whose position the lines placed so far have just fixed, and narrows cand in
  // place.
  bool Check(size_t bucket, std::array<uint8_t, 8>& cand) {
    for (const auto& [u, v] : buckets_[bucket]) {
      --budget_;
      const uint32_t y = Map(u);
      if (y >= eprom_.size()) return false;
      const uint8_t e = eprom_[y];
      if (std::popcount(e) != std::popcount(v)) return false;
      for (int d = 0; d < 8; ++d) cand[d] &= (v >> d & 1) ? e : static_cast<uint8_t>(~e);
    }
    budget_ -= 64;
    // Masks that are each non-empty can still compete for the same EPROM line, so a complete map
    // must exist.
    return DataMapCount(cand) != 0;
  }

  // Depth-first over order_. address_, used_ and placed_ must be set before Reachable and Check,
  // which read them, and are restored after each try; cand needs no undoing, as each try narrows
  // its own copy.
  void Place(size_t depth, const std::array<uint8_t, 8>& cand) {
    if (Stopped()) return;
    if (depth == order_.size()) {
      Record(cand);
      return;
    }
    const int k = order_[depth];
    uint32_t free = ((uint32_t{1} << lines_) - 1) & ~used_;
    for (bool first = true; free && !Stopped(); first = false) {
      const int l = first && (free >> k & 1) ? k : std::countr_zero(free);
      free &= ~(1u << l);
      address_[k] = l;
      used_ |= 1u << l;
      placed_ |= 1u << k;
      std::array<uint8_t, 8> next = cand;
      if (Reachable() && Check(depth + 1, next)) Place(depth + 1, next);
      placed_ &= ~(1u << k);
      used_ &= ~(1u << l);
      address_[k] = -1;
    }
  }

  // Counts a family of wirings at once: the data maps cand allows, times n! for n free lines. With
  // 12 of 15 lines placed and one data map, it adds 3! = 6. The product saturates because 21! no
  // longer fits 64 bits.
  void Record(const std::array<uint8_t, 8>& cand) {
    // The lines no known offset sets take the EPROM lines left, in any order.
    std::vector<int> free_lines;
    for (int k = 0; k < lines_; ++k)
      if (address_[k] < 0) free_lines.push_back(k);
    uint64_t ways = DataMapCount(cand);
    for (size_t i = 1; i <= free_lines.size(); ++i) ways = SaturatingTimes(ways, i);
    result_.fitting = Saturating(result_.fitting, ways);
    if (result_.fitting > kFittingCap) result_.fitting_over_cap = true;

    MappingSettings s;
    s.AddressLines = lines_;
    s.ResetLineMaps(lines_);
    // One member stands for the family in the list and in the choice of the best.
    std::array<int, 8> data{};
    FirstDataMap(cand, data);
    for (int d = 0; d < 8; ++d) s.DataLineMap[d] = data[d];
    uint32_t left = ((uint32_t{1} << lines_) - 1) & ~used_;
    for (int k = 0; k < lines_; ++k) s.AddressLineMap[k] = address_[k];
    for (int k : free_lines) {  // its own number where it is left, else the lowest left
      const int l = (left >> k & 1) ? k : std::countr_zero(left);
      s.AddressLineMap[k] = l;
      left &= ~(1u << l);
    }
    s.BlockOrderIndex = blocks_[block_].order;
    s.BlockSizeKB = blocks_[block_].block_kb;
    // The whole mask can be merged: EPROM lines in it agree in all known bytes, and since a full
    // map exists, each of them occurs in some fitting map.
    for (int d = 0; d < 8; ++d) data_seen_[d] |= cand[d];
    // Two or more free lines can trade places, so setting all bits marks them doubtful in Run; a
    // lone free line has one place left.
    for (int k = 0; k < lines_; ++k)
      address_seen_[k] |= address_[k] >= 0      ? 1u << address_[k]
                          : free_lines.size() > 1 ? ~uint32_t{0}
                                                  : 1u << s.AddressLineMap[k];
    // The clamp keeps the shift within 64 bits.
    blocks_seen_ |= uint64_t{1} << std::min<size_t>(block_, 63);
    if (result_.alternatives.size() < options_.listed) result_.alternatives.push_back(s);
    SearchAnswer a;
    for (int d = 0; d < 8; ++d) a.data[d] = s.DataLineMap[d];
    for (int k = 0; k < lines_; ++k) a.address[k] = s.AddressLineMap[k];
    const int moved = MovedLines(a, lines_);
    // On equal moves the earlier find stays, which also favours the simpler block choice, as those
    // are tried first.
    if (moved < best_moved_ || (moved == best_moved_ && block_ < best_block_)) {
      best_moved_ = moved;
      best_block_ = block_;
      best_ = s;
    }
  }

  std::span<const KnownByte> known_;
  std::span<const uint8_t> eprom_;
  const int lines_;
  const LearnOptions options_;
  const std::vector<BlockChoice> blocks_;
  // Work units for the whole Run, not refilled per block choice; below zero the search stops.
  int64_t budget_ = int64_t{1} << 27;
  size_t block_ = 0;
  std::vector<std::pair<uint32_t, uint8_t>> used_positions_;
  std::vector<int> order_;
  std::vector<std::vector<std::pair<uint32_t, uint8_t>>> buckets_;
  std::array<int, 24> address_{};
  // used_ is indexed by EPROM line, placed_ by bus line.
  uint32_t used_ = 0, placed_ = 0;
  std::vector<std::vector<uint32_t>> reach_;
  static constexpr size_t kReachEntries = 64, kReachMax = size_t{1} << 16;
  LearnResult result_;
  MappingSettings best_;
  int best_moved_ = INT_MAX;
  size_t best_block_ = 0;
  std::array<uint32_t, 8> data_seen_{};
  std::array<uint32_t, 24> address_seen_{};
  uint64_t blocks_seen_ = 0;
};

}  // namespace

std::string KnownBytesParseMessage(const std::string& bad) {
  return "Bytes conhecidos inválidos: " + bad + " (escreva deslocamento:bytes, como 0:41,42;16:4D,53,58).";
}

// Blank items are skipped, but text with no item at all is refused. On failure, out may still hold
// the entries read before the bad item.
bool ParseKnownBytes(const std::string& text, std::vector<KnownByte>& out, std::string& bad) {
  out.clear();
  std::string items = text;
  std::replace(items.begin(), items.end(), '\n', ';');
  std::replace(items.begin(), items.end(), '\r', ';');
  std::stringstream stream(items);
  std::string item;
  while (std::getline(stream, item, ';')) {
    const std::string trimmed = Trim(item);
    if (trimmed.empty()) continue;
    // Set before parsing, so that every return inside the loop already names the item.
    bad = trimmed;
    const size_t colon = trimmed.find(':');
    if (colon == std::string::npos) return false;
    uint64_t offset = 0;
    if (!ParseOffset(Trim(trimmed.substr(0, colon)), offset)) return false;
    std::stringstream bytes(trimmed.substr(colon + 1));
    std::string byte;
    bool any = false;
    while (std::getline(bytes, byte, ',')) {
      uint64_t value = 0;
      const std::string b = Trim(byte);
      // An empty piece fails in ParseNumber, so "0:41,,42" is refused, while a comma at the very
      // end passes because getline yields nothing after it. The 64-bit offset lets a run past
      // UINT32_MAX be caught here instead of wrapping.
      if (b.size() > 2 || !ParseNumber(b, 16, 0xFF, value) || offset > UINT32_MAX) return false;
      out.push_back({static_cast<uint32_t>(offset++), static_cast<uint8_t>(value)});
      any = true;
    }
    if (!any) return false;
  }
  bad.clear();
  if (out.empty()) {
    bad = Trim(text);
    return false;
  }
  return true;
}

std::string KnownBytesProblem(std::span<const KnownByte> known, uint64_t eprom_size) {
  const auto hex = [](uint8_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", v);
    return std::string(text);
  };
  std::unordered_map<uint32_t, uint8_t> seen;
  seen.reserve(known.size());
  for (const KnownByte& k : known) {
    if (k.offset >= eprom_size)
      return "O endereço " + std::to_string(k.offset) +
             " dos bytes conhecidos passa do fim da imagem da EPROM (" +
             std::to_string(eprom_size / 1024) + " kB).";
    // emplace keeps the value already there, so later entries are compared with the first one
    // given for the offset.
    const auto [it, fresh] = seen.emplace(k.offset, k.value);
    if (!fresh && it->second != k.value)
      return "O byte conhecido no endereço " + std::to_string(k.offset) +
             " aparece duas vezes com valores diferentes (" + hex(it->second) + " e " +
             hex(k.value) + ").";
  }
  return {};
}

LearnResult LearnFromKnownBytes(std::span<const KnownByte> known, std::span<const uint8_t> eprom,
                                const LearnOptions& options) {
  LearnResult result;
  // The ROM is taken to be as long as the EPROM image, hence the same length twice.
  result.failure = CheckLearnLengths(eprom.size(), eprom.size());
  if (result.failure != LearnFailure::None) return result;
  // An offset past the image, or one offset with two values, fits no
  // wiring; the same byte twice is one.
  if (!KnownBytesProblem(known, eprom.size()).empty()) {
    result.failure = LearnFailure::NoWiring;
    return result;
  }
  // Equal offsets have equal values by now, so dropping repeats loses nothing and saves budget.
  std::vector<KnownByte> distinct(known.begin(), known.end());
  std::stable_sort(distinct.begin(), distinct.end(),
                   [](const KnownByte& a, const KnownByte& b) { return a.offset < b.offset; });
  distinct.erase(std::unique(distinct.begin(), distinct.end(),
                             [](const KnownByte& a, const KnownByte& b) {
                               return a.offset == b.offset;
                             }),
                 distinct.end());
  // For a power of two, countr_zero gives the number of address lines: 32768 bytes give 15.
  KnownSearch search(distinct, eprom, std::countr_zero(eprom.size()), options);
  return search.Run();
}

}  // namespace pinswap
