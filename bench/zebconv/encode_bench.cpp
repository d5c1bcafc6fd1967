// The converter's colour encoders per 128 x 106 frame: the default ones and
// the least-error ones (-QUALITY, -DIFFUSE), on a photo-like picture, a
// screenshot and the worst cases (uniform noise; saturated one-pixel colour
// mixes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/zebconv/pictures.h"
#include "zebconv/encode.h"
#include "zebconv/quality.h"
#include "zebconv/scale.h"
#include "zebconv/stable.h"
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
// The default encoder's plain code (which EncodeYJK takes where there is no
// SSE2).
void BM_EncodeYJKPlain(benchmark::State& s) {
  Run(s, [](uint8_t* f, const uint8_t* p) { zebconv::EncodeYJKPlain(f, p, 128, 106); });
}
void BM_EncodeYJKDither(benchmark::State& s) {
  Run(s, [](uint8_t* f, const uint8_t* p) { zebconv::EncodeYJKDither(f, p, 128, 106); });
}
void BM_Quality(benchmark::State& s) {
  // The working memory lives from frame to frame, as in the writer.
  zebconv::QualitySearch search;
  Run(s, [&search](uint8_t* f, const uint8_t* p) {
    zebconv::EncodeQuality(search, f, p, 128, 106, false, false, false);
  });
}
void BM_QualityDither(benchmark::State& s) {
  // The working memory lives from frame to frame, as in the writer.
  zebconv::QualitySearch search;
  Run(s, [&search](uint8_t* f, const uint8_t* p) {
    zebconv::EncodeQuality(search, f, p, 128, 106, true, false, false);
  });
}
void BM_Diffuse(benchmark::State& s) {
  // The working memory lives from frame to frame, as in the writer.
  zebconv::QualitySearch search;
  Run(s, [&search](uint8_t* f, const uint8_t* p) {
    zebconv::EncodeQuality(search, f, p, 128, 106, false, false, true);
  });
}

// -STABLE's stabilizer alone, after the encoder: every frame the picture
// under fresh noise of +-4, its codes from the least-error encoder made
// beforehand (eight frames in turn).
void BM_Stabilize(benchmark::State& state) {
  const zebbench::TestPicture& p = Picture(int(state.range(0)));
  state.SetLabel(p.name);
  constexpr int kFrames = 8;
  std::vector<std::vector<uint8_t>> pictures, codes;
  uint32_t seed = 1;
  for (int n = 0; n < kFrames; ++n) {
    std::vector<uint8_t> picture = p.scaled;
    for (uint8_t& v : picture) {
      seed = seed * 1664525 + 1013904223;
      v = uint8_t(std::clamp(int(v) + int((seed >> 24) % 9) - 4, 0, 255));
    }
    std::vector<uint8_t> frame(zebformat::kFrameBytes);
    zebconv::EncodeQuality(frame.data(), picture.data(), 128, 106, false, false, false);
    pictures.push_back(picture);
    codes.push_back(frame);
  }
  zebconv::StableCodes stable;
  std::vector<uint8_t> frame(zebformat::kFrameBytes);
  int64_t n = 0;
  for (auto _ : state) {
    const int i = int(n % kFrames);
    std::copy(codes[i].begin(), codes[i].end(), frame.begin());
    stable.Stabilize(frame.data(), pictures[i].data(), 128, 106, false, n++);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
}

// The scaler on the source sizes people meet, to the 128 x 106 picture
// (only the part that is shown, as the converter asks for it).
void BM_Scale(benchmark::State& state) {
  static const int kSizes[][2] = {{640, 480}, {1280, 720}, {1920, 1080}, {3840, 2160}};
  const int sw = kSizes[state.range(0)][0], sh = kSizes[state.range(0)][1];
  state.SetLabel(std::to_string(sw) + "x" + std::to_string(sh));
  std::vector<uint8_t> rows(zebconv::SourceStride(sw) * sh);
  uint32_t seed = 1;
  for (auto& byte : rows) byte = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  zebconv::ImageScale scale = zebconv::MakeImageScale(sw, sh, 128, 106, true);
  std::vector<uint8_t> out(128 * 106 * 3);
  for (auto _ : state) {
    zebconv::ScaleImage(scale, out.data(), rows.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

// The down pass of 640 x 480 to 128 x 106 (FinishScale): the plain code and
// the SSE2 code.
template <bool kSse2>
void BM_DownPass(benchmark::State& state) {
  std::vector<uint8_t> rows(zebconv::SourceStride(640) * 480, 99);
  zebconv::ImageScale scale = zebconv::MakeImageScale(640, 480, 128, 106, true);
  std::vector<uint8_t> out(128 * 106 * 3);
  zebconv::ScaleImage(scale, out.data(), rows.data());
  for (auto _ : state) {
#if ZEBCONV_SCALE_SSE2
    if (kSse2) zebconv::FinishScaleSse2(scale, out.data());
    else
#endif
      zebconv::FinishScalePlain(scale, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DownPass<false>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DownPass<true>)->Unit(benchmark::kMicrosecond);

// One row reduced by the factors people meet (640, 1280, 1920 and 3840 to
// 128): the plain code and the SSE2 code.
template <bool kSse2>
void BM_ReduceRow(benchmark::State& state) {
  const int b = int(state.range(0));
  const zebconv::ResamplePlan plan = zebconv::MakeResamplePlan(128 * b, 128);
  std::vector<uint8_t> row(static_cast<size_t>(128) * b * 3, 77), out(128 * 3);
  for (auto _ : state) {
#if ZEBCONV_SCALE_SSE2
    if (kSse2) zebconv::ReduceRowSse2(plan, row.data(), out.data(), 0, 128);
    else
#endif
      zebconv::ReduceRowPlain(plan, row.data(), out.data(), 0, 128);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ReduceRow<false>)->Arg(5)->Arg(10)->Arg(15)->Arg(30);
BENCHMARK(BM_ReduceRow<true>)->Arg(5)->Arg(10)->Arg(15)->Arg(30);

BENCHMARK(BM_Scale)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeYJK)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeYJKPlain)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeYJKDither)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Quality)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QualityDither)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Diffuse)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Stabilize)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
