// Learning the wiring from a ROM image and its EPROM image, 1 MB and 16 MB,
// every address and data line permuted and blocks reordered. Targets: 1 MB
// under 2 s, 16 MB under 20 s, on one core; sparse and near-constant chips
// of 16 MB under 5 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "pinswap/core/blocks.h"
#include "pinswap/core/learn.h"
#include "pinswap/core/mapping.h"
#include "pinswap/core/pass.h"
#include "pinswap/tests/test_util.h"

namespace {

pinswap::MappingSettings Wiring(int lines) {
  pinswap::MappingSettings s = pinswap::test::Identity(lines);
  std::mt19937 random(3);
  std::shuffle(s.AddressLineMap.begin(), s.AddressLineMap.begin() + lines, random);
  std::shuffle(s.DataLineMap.begin(), s.DataLineMap.end(), random);
  s.BlockSizeKB = 16;
  s.BlockOrderIndex = 1;
  return s;
}

// range(0): log2 of the size; range(1): 0 code, 1 a ROM padded with FFh in
// its upper half, 2 a sparse chip (FFh with 0.1 % code in scattered pieces),
// 3 a near-constant chip (FFh with one FEh).
void BM_Learn(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const size_t size = size_t{1} << lines;
  std::vector<uint8_t> rom;
  switch (state.range(1)) {
    case 0:
    case 1:
      rom = pinswap::test::CodeImage(state.range(1) ? size / 2 : size, 1);
      rom.resize(size, 0xFF);
      break;
    case 2:
      rom = pinswap::test::SparseImage(size, 1, 5);
      break;
    default:
      rom.assign(size, 0xFF);
      rom[size / 3] = 0xFE;
  }
  const pinswap::MappingSettings s = Wiring(lines);
  std::vector<uint8_t> ordered, eprom;
  pinswap::ReorderBlocks(s, rom, ordered);
  pinswap::EncodePass(pinswap::LineMapper(s), ordered, eprom, nullptr);
  for (auto _ : state) {
    const pinswap::LearnResult r = pinswap::LearnWiring(rom, eprom, nullptr);
    if (r.failure != pinswap::LearnFailure::None) state.SkipWithError("no wiring found");
    benchmark::DoNotOptimize(r.settings.AddressLineMap.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

BENCHMARK(BM_Learn)
    ->ArgNames({"lines", "padded"})
    ->Args({20, 0})
    ->Args({20, 1})
    ->Args({24, 0})
    ->Args({24, 1})
    ->Args({19, 2})
    ->Args({24, 2})
    ->Args({24, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
