#include "zebconv/scale.h"

#include <algorithm>
#include <new>
#include <numeric>


namespace zebconv {

ResamplePlan MakeResamplePlan(int n, int m) {
  ResamplePlan plan;
  plan.n = n;
  plan.m = m;
  int g = std::gcd(n, m);
  plan.a = m / g;
  plan.b = n / g;
  plan.first.reserve(static_cast<size_t>(m) + 1);
  plan.steps.reserve(static_cast<size_t>(n) + m);
  // The walk: start at source sample 0 with none of it used; each output
  // sample takes b units, from the rest of the current source sample on.
  int source = 0;
  int left = plan.a;
  for (int i = 0; i < m; ++i) {
    plan.first.push_back(static_cast<int>(plan.steps.size()));
    int need = plan.b;
    while (need > 0) {
      int t = std::min(need, left);
      plan.steps.push_back({source, t});
      need -= t;
      left -= t;
      if (left == 0) {
        ++source;
        left = plan.a;
      }
    }
  }
  plan.first.push_back(static_cast<int>(plan.steps.size()));
  plan.divide = SumDivider(plan.b);
  return plan;
}

namespace {

// A reduction by a whole number (a == 1): each output sample is the sum of
// b whole source samples in a row.
template <int kChannels>
void ReduceWhole(const ResamplePlan& plan, const uint8_t* src, size_t srcStep, uint8_t* dst,
                 size_t dstStep) {
  const int b = plan.b;
  for (int i = 0; i < plan.m; ++i) {
    int sum[kChannels] = {};
    const uint8_t* s = src + static_cast<size_t>(i) * b * srcStep;
    for (int j = 0; j < b; ++j, s += srcStep) {
      for (int c = 0; c < kChannels; ++c) sum[c] += s[c];
    }
    uint8_t* d = dst + static_cast<size_t>(i) * dstStep;
    for (int c = 0; c < kChannels; ++c) d[c] = static_cast<uint8_t>(plan.divide(sum[c]));
  }
}

template <int kChannels>
void ResampleFixed(const ResamplePlan& plan, const uint8_t* src, size_t srcStep, uint8_t* dst,
                   size_t dstStep) {
  if (plan.a == 1) {
    ReduceWhole<kChannels>(plan, src, srcStep, dst, dstStep);
    return;
  }
  const ResampleStep* steps = plan.steps.data();
  for (int i = 0; i < plan.m; ++i) {
    int sum[kChannels] = {};
    for (int k = plan.first[i], e = plan.first[i + 1]; k < e; ++k) {
      const uint8_t* s = src + static_cast<size_t>(steps[k].source) * srcStep;
      const int units = steps[k].units;
      for (int c = 0; c < kChannels; ++c) sum[c] += units * s[c];
    }
    uint8_t* d = dst + static_cast<size_t>(i) * dstStep;
    for (int c = 0; c < kChannels; ++c) d[c] = static_cast<uint8_t>(plan.divide(sum[c]));
  }
}

}  // namespace

void ResampleLine(const ResamplePlan& plan, const uint8_t* src, size_t srcStep, uint8_t* dst,
                  size_t dstStep, int channels) {
  switch (channels) {
    case 1:
      ResampleFixed<1>(plan, src, srcStep, dst, dstStep);
      break;
    case 2:
      ResampleFixed<2>(plan, src, srcStep, dst, dstStep);
      break;
    default:
      ResampleFixed<3>(plan, src, srcStep, dst, dstStep);
      break;
  }
}

ImageScale MakeImageScale(int sw, int sh, int w, int h) {
  ImageScale scale;
  scale.sw = sw;
  scale.sh = sh;
  scale.w = w;
  scale.h = h;
  scale.across = MakeResamplePlan(sw, w);
  scale.down = MakeResamplePlan(sh, h);
  return scale;
}

bool ScaleImage(const ImageScale& scale, uint8_t* picture, const uint8_t* rows) {
  const size_t outRow = static_cast<size_t>(scale.w) * 3;
  uint8_t* temp = new (std::nothrow) uint8_t[outRow * scale.sh];
  if (temp == nullptr) return false;
  // Across: every source row from sw to w pixels, rows packed.
  const size_t stride = SourceStride(scale.sw);
  for (int r = 0; r < scale.sh; ++r) {
    ResampleLine(scale.across, rows + r * stride, 3, temp + r * outRow, 3, 3);
  }
  // Down: every column from sh to h pixels. The walk is the same for every
  // column, so whole rows are summed at once.
  const ResamplePlan& down = scale.down;
  int* sums = new (std::nothrow) int[outRow];
  if (sums == nullptr) {
    delete[] temp;
    return false;
  }
  for (int i = 0; i < down.m; ++i) {
    std::fill(sums, sums + outRow, 0);
    for (int k = down.first[i]; k < down.first[i + 1]; ++k) {
      const ResampleStep& step = down.steps[k];
      const uint8_t* s = temp + static_cast<size_t>(step.source) * outRow;
      for (size_t x = 0; x < outRow; ++x) sums[x] += step.units * s[x];
    }
    uint8_t* d = picture + static_cast<size_t>(i) * outRow;
    for (size_t x = 0; x < outRow; ++x) d[x] = static_cast<uint8_t>(down.divide(sums[x]));
  }
  delete[] sums;
  delete[] temp;
  return true;
}

bool MonoImage(uint8_t* picture, int w, int h) {
  size_t pixels = static_cast<size_t>(w) * h;
  for (size_t i = 0; i < pixels; ++i) {
    uint8_t* p = picture + i * 3;
    uint8_t v = static_cast<uint8_t>(GreyValue(p[0], p[1], p[2]));
    p[0] = p[1] = p[2] = v;
  }
  return true;
}

}  // namespace zebconv
