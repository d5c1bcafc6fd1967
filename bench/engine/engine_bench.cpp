// How long the player's picture chain takes per frame. Targets on one core:
// the whole DrawFrame chain (filter, contrast, brightness and grey on) under
// 0.3 ms and at most 5 times a plain DecodeYJK32 (BM_ChainOverDecode prints
// that ratio), decoding alone under 0.05 ms.
#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>
#include <random>
#include <vector>

#include "zebformat/frame.h"
#include "zebview/engine/control_work.h"
#include "zebview/engine/draw.h"
#include "zebview/engine/filters.h"
#include "zebview/engine/frame_reader.h"
#include "zebview/engine/yjk.h"

namespace {

using namespace zebformat;

// A picture with smooth areas and noise, so the filter's resemblance test
// goes both ways.
std::vector<uint8_t> TestYJK() {
  std::mt19937 rng(1);
  std::vector<uint8_t> yjk(kPictureBytes);
  for (size_t i = 0; i < yjk.size(); ++i) {
    int y = static_cast<int>(((i % 128) / 4 + (i / 128) / 8 + rng() % 3) & 31);
    yjk[i] = static_cast<uint8_t>(y << 3 | (rng() & 7));
  }
  return yjk;
}

std::vector<uint32_t> TestRGB() {
  std::vector<uint8_t> yjk = TestYJK();
  std::vector<uint32_t> rgb(kPixelCount);
  DecodeYJK32(rgb.data(), yjk.data());
  return rgb;
}

void BM_DecodeYJK32(benchmark::State& state) {
  std::vector<uint8_t> yjk = TestYJK();
  std::vector<uint32_t> rgb(kPixelCount);
  for (auto _ : state) {
    DecodeYJK32(rgb.data(), yjk.data());
    benchmark::DoNotOptimize(rgb.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DecodeYJK32)->Unit(benchmark::kMicrosecond);

void BM_LPF(benchmark::State& state) {
  std::vector<uint32_t> src = TestRGB(), dst(kPixelCount);
  for (auto _ : state) {
    LPF(dst.data(), src.data());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LPF)->Unit(benchmark::kMicrosecond);

void BM_Adjust(benchmark::State& state) {
  std::vector<uint32_t> src = TestRGB(), dst(kPixelCount);
  const int mono = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Adjust(dst.data(), src.data(), 7, -5, mono);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Adjust)->Arg(0)->Arg(1)->ArgName("mono")->Unit(benchmark::kMicrosecond);

// The whole chain into the picture buffer, as the video thread runs it
// (no surface attached, so nothing is shown).
void BM_DrawFrame(benchmark::State& state) {
  auto work = std::make_unique<ZEBCTRLWORK>();
  if (!CreateDIB(nullptr, work.get())) {
    state.SkipWithError("no picture buffer");
    return;
  }
  const bool all = state.range(0) != 0;
  work->bFilter = all;
  work->nContrast = all ? 7 : 0;
  work->nBright = all ? -5 : 0;
  work->bMono = all;
  std::vector<uint8_t> yjk = TestYJK();
  for (auto _ : state) {
    DrawFrame(work.get(), yjk.data());
    benchmark::DoNotOptimize(work->pBits);
    benchmark::ClobberMemory();
  }
  DeleteDIB(work.get());
}
BENCHMARK(BM_DrawFrame)->Arg(0)->Arg(1)->ArgName("filter_contrast_bright_mono")->Unit(benchmark::kMicrosecond);

// The same chain through the pure core, into a plain buffer: no record, no
// lock.
void BM_ComposePicture(benchmark::State& state) {
  const bool all = state.range(0) != 0;
  const PictureLook look{all ? 7 : 0, all ? -5 : 0, all ? 1 : 0, all ? 1 : 0};
  std::vector<uint8_t> yjk = TestYJK();
  std::vector<uint32_t> bits(kPixelCount);
  for (auto _ : state) {
    ComposePicture(bits.data(), yjk.data(), look);
    benchmark::DoNotOptimize(bits.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ComposePicture)->Arg(0)->Arg(1)->ArgName("filter_contrast_bright_mono")->Unit(benchmark::kMicrosecond);

// One interleaved frame as read from disk, turned into the planar form.
void BM_UnpackFrame(benchmark::State& state) {
  std::vector<uint8_t> raw(kFrameBytes), planar(kFrameBytes);
  std::vector<uint8_t> yjk = TestYJK();
  std::copy(yjk.begin(), yjk.end(), raw.begin());
  SetSampleCount(raw.data(), 1312);
  for (auto _ : state) {
    benchmark::DoNotOptimize(UnpackFrame(planar.data(), raw.data(), true));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_UnpackFrame)->Unit(benchmark::kMicrosecond);

// The whole chain against plain decoding, timed alternately in batches on the
// thread's CPU clock so that both see the same load; "ratio" is the chain's
// time over decoding's.
double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_ChainOverDecode(benchmark::State& state) {
  auto work = std::make_unique<ZEBCTRLWORK>();
  if (!CreateDIB(nullptr, work.get())) {
    state.SkipWithError("no picture buffer");
    return;
  }
  work->bFilter = 1;
  work->nContrast = 7;
  work->nBright = -5;
  work->bMono = 1;
  std::vector<uint8_t> yjk = TestYJK();
  std::vector<uint32_t> rgb(kPixelCount);
  constexpr int kBatch = 8;
  double decode = 0, chain = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kBatch; ++i) {
      DecodeYJK32(rgb.data(), yjk.data());
      benchmark::DoNotOptimize(rgb.data());
      benchmark::ClobberMemory();
    }
    const double t1 = ThreadSeconds();
    for (int i = 0; i < kBatch; ++i) {
      DrawFrame(work.get(), yjk.data());
      benchmark::DoNotOptimize(work->pBits);
      benchmark::ClobberMemory();
    }
    const double t2 = ThreadSeconds();
    decode += t1 - t0;
    chain += t2 - t1;
  }
  state.counters["ratio"] = decode > 0 ? chain / decode : 0;
  DeleteDIB(work.get());
}
BENCHMARK(BM_ChainOverDecode)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
