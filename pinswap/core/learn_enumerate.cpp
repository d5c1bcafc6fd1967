/*
 * Counts wirings by a backtracking search that rejects partial wirings as early as it can.
 * Enumerator first gathers the possible data maps into classes, then runs TryBlock for each class
 * and block choice: it finds candidates by fingerprint, sorts the ROM bytes into buckets by the
 * depth at which they become checkable, and Place descends line by line. Each complete placement
 * goes to Record, which updates the shared result. All steps draw on one work budget, and running
 * out of it or passing the count cap stops the search and leaves the count inexact.
 */
#include "pinswap/core/learn_enumerate.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <map>
#include <string>

namespace pinswap {

namespace {

// About 4.2 million units of work pass between two calls of the tick function.
constexpr int64_t kTickStride = int64_t{1} << 22;

// Scrambles a value-and-count pair so that the plain sum of such terms can serve as a fingerprint
// that does not depend on their order.
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

uint64_t Saturating(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The most common value of an image (the lowest of equals).
int Blank(const ImageStats& s) {
  return static_cast<int>(std::max_element(s.bytes.begin(), s.bytes.end()) - s.bytes.begin());
}

}  // namespace

LineCounts CountByLine(std::span<const uint8_t> image, int lines) {
  LineCounts count(256);
  const size_t n = image.size();
  // The lowest ten lines are counted byte by byte. Higher lines are constant within a chunk of
  // 1024 bytes, so one histogram per chunk serves them all. The image must hold exactly 2^lines
  // bytes, as whole chunks are read.
  const int low = std::min(lines, 10);
  const size_t chunk = size_t{1} << low;
  std::array<uint32_t, 256> h{};
  for (size_t c = 0; c * chunk < n; ++c) {
    h.fill(0);
    const uint8_t* p = image.data() + c * chunk;
    for (size_t o = 0; o < chunk; ++o) {
      ++h[p[o]];
      for (uint32_t bits = static_cast<uint32_t>(o); bits; bits &= bits - 1)
        ++count[p[o]][std::countr_zero(bits)];
    }
    for (uint32_t bits = static_cast<uint32_t>(c); bits; bits &= bits - 1) {
      const int k = low + std::countr_zero(bits);
      for (int v = 0; v < 256; ++v) count[v][k] += h[v];
    }
  }
  return count;
}

namespace {

// A data map and the others that act alike on the values the ROM holds.
struct DataClass {
  std::array<int, 8> data{};   // the representative: the fewest lines moved
  int moved = INT_MAX;
  std::array<uint8_t, 256> to_eprom{};
  // How many data maps the class stands for; each address wiring found counts this many times.
  uint64_t members = 0;
  // For each bus line, a mask of the EPROM lines that the members wire it to, not just the
  // representative.
  std::array<uint32_t, 8> seen{};
};

class Enumerator {
 public:
  Enumerator(std::span<const uint8_t> rom, std::span<const uint8_t> eprom, const ImageStats& rs,
             const ImageStats& es, int lines, const EnumerationLimits& limits,
             const std::function<void()>& tick)
      : rom_(rom), eprom_(eprom), rs_(rs), es_(es), lines_(lines), limits_(limits), tick_(tick),
        blocks_(BlockChoices(lines)) {
    // The default allows 32 units per ROM byte plus 2^29, so small images get ample work too. For
    // 1 MB that is 570425344 units.
    budget_ = limits.budget > 0 ? limits.budget
                                : 32 * static_cast<int64_t>(rom.size()) + (int64_t{1} << 29);
    next_tick_ = budget_ - kTickStride;
    blank_ = Blank(rs);
  }

  Enumeration Run() {
    FindDataClasses();
    // The data maps are searched to the end whatever the budget, so an empty list proves that no
    // wiring fits and zero is an exact count.
    if (classes_.empty()) {
      result_.complete = true;
      return result_;
    }
    count_rom_ = CountByLine(rom_, lines_);
    count_eprom_ = CountByLine(eprom_, lines_);
    // Each EPROM line gets two fingerprints, one from its counts per value and one from its pair
    // histogram. TryBlock sums the same terms for the ROM lines with values translated by the data
    // map, so lines that can correspond get equal sums.
    for (int l = 0; l < lines_; ++l) {
      uint64_t h = 0, hx = 0;
      for (int w = 0; w < 256; ++w) {
        if (es_.bytes[w]) h += Mix((uint64_t{1} << 40) * static_cast<uint64_t>(w) + count_eprom_[w][l]);
        if (es_.line_xor[l][w]) hx += Mix((uint64_t{1} << 41) * static_cast<uint64_t>(w) + es_.line_xor[l][w]);
      }
      hash_eprom_[l] = h;
      hash_xor_eprom_[l] = hx;
    }
    for (const DataClass& c : classes_) {
      cls_ = &c;
      for (size_t b = 0; b < blocks_.size() && !Stopped(); ++b) {
        block_index_ = b;
        TryBlock();
      }
      if (Stopped()) break;
    }
    result_.complete = !Stopped();
    return result_;
  }

