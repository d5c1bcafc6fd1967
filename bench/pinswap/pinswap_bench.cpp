// The byte passes over a 16 MB image, the size of the largest EPROMs the
// address lists reach (24 lines). Target: 200 MB/s or more each way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "pinswap/core/blocks.h"
#include "pinswap/core/mapping.h"
#include "pinswap/core/pass.h"

namespace {

constexpr size_t kImageSize = 16 * 1024 * 1024;

pinswap::MappingSettings Wiring() {
  pinswap::MappingSettings s;
  s.AddressLines = 24;
  s.ResetLineMaps(24);
  std::mt19937 random(1);
  std::shuffle(s.AddressLineMap.begin(), s.AddressLineMap.begin() + 24, random);
  std::shuffle(s.DataLineMap.begin(), s.DataLineMap.end(), random);
  s.BlockSizeKB = 16;
  s.BlockOrderIndex = 2;
  return s;
}

std::vector<uint8_t> Image() {
  std::vector<uint8_t> image(kImageSize);
  std::mt19937 random(2);
  for (auto& b : image) b = static_cast<uint8_t>(random());
  return image;
}

// Counts what a window would do at each report, so nothing is optimised away.
class Observer : public pinswap::PassObserver {
 public:
  void ReportProgress(uint64_t i, uint64_t) override { benchmark::DoNotOptimize(i); }
  void ProcessEvents() override { ++events; }
  int events = 0;
};

void BM_EncodePass(benchmark::State& state) {
  const auto s = Wiring();
  const auto rom = Image();
  std::vector<uint8_t> eprom;
  Observer observer;
  for (auto _ : state) {
    pinswap::EncodePass(pinswap::LineMapper(s), rom, eprom, &observer);
    benchmark::DoNotOptimize(eprom.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageSize);
}

void BM_DecodePass(benchmark::State& state) {
  const auto s = Wiring();
  const auto eprom = Image();
  std::vector<uint8_t> rom;
  Observer observer;
  for (auto _ : state) {
    pinswap::DecodePass(pinswap::LineMapper(s), eprom, rom, &observer);
    benchmark::DoNotOptimize(rom.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageSize);
}

// Block order plus the pass, as a conversion runs them.
void BM_EncodeWithBlockOrder(benchmark::State& state) {
  const auto s = Wiring();
  const auto rom = Image();
  std::vector<uint8_t> ordered, eprom;
  for (auto _ : state) {
    pinswap::ReorderBlocks(s, rom, ordered);
    pinswap::EncodePass(pinswap::LineMapper(s), ordered, eprom, nullptr);
    benchmark::DoNotOptimize(eprom.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageSize);
}

BENCHMARK(BM_EncodePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeWithBlockOrder)->Unit(benchmark::kMillisecond);

}  // namespace
