/*
 * Works out, from a ROM image and its EPROM image alone, a wiring that turns one into the other.
 * LearnWiring checks the lengths, gathers statistics of both images and compares what no wiring
 * can alter, and only then starts the enumeration. The best answer must pass WiringExplains, which
 * runs the real conversion both ways, before anything is reported. The remaining steps describe
 * how certain that answer is: alternatives, doubtful lines, exchangeable groups and a count of
 * fitting wirings.
 */
#include "pinswap/core/learn.h"

#include <algorithm>
#include <bit>
#include <climits>

#include "pinswap/core/blocks.h"
#include "pinswap/core/learn_enumerate.h"
#include "pinswap/core/learn_search.h"
#include "pinswap/core/learn_stats.h"
#include "pinswap/core/learn_symmetry.h"
#include "pinswap/core/messages.h"
#include "pinswap/core/wiring_check.h"

namespace pinswap {

namespace {

constexpr uint64_t kSmallestImage = 1024;
constexpr uint64_t kLargestImage = uint64_t{1} << kMaxAddressLines;

// Progress in steps: one histogram pass per address line of each image, then
// the search and its checks.
class Progress {
 public:
  Progress(PassObserver* observer, int lines) : observer_(observer), total_(2 * lines + 2) {}
  void Step() {
    ++done_;
    if (!observer_) return;
    // The reported total is one above the planned steps, so the bar never shows full: 10 address
    // lines plan 22 steps, and the last is reported as 22 of 23.
    observer_->ReportProgress(static_cast<uint64_t>(done_), static_cast<uint64_t>(total_) + 1);
    observer_->ProcessEvents();
  }