 private:
  bool Stopped() const { return over_cap_ || budget_ < 0; }

  void Spend(int64_t cost) {
    budget_ -= cost;
    if (budget_ < next_tick_) {
      next_tick_ = budget_ - kTickStride;
      if (tick_) tick_();
    }
  }

  // Every data map whose byte counts agree, identity first, in classes.
  void FindDataClasses() {
    std::array<int, 8> data{};
    std::map<std::string, size_t> index;
    uint32_t used = 0;
    std::function<void(int)> place = [&](int d) {
      if (d == 8) {
        std::array<uint8_t, 256> to{};
        for (int v = 0; v < 256; ++v) {
          int r = 0;
          for (int b = 0; b < 8; ++b)
            if (v & (1 << b)) r |= 1 << data[b];
          to[v] = static_cast<uint8_t>(r);
        }
        Spend(256);
        for (int v = 0; v < 256; ++v)
          if (es_.bytes[to[v]] != rs_.bytes[v]) return;
        // The key lists the EPROM values of just those values the ROM holds, so maps with equal
        // keys act alike. If the ROM holds only 00h and FFh, all 40320 maps fall into one class.
        std::string key;
        for (int v = 0; v < 256; ++v)
          if (rs_.bytes[v]) key += static_cast<char>(to[v]);
        auto [it, added] = index.emplace(key, classes_.size());
        if (added) classes_.emplace_back();
        DataClass& c = classes_[it->second];
        int moved = 0;
        for (int b = 0; b < 8; ++b) moved += data[b] != b;
        // The strict comparison keeps the earlier map on a tie, and the identity, if it fits,
        // becomes the representative of its class.
        if (moved < c.moved) {
          c.moved = moved;
          c.data = data;
          c.to_eprom = to;
        }
        ++c.members;
        for (int b = 0; b < 8; ++b) c.seen[b] |= 1u << data[b];
        return;
      }
      for (int step = 0; step < 8; ++step) {
        // Tries the line's own number first and then the others in ascending order: for d = 2 the
        // order is 2, 0, 1, 3 and so on.
        const int e = step == 0 ? d : step - (step <= d ? 1 : 0);
        if (used & (1u << e)) continue;
        // The number of bytes with one line set, and with two lines set together, must agree. This
        // prunes most wrong branches before the full byte counts are compared at depth 8.
        if (es_.both[e][e] != rs_.both[d][d]) continue;
        bool fits = true;
        for (int p = 0; p < d && fits; ++p) fits = es_.both[e][data[p]] == rs_.both[d][p];
        if (!fits) continue;
        data[d] = e;
        used |= 1u << e;
        place(d + 1);
        used &= ~(1u << e);
      }
    };
    place(0);
  }

  void TryBlock() {
    const DataClass& c = *cls_;
    const uint32_t m = blocks_[block_index_].flipped;
    // Candidates of each bus line: equal counts per value, equal pair histograms.
    for (int k = 0; k < lines_; ++k) {
      uint64_t h = 0, hx = 0;
      const bool flipped = m >> k & 1;
      for (int v = 0; v < 256; ++v) {
        if (rs_.bytes[v]) {
          // Flipping a line swaps set and clear, so its count becomes the rest of the value's
          // occurrences.
          const uint32_t n = flipped ? rs_.bytes[v] - count_rom_[v][k] : count_rom_[v][k];
          h += Mix((uint64_t{1} << 40) * c.to_eprom[v] + n);
        }
        if (rs_.line_xor[k][v])
          hx += Mix((uint64_t{1} << 41) * c.to_eprom[v] + rs_.line_xor[k][v]);
      }
      cand_[k] = 0;
      for (int l = 0; l < lines_; ++l)
        if (hash_eprom_[l] == h && hash_xor_eprom_[l] == hx) cand_[k] |= 1u << l;
      // One line without a candidate rules out the whole block choice for this class, before the
      // cost of building buckets.
      if (cand_[k] == 0) {
        Spend(lines_ * 64);
        return;
      }
    }
    Spend(lines_ * 512);
    // Fewest candidates first.
    for (int k = 0; k < lines_; ++k) order_[k] = k;
    // Lines with few candidates go first, so wrong branches end near the top of the search.
    std::stable_sort(order_.begin(), order_.begin() + lines_, [&](int a, int b) {
      return std::popcount(cand_[a]) < std::popcount(cand_[b]);
    });
    BuildBuckets(m);
    for (auto& t : table_) t.fill(0);
    used_ = 0;
    // Bucket 0 can hold only flipped address 0. No line is set there, so it maps to EPROM address
    // 0 under any wiring and is checked before a line is placed.
    if (!CheckBucket(0)) return;
    Place(0);
  }

