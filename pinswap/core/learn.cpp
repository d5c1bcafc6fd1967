#include "pinswap/core/learn.h"

#include <algorithm>
#include <bit>
#include <climits>

#include "pinswap/core/blocks.h"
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
  const auto by_bits = [](const ByteHistogram& h) { return BitDistanceCounts(h); };
  if (by_bits(r.bytes) != by_bits(e.bytes)) return false;
  std::vector<std::array<uint32_t, 9>> lr, le;
  for (const ByteHistogram& h : r.line_xor) lr.push_back(by_bits(h));
  for (const ByteHistogram& h : e.line_xor) le.push_back(by_bits(h));
  std::sort(lr.begin(), lr.end());
  std::sort(le.begin(), le.end());
  return lr == le;
}

// How many data and address lines are not wired to their own number.
int MovedLines(const SearchAnswer& a, int lines) {
  int moved = 0;
  for (int d = 0; d < kDataLines; ++d) moved += a.data[d] != d;
  for (int k = 0; k < lines; ++k) moved += a.address[k] != k;
  return moved;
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
  if (rom_length < kSmallestImage || rom_length > kLargestImage || !std::has_single_bit(rom_length))
    return LearnFailure::SizeNotPower;
  return LearnFailure::None;
}

bool WiringExplains(const MappingSettings& s, std::span<const uint8_t> rom,
                    std::span<const uint8_t> eprom) {
  if (rom.size() != eprom.size()) return false;
  if (CheckWiring(s, rom.size()) != WiringResult::Ok) return false;
  std::vector<uint8_t> ordered, encoded, decoded, back;
  if (ReorderBlocks(s, rom, ordered) != ReorderResult::Ok) return false;
  const LineMapper mapper(s);
  EncodePass(mapper, ordered, encoded, nullptr);
  if (!std::equal(encoded.begin(), encoded.end(), eprom.begin())) return false;
  DecodePass(mapper, eprom, decoded, nullptr);
  if (ReorderBlocks(s, decoded, back) != ReorderResult::Ok) return false;
  return std::equal(back.begin(), back.end(), rom.begin());
}

LearnResult LearnWiring(std::span<const uint8_t> rom, std::span<const uint8_t> eprom,
                        PassObserver* observer) {
  LearnResult result;
  const uint64_t n = rom.size();
  result.failure = CheckLearnLengths(n, eprom.size());
  if (result.failure != LearnFailure::None) return result;
  const int lines = std::countr_zero(n);
  Progress progress(observer, lines);
  const auto step = [&progress] { progress.Step(); };
  const ImageStats rs = ComputeStats(rom, lines, step);
  const ImageStats es = ComputeStats(eprom, lines, step);
  if (!InvariantsAgree(rs, es)) {
    result.failure = LearnFailure::NoWiring;
    return result;
  }

  result.data_groups = SwappableDataLines(rs);
  result.address_groups = SwappableAddressLines(rom, rs, lines);
  result.idle_address_lines = IdleAddressLines(rs, n, lines);
  // With address lines in doubt, several block orders may fit, each with its
  // own line map; the one that moves the fewest lines wins (the simpler block
  // choice on a tie). Otherwise the first answer is the only one.
  const bool in_doubt = !result.address_groups.empty() || !result.idle_address_lines.empty();
  int best_moved = INT_MAX;

  // Every candidate that matched address by address is checked once more
  // with the passes a conversion runs, so only a wiring that reproduces both
  // images can come out.
  SearchAnswer answer;
  const SearchOutcome outcome = SearchWiring(
      rom, eprom, rs, es, lines,
      [&](const SearchAnswer& a) {
        const int moved = MovedLines(a, lines);
        if (moved >= best_moved) return Verdict::Skip;
        if (!WiringExplains(SettingsOf(a, lines), rom, eprom)) return Verdict::Reject;
        best_moved = moved;
        return in_doubt && moved > 0 ? Verdict::Keep : Verdict::Stop;
      },
      [observer] {
        if (observer) observer->ProcessEvents();
      },
      answer);
  progress.Step();
  if (outcome != SearchOutcome::Found) {
    result.failure =
        outcome == SearchOutcome::None ? LearnFailure::NoWiring : LearnFailure::TooManyChoices;
    return result;
  }
  result.settings = SettingsOf(answer, lines);
  progress.Step();
  return result;
}

}  // namespace pinswap
