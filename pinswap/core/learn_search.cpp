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
  std::vector<BlockChoice> unique;
  for (const BlockChoice& c : all) {
    const bool seen = std::any_of(unique.begin(), unique.end(),
                                  [&](const BlockChoice& u) { return u.flipped == c.flipped; });
    if (!seen) unique.push_back(c);
  }
  return unique;
}

namespace {

constexpr int64_t kTickStride = int64_t{1} << 22;

class Search {
 public:
  Search(std::span<const uint8_t> rom, std::span<const uint8_t> eprom, const ImageStats& rs,
         const ImageStats& es, int lines, const std::function<Verdict(const SearchAnswer&)>& accept,
         const std::function<void()>& tick)
      : rom_(rom.data()), eprom_(eprom.data()), rs_(rs), es_(es), lines_(lines), accept_(accept),
        tick_(tick), budget_(48 * static_cast<int64_t>(rom.size()) + (int64_t{1} << 26)),
        next_tick_(budget_ - kTickStride),
        blocks_(BlockChoices(lines)) {}

  SearchOutcome Run(SearchAnswer& out) {
    PlaceDataLine(0);
    if (kept_) {
      out = kept_answer_;
      return SearchOutcome::Found;
    }
    return budget_ < 0 ? SearchOutcome::OutOfBudget : SearchOutcome::None;
  }

 private:
  bool Stop() const { return stopped_ || block_done_ || budget_ < 0; }

  // Data lines: bus bit d goes to an EPROM bit set in as many bytes, and
  // every pair of bits is set together as often on both sides.
  void PlaceDataLine(int d) {
    if (d == 8) {
      TryDataMap();
      return;
    }
    for (int step = 0; step < 8 && !Stop(); ++step) {
      const int e = step == 0 ? d : step - (step <= d ? 1 : 0);
      if (used_data_ & (1u << e)) continue;
      if (es_.both[e][e] != rs_.both[d][d]) continue;
      bool fits = true;
      for (int p = 0; p < d && fits; ++p) fits = es_.both[e][answer_.data[p]] == rs_.both[d][p];
      if (!fits) continue;
      answer_.data[d] = e;
      used_data_ |= 1u << e;
      PlaceDataLine(d + 1);
      used_data_ &= ~(1u << e);
    }
  }

  void TryDataMap() {
    for (int v = 0; v < 256; ++v) {
      int r = 0;
      for (int d = 0; d < 8; ++d)
        if (v & (1 << d)) r |= 1 << answer_.data[d];
      to_eprom_[v] = static_cast<uint8_t>(r);
    }
    for (int v = 0; v < 256; ++v)
      if (es_.bytes[to_eprom_[v]] != rs_.bytes[v]) return;
    budget_ -= int64_t{lines_} * lines_ * 16;
    if (!FindTargets()) return;
    for (const BlockChoice& b : blocks_) {
      block_ = b;
      block_done_ = false;
      ChooseFlips(0, 0);
      block_done_ = false;
      if (Stop()) return;
    }
    // Another data map could only differ in lines that cannot be told apart.
    if (kept_) stopped_ = true;
  }

  // targets_[k]: the EPROM lines whose histogram equals bus line k's, renamed
  // through the data map. Lines with equal histograms form a class, which
  // must have as many EPROM lines as bus lines.
  bool FindTargets() {
    for (int k = 0; k < lines_; ++k) {
      const ByteHistogram h = RenameBins(rs_.line_xor[k], to_eprom_);
      targets_[k] = 0;
      for (int l = 0; l < lines_; ++l)
        if (es_.line_xor[l] == h) targets_[k] |= 1u << l;
      if (targets_[k] == 0) return false;
    }
    classes_.clear();
    for (int k = 0; k < lines_; ++k) {
      int members = 0;
      for (int q = 0; q < lines_; ++q) members += targets_[q] == targets_[k];
      if (members != std::popcount(targets_[k])) return false;
      if (std::none_of(classes_.begin(), classes_.end(),
                       [&](uint32_t c) { return c == targets_[k]; }))
        classes_.push_back(targets_[k]);
    }
    // Lines with a single candidate first: the more of the image they span,
    // the sooner a wrong choice among the tied ones shows.
    order_.clear();
    for (int pass = 0; pass < 2; ++pass)
      for (int k = 0; k < lines_; ++k)
        if ((std::popcount(targets_[k]) == 1) == (pass == 0)) order_.push_back(k);
    return true;
  }

  // The EPROM address bits the block reordering flips are the targets of the
  // flipped bus lines. Within a class any f of its targets may be those, f
  // being how many of its bus lines are flipped: try each choice.
  void ChooseFlips(size_t class_index, uint32_t flips) {
    if (Stop()) return;
    if (class_index == classes_.size()) {
      flips_ = flips;
      StartPlacing();
      return;
    }
    const uint32_t targets = classes_[class_index];
    int wanted = 0;
    for (int k = 0; k < lines_; ++k)
      if (targets_[k] == targets && (block_.flipped >> k & 1)) ++wanted;
    ChooseSubset(class_index, targets, wanted, flips);
  }