  // The ROM bytes that are not blank, by the depth at which the last line
  // of their (flipped) address is placed.
  void BuildBuckets(uint32_t m) {
    std::array<int, 24> pos{};
    for (int d = 0; d < lines_; ++d) pos[order_[d]] = d;
    // last[t][x] is the greatest depth among the lines set in byte t of an address, or -1 for
    // none. With the order 2, 0, 1, address 5 uses depths 0 and 1, so it goes to bucket 2, checked
    // once two lines are placed.
    std::array<std::array<int8_t, 256>, 3> last{};
    for (int t = 0; t < 3; ++t)
      for (int x = 0; x < 256; ++x) {
        int deepest = -1;
        for (int b = 0; b < 8; ++b)
          if ((x >> b & 1) && 8 * t + b < lines_) deepest = std::max(deepest, pos[8 * t + b]);
        last[t][x] = static_cast<int8_t>(deepest);
      }
    const auto bucket_of = [&](uint32_t u) {
      return 1 + std::max({last[0][u & 0xFF], last[1][(u >> 8) & 0xFF], last[2][(u >> 16) & 0xFF]});
    };
    // A counting sort: sizes are stored one slot further on, so that the running sum turns them
    // into start offsets. The extra slot marks the end of the last bucket.
    start_.assign(static_cast<size_t>(lines_) + 2, 0);
    const uint8_t* r = rom_.data();
    const size_t n = rom_.size();
    for (size_t j = 0; j < n; ++j)
      if (r[j] != blank_) ++start_[static_cast<size_t>(bucket_of(static_cast<uint32_t>(j) ^ m)) + 1];
    for (size_t b = 1; b < start_.size(); ++b) start_[b] += start_[b - 1];
    positions_.resize(start_.back());
    std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
    for (size_t j = 0; j < n; ++j) {
      if (r[j] == blank_) continue;
      const uint32_t u = static_cast<uint32_t>(j) ^ m;
      // The flipped address is stored, not the ROM offset; CheckBucket gets the offset back by
      // applying the same mask again.
      positions_[fill[static_cast<size_t>(bucket_of(u))]++] = u;
    }
    Spend(static_cast<int64_t>(n / 8));
    m_ = m;
  }

  bool CheckBucket(int bucket) {
    const uint32_t* p = positions_.data() + start_[static_cast<size_t>(bucket)];
    const uint32_t* end = positions_.data() + start_[static_cast<size_t>(bucket) + 1];
    const uint8_t* e = eprom_.data();
    const uint8_t* r = rom_.data();
    const auto& to = cls_->to_eprom;
    for (const uint32_t* q = p; q < end; ++q) {
      const uint32_t u = *q;
      // The three tables together translate an address by the lines placed so far. Every line set
      // in this bucket's addresses is already placed, so the result is final.
      const uint32_t y = table_[0][u & 0xFF] | table_[1][(u >> 8) & 0xFF] | table_[2][(u >> 16) & 0xFF];
      if (e[y] != to[r[u ^ m_]]) {
        Spend(q - p + 1);
        return false;
      }
    }
    Spend(end - p + 1);
    return true;
  }

  // Uses XOR, so a second call with the same arguments takes the line out again.
  void Assign(int k, int l) {
    auto& t = table_[static_cast<size_t>(k / 8)];
    const int bit = k % 8;
    for (int x = 0; x < 256; ++x)
      if (x >> bit & 1) t[x] ^= uint32_t{1} << l;
  }

  void Place(int depth) {
    if (Stopped()) return;
    if (depth == lines_) {
      Record();
      return;
    }
    const int k = order_[depth];
    uint32_t candidates = cand_[k] & ~used_;
    for (bool first = true; candidates != 0 && !Stopped(); first = false) {
      // The line's own number is tried first when it is a candidate, so wirings close to the
      // identity are found early.
      const int l = first && (candidates >> k & 1) ? k : std::countr_zero(candidates);
      candidates &= ~(1u << l);
      address_[k] = l;
      used_ |= 1u << l;
      Assign(k, l);
      if (CheckBucket(depth + 1)) Place(depth + 1);
      // Undone whether or not the branch succeeded, because the next candidate needs the tables
      // and the used mask as they were.
      Assign(k, l);
      used_ &= ~(1u << l);
    }
  }