 private:
  PassObserver* observer_;
  int total_;
  int done_ = 0;
};

// What no wiring can change, compared before any search: the byte values
// sorted by their number of set bits, and the histograms of each address
// line with their bins gathered the same way.
bool InvariantsAgree(const ImageStats& r, const ImageStats& e) {
  // Exchanging data lines moves bits within a byte but keeps how many are set: 01h can become 80h,
  // never 03h. Gathering the bins by that number makes histograms comparable before the data
  // wiring is known.
  const auto by_bits = [](const ByteHistogram& h) { return BitDistanceCounts(h); };
  if (by_bits(r.bytes) != by_bits(e.bytes)) return false;
  std::vector<std::array<uint32_t, 9>> lr, le;
  for (const ByteHistogram& h : r.line_xor) lr.push_back(by_bits(h));
  for (const ByteHistogram& h : e.line_xor) le.push_back(by_bits(h));
  // Which ROM line matches which EPROM line is still unknown, so sorting drops the line order.
  // Agreement here does not prove that a wiring exists; disagreement proves that none does.
  std::sort(lr.begin(), lr.end());
  std::sort(le.begin(), le.end());
  return lr == le;
}

MappingSettings SettingsOf(const SearchAnswer& a, int lines) {
  MappingSettings s;
  s.AddressLines = lines;
  s.ResetLineMaps(lines);
  for (int d = 0; d < kDataLines; ++d) s.DataLineMap[d] = a.data[d];
  for (int k = 0; k < lines; ++k) s.AddressLineMap[k] = a.address[k];
  s.BlockOrderIndex = a.block.order;
  s.BlockSizeKB = a.block.block_kb;
  return s;
}

}  // namespace

const char* LearnMessage(LearnFailure f) {
  switch (f) {
    case LearnFailure::None: return "";
    case LearnFailure::SizesDiffer: return kMsgLearnSizesDiffer;
    case LearnFailure::SizeNotPower: return kMsgLearnSizeNotPower;
    case LearnFailure::NoWiring: return kMsgLearnNoWiring;
    case LearnFailure::TooManyChoices: return kMsgLearnTooManyChoices;
  }
  return "";
}

LearnFailure CheckLearnLengths(uint64_t rom_length, uint64_t eprom_length) {
  if (rom_length != eprom_length) return LearnFailure::SizesDiffer;
  // A whole number of kB is not enough: 3072 bytes are refused because no number of address lines
  // spans exactly that many.
  if (rom_length < kSmallestImage || rom_length > kLargestImage || !std::has_single_bit(rom_length))
    return LearnFailure::SizeNotPower;
  return LearnFailure::None;
}

LearnFailure CheckLearnFileLengths(uint64_t rom_length, uint64_t eprom_length) {
  const LearnFailure f = CheckLearnLengths(rom_length, eprom_length);
  // Also accepts an EPROM file exactly twice as long as a valid ROM, such as 65536 bytes for
  // 32768. The parity test is needed because 65537 / 2 also rounds down to 32768. LearnWiring
  // itself still demands equal lengths, so a doubled file cannot be passed to it whole.
  const bool doubled = f == LearnFailure::SizesDiffer && eprom_length / 2 == rom_length &&
                       eprom_length % 2 == 0 && CheckLearnLengths(rom_length, rom_length) == LearnFailure::None;
  return doubled ? LearnFailure::None : f;
}

bool WiringExplains(const MappingSettings& s, std::span<const uint8_t> rom,
                    std::span<const uint8_t> eprom) {
  // Must come first, as the comparisons below take only the start of the second range and rely on
  // equal lengths.
  if (rom.size() != eprom.size()) return false;
  if (CheckWiring(s, rom.size()) != WiringResult::Ok) return false;
  std::vector<uint8_t> ordered, encoded, decoded, back;
  // Encoding reorders the blocks before the line pass; decoding undoes this in reverse, with the
  // line pass first and the blocks after it.
  if (ReorderBlocks(s, rom, ordered) != ReorderResult::Ok) return false;
  const LineMapper mapper(s);
  EncodePass(mapper, ordered, encoded, nullptr);
  if (!std::equal(encoded.begin(), encoded.end(), eprom.begin())) return false;
  DecodePass(mapper, eprom, decoded, nullptr);
  if (ReorderBlocks(s, decoded, back) != ReorderResult::Ok) return false;
  return std::equal(back.begin(), back.end(), rom.begin());
}

LearnResult LearnWiring(std::span<const uint8_t> rom, std::span<const uint8_t> eprom,
                        PassObserver* observer, const LearnOptions& options) {
  LearnResult result;
  const uint64_t n = rom.size();
  result.failure = CheckLearnLengths(n, eprom.size());
  if (result.failure != LearnFailure::None) return result;
  // The length is a power of two here, so its trailing zero bits are the number of address lines:
  // 32768 gives 15.
  const int lines = std::countr_zero(n);
  Progress progress(observer, lines);
  const auto step = [&progress] { progress.Step(); };
  const ImageStats rs = ComputeStats(rom, lines, step);
  const ImageStats es = ComputeStats(eprom, lines, step);
  if (!InvariantsAgree(rs, es)) {
    result.failure = LearnFailure::NoWiring;
    return result;
  }

  EnumerationLimits limits;
  // At least one answer is kept even when the caller asks for none to be listed, and the limit on
  // alternatives below includes the best one.
  limits.keep = std::max<size_t>(1, options.listed);
  limits.count_cap = kFittingCap;
  const Enumeration found = EnumerateWirings(rom, eprom, rs, es, lines, limits, [observer] {
    if (observer) observer->ProcessEvents();
  });
  progress.Step();
  if (found.count == 0) {
    // Finding nothing proves that no wiring exists only if the enumeration ran to its end;
    // otherwise it merely gave up.
    result.failure = found.complete ? LearnFailure::NoWiring : LearnFailure::TooManyChoices;
    return result;
  }
  result.settings = SettingsOf(found.best, lines);
  // The written wiring is checked once more with the passes a conversion
  // runs, so only a wiring that reproduces both images can come out.
  if (!WiringExplains(result.settings, rom, eprom)) {
    result.failure = LearnFailure::NoWiring;
    return result;
  }
  result.fitting = found.count;
  result.fitting_exact = found.complete;
  result.fitting_over_cap = found.over_cap;
  result.alternatives.push_back(result.settings);
  for (const SearchAnswer& a : found.answers) {
    const MappingSettings s = SettingsOf(a, lines);
    // The best answer already heads the list, so its repeat is skipped. Blocks are compared by
    // flipped, not by the order and size written to the settings.
    const bool same = s.DataLineMap == result.settings.DataLineMap &&
                      s.AddressLineMap == result.settings.AddressLineMap &&
                      a.block.flipped == found.best.block.flipped;
    if (!same && result.alternatives.size() < limits.keep) result.alternatives.push_back(s);
  }
  for (int d = 0; d < kDataLines; ++d)
    if (std::popcount(found.data_seen[d]) > 1) result.doubtful_data_lines.push_back(d);
  for (int k = 0; k < lines; ++k)
    if (std::popcount(found.address_seen[k]) > 1) result.doubtful_address_lines.push_back(k);
  result.doubtful_blocks = std::popcount(found.blocks_seen) > 1;

  // Lines named as exchangeable are those whose exchange in the written
  // wiring still explains the images (an exchange that keeps the ROM as it
  // is may still move its blocks).
  result.data_groups = SwappableDataLines(rs);
  // These groups come from the ROM alone, so each is divided again by trial against both images.
  // If in {3, 5, 7} only exchanging 3 with 5 still fits, {3, 5} is reported; 7 then starts a group
  // of its own and is dropped for being alone.
  for (const std::vector<int>& group : SwappableAddressLines(rom, rs, lines)) {
    std::vector<bool> taken(group.size(), false);
    for (size_t a = 0; a < group.size(); ++a) {
      if (taken[a]) continue;
      std::vector<int> kept{group[a]};
      for (size_t b = a + 1; b < group.size(); ++b) {
        if (taken[b]) continue;
        // Each trial starts from a fresh copy of the best answer, so exchanges do not build up.
        SearchAnswer swapped = found.best;
        std::swap(swapped.address[group[a]], swapped.address[group[b]]);
        if (AnswerExplains(swapped, rom, eprom, rs, es, lines)) {
          kept.push_back(group[b]);
          taken[b] = true;
        }
      }
      if (kept.size() > 1) result.address_groups.push_back(std::move(kept));
    }
  }
  result.idle_address_lines = IdleAddressLines(rs, n, lines);
  // Each group's lines can be ordered in every way: when the count stopped
  // early, that many wirings fit at least.
  if (!result.fitting_exact) {
    // Multiplies the factorials of the group sizes: groups of 3 and 2 lines give 6 * 2 = 12
    // orders, which replaces a smaller count. Multiplying stops once the product passes
    // kFittingCap, which keeps it from running away.
    uint64_t orders = 1;
    for (const auto* groups : {&result.data_groups, &result.address_groups})
      for (const std::vector<int>& g : *groups)
        for (uint64_t f = 2; f <= g.size() && orders <= kFittingCap; ++f) orders *= f;
    if (orders > result.fitting) result.fitting = orders;
    if (orders > kFittingCap) result.fitting_over_cap = true;
  }
  progress.Step();
  return result;
}

}  // namespace pinswap