  void ChooseSubset(size_t class_index, uint32_t remaining, int wanted, uint32_t flips) {
    if (Stop()) return;
    if (wanted == 0) {
      ChooseFlips(class_index + 1, flips);
      return;
    }
    if (std::popcount(remaining) < wanted) return;
    const uint32_t lowest = remaining & (~remaining + 1);
    ChooseSubset(class_index, remaining & ~lowest, wanted - 1, flips | lowest);
    ChooseSubset(class_index, remaining & ~lowest, wanted, flips);
  }

  void StartPlacing() {
    placed_ = 0;
    used_lines_ = 0;
    budget_ -= 1;
    if (eprom_[flips_] != to_eprom_[rom_[0]]) return;
    PlaceAddressLine(0);
  }

  void PlaceAddressLine(int index) {
    if (index == lines_) {
      answer_.block = block_;
      for (int q = 0; q < placed_; ++q)
        answer_.address[std::countr_zero(src_[q])] = std::countr_zero(dst_[q]);
      const Verdict v = accept_(answer_);
      if (v == Verdict::Reject) return;
      if (v != Verdict::Skip) {
        kept_ = true;
        kept_answer_ = answer_;
      }
      (v == Verdict::Stop ? stopped_ : block_done_) = true;
      return;
    }
    const int k = order_[index];
    const bool flipped = block_.flipped >> k & 1;
    // The identity first, then the other candidates in ascending order.
    uint32_t candidates = targets_[k] & ~used_lines_;
    for (int step = 0; candidates != 0 && !Stop(); ++step) {
      int l;
      if (step == 0 && (candidates >> k & 1)) {
        l = k;
      } else {
        l = std::countr_zero(candidates);
      }
      candidates &= ~(1u << l);
      if (((flips_ >> l) & 1) != static_cast<uint32_t>(flipped)) continue;
      if (!CheckNewHalf(uint32_t{1} << k, uint32_t{1} << l)) continue;
      src_[placed_] = uint32_t{1} << k;
      dst_[placed_] = uint32_t{1} << l;
      ++placed_;
      used_lines_ |= 1u << l;
      PlaceAddressLine(index + 1);
      --placed_;
      used_lines_ &= ~(1u << l);
    }
  }

  // Every bus address made of the lines placed so far plus line k: walks the
  // placed lines in Gray-code order, so each step changes one bit on each side.
  bool CheckNewHalf(uint32_t k_bit, uint32_t l_bit) {
    const uint32_t count = uint32_t{1} << placed_;
    uint32_t j = k_bit, pj = l_bit ^ flips_;
    for (uint32_t s = 0; s < count; ++s) {
      if (s > 0) {
        const int b = std::countr_zero(s);
        j ^= src_[b];
        pj ^= dst_[b];
      }
      if (eprom_[pj] != to_eprom_[rom_[j]]) {
        budget_ -= s + 1;
        return false;
      }
    }
    budget_ -= count;
    if (budget_ < next_tick_) {
      next_tick_ = budget_ - kTickStride;
      if (tick_) tick_();
    }
    return true;
  }

  const uint8_t* rom_;
  const uint8_t* eprom_;
  const ImageStats& rs_;
  const ImageStats& es_;
  const int lines_;
  const std::function<Verdict(const SearchAnswer&)>& accept_;
  const std::function<void()>& tick_;
  int64_t budget_;
  int64_t next_tick_;
  const std::vector<BlockChoice> blocks_;

  SearchAnswer answer_, kept_answer_;
  bool kept_ = false, stopped_ = false, block_done_ = false;
  uint32_t used_data_ = 0;
  std::array<uint8_t, 256> to_eprom_{};
  std::array<uint32_t, 24> targets_{};
  std::vector<uint32_t> classes_;
  std::vector<int> order_;
  BlockChoice block_;
  uint32_t flips_ = 0;
  int placed_ = 0;
  uint32_t used_lines_ = 0;
  std::array<uint32_t, 24> src_{}, dst_{};
};

}  // namespace

SearchOutcome SearchWiring(std::span<const uint8_t> rom, std::span<const uint8_t> eprom,
                           const ImageStats& rom_stats, const ImageStats& eprom_stats, int lines,
                           const std::function<Verdict(const SearchAnswer&)>& accept,
                           const std::function<void()>& tick, SearchAnswer& out) {
  Search search(rom, eprom, rom_stats, eprom_stats, lines, accept, tick);
  return search.Run(out);
}

}  // namespace pinswap