  void Record() {
    SearchAnswer a;
    a.data = cls_->data;
    for (int k = 0; k < lines_; ++k) a.address[k] = address_[k];
    a.block = blocks_[block_index_];
    // Only the representative of a class is listed, although the count below includes all its
    // members.
    if (result_.answers.size() < limits_.keep) result_.answers.push_back(a);
    const int moved = MovedLines(a, lines_);
    if (result_.count == 0 || moved < best_moved_ ||
        (moved == best_moved_ && block_index_ < best_block_)) {
      result_.best = a;
      best_moved_ = moved;
      best_block_ = block_index_;
    }
    for (int d = 0; d < 8; ++d) result_.data_seen[d] |= cls_->seen[d];
    for (int k = 0; k < lines_; ++k) result_.address_seen[k] |= 1u << address_[k];
    // Block choices from index 63 on share the top bit, as a larger shift would be undefined.
    result_.blocks_seen |= uint64_t{1} << std::min<size_t>(block_index_, 63);
    // A class of 2 data maps with 6 fitting address wirings adds up to 12. The cap is tested after
    // the addition, so the final count may pass it by part of a class.
    result_.count = Saturating(result_.count, cls_->members);
    if (result_.count > limits_.count_cap) {
      over_cap_ = true;
      result_.over_cap = true;
    }
  }

  std::span<const uint8_t> rom_, eprom_;
  const ImageStats& rs_;
  const ImageStats& es_;
  const int lines_;
  const EnumerationLimits limits_;
  // Held by reference like the statistics, so the caller's objects must outlive the enumerator.
  const std::function<void()>& tick_;
  const std::vector<BlockChoice> blocks_;
  int64_t budget_ = 0, next_tick_ = 0;
  int blank_ = 0;
  bool over_cap_ = false;

  std::vector<DataClass> classes_;
  LineCounts count_rom_, count_eprom_;
  std::array<uint64_t, 24> hash_eprom_{}, hash_xor_eprom_{};

  const DataClass* cls_ = nullptr;
  size_t block_index_ = 0;
  uint32_t m_ = 0;
  std::array<uint32_t, 24> cand_{};
  std::array<int, 24> order_{};
  // Bucket b occupies positions_ from start_[b] up to, but not including, start_[b + 1].
  std::vector<size_t> start_;
  std::vector<uint32_t> positions_;
  std::array<std::array<uint32_t, 256>, 3> table_{};
  uint32_t used_ = 0;
  std::array<int, 24> address_{};

  Enumeration result_;
  int best_moved_ = INT_MAX;
  size_t best_block_ = 0;
};

}  // namespace

int MovedLines(const SearchAnswer& a, int lines) {
  int moved = 0;
  for (int d = 0; d < kDataLines; ++d) moved += a.data[d] != d;
  for (int k = 0; k < lines; ++k) moved += a.address[k] != k;
  return moved;
}

Enumeration EnumerateWirings(std::span<const uint8_t> rom, std::span<const uint8_t> eprom,
                             const ImageStats& rom_stats, const ImageStats& eprom_stats,
                             int lines, const EnumerationLimits& limits,
                             const std::function<void()>& tick) {
  Enumerator e(rom, eprom, rom_stats, eprom_stats, lines, limits, tick);
  return e.Run();
}

bool AnswerExplains(const SearchAnswer& a, std::span<const uint8_t> rom,
                    std::span<const uint8_t> eprom, const ImageStats& rs, const ImageStats& es,
                    int lines) {
  if (rom.size() != eprom.size()) return false;
  std::array<uint8_t, 256> to{};
  for (int v = 0; v < 256; ++v) {
    int r = 0;
    for (int b = 0; b < 8; ++b)
      if (v & (1 << b)) r |= 1 << a.data[b];
    to[v] = static_cast<uint8_t>(r);
  }
  // The loop below skips the most common value, so these counts are what rules out a wrong byte at
  // a skipped position.
  for (int v = 0; v < 256; ++v)
    if (es.bytes[to[v]] != rs.bytes[v]) return false;
  std::array<std::array<uint32_t, 256>, 3> table{};
  for (int k = 0; k < lines; ++k)
    for (int x = 0; x < 256; ++x)
      if (x >> (k % 8) & 1) table[static_cast<size_t>(k / 8)][x] |= uint32_t{1} << a.address[k];
  const int blank = Blank(rs);
  const uint32_t m = a.block.flipped;
  for (size_t j = 0; j < rom.size(); ++j) {
    if (rom[j] == blank) continue;
    const uint32_t u = static_cast<uint32_t>(j) ^ m;
    const uint32_t y = table[0][u & 0xFF] | table[1][(u >> 8) & 0xFF] | table[2][(u >> 16) & 0xFF];
    // The address comes from the answer as given, so it is bounded before the read.
    if (y >= eprom.size() || eprom[y] != to[rom[j]]) return false;
  }
  return true;
}

}  // namespace pinswap
