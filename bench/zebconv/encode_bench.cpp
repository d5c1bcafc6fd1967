// The converter's colour encoders per 128 x 106 frame: the default ones and
// the least-error ones (-QUALITY, -DIFFUSE), on a photo-like picture, a
// screenshot and the worst cases (uniform noise; saturated one-pixel colour
// mixes).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/zebconv/pictures.h"
#include "zebconv/encode.h"
#include "zebconv/quality.h"
#include "zebformat/frame.h"

namespace {

const zebbench::TestPicture& Picture(int which) {
  static const std::vector<zebbench::TestPicture> pictures = [] {
    std::vector<zebbench::TestPicture> all = zebbench::QualityPictures();
    std::vector<zebbench::TestPicture> p;
    for (const auto& q : all)
      if (q.name == "landscape" || q.name == "screenshot") p.push_back(q);
    p.push_back(zebbench::NoisePicture());
    p.push_back(zebbench::SaturatedMixPicture());
    return p;
  }();
  return pictures[which];
}

template <typename Encode>
void Run(benchmark::State& state, Encode encode) {
  const zebbench::TestPicture& p = Picture(int(state.range(0)));
  state.SetLabel(p.name);
  std::vector<uint8_t> frame(zebformat::kFrameBytes);
  for (auto _ : state) {
    encode(frame.data(), p.scaled.data());
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
}

void BM_EncodeYJK(benchmark::State& s) {
  Run(s, [](uint8_t* f, const uint8_t* p) { zebconv::EncodeYJK(f, p, 128, 106); });
}
void BM_EncodeYJKDither(benchmark::State& s) {
  Run(s, [](uint8_t* f, const uint8_t* p) { zebconv::EncodeYJKDither(f, p, 128, 106); });
}
void BM_Quality(benchmark::State& s) {
  Run(s, [](uint8_t* f, const uint8_t* p) { zebconv::EncodeQuality(f, p, 128, 106, false, false, false); });
}
void BM_QualityDither(benchmark::State& s) {
  Run(s, [](uint8_t* f, const uint8_t* p) { zebconv::EncodeQuality(f, p, 128, 106, true, false, false); });
}
void BM_Diffuse(benchmark::State& s) {
  Run(s, [](uint8_t* f, const uint8_t* p) { zebconv::EncodeQuality(f, p, 128, 106, false, false, true); });
}

BENCHMARK(BM_EncodeYJK)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeYJKDither)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Quality)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QualityDither)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Diffuse)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
