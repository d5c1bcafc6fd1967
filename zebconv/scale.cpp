#include "zebconv/scale.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

#include "zebconv/encode.h"

#if ZEBCONV_SCALE_SSE2
#include <emmintrin.h>
#endif

namespace zebconv {

namespace {

// q = (n * m) >> 16 >> shift, with m < 2^16, equals n / d for every n up to
// 255 * d: the magic is found when (255 * d) * (m * d - 2^k) < 2^k, k = 16 +
// shift (then n * m / 2^k stays below the next whole quotient). False when
// no 16-bit magic will do.
bool SixteenBitDivider(int d, uint16_t* m, int* shift) {
  if (d < 2 || d > 257) return false;
  const uint64_t most = uint64_t{255} * static_cast<uint64_t>(d);
  for (int k = 16; k < 32; ++k) {
    const uint64_t power = uint64_t{1} << k;
    const uint64_t magic = (power + static_cast<uint64_t>(d) - 1) / static_cast<uint64_t>(d);
    if (magic > 0xffff) return false;
    if (most * (magic * static_cast<uint64_t>(d) - power) < power) {
      *m = static_cast<uint16_t>(magic);
      *shift = k - 16;
      return true;
    }
  }
  return false;
}

}  // namespace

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
  SixteenBitDivider(plan.b, &plan.magic16, &plan.shift16);
  return plan;
}

namespace {

// A reduction by a whole number (a == 1): each output sample is the sum of
// b whole source samples in a row.
template <int kChannels>
void ReduceWhole(const ResamplePlan& plan, const uint8_t* src, size_t srcStep, uint8_t* dst,
                 size_t dstStep, int i0, int i1) {
  const int b = plan.b;
  for (int i = i0; i < i1; ++i) {
    int sum[kChannels] = {};
    const uint8_t* s = src + static_cast<size_t>(i) * b * srcStep;
    for (int j = 0; j < b; ++j, s += srcStep) {
      for (int c = 0; c < kChannels; ++c) sum[c] += s[c];
    }
    uint8_t* d = dst + static_cast<size_t>(i - i0) * dstStep;
    for (int c = 0; c < kChannels; ++c) d[c] = static_cast<uint8_t>(plan.divide(sum[c]));
  }
}

// ReduceWhole over packed pixels (3 bytes each, in and out): the common
// reduction of a picture row, with the steps known to the compiler (and the
// factor too, for the usual small ones).
template <int kB>
void ReducePackedFixed(const SumDivider divide, int b, const uint8_t* src, uint8_t* dst,
                       int i0, int i1) {
  if constexpr (kB > 0) b = kB;
  const uint8_t* s = src + static_cast<size_t>(i0) * b * 3;
  for (int i = i0; i < i1; ++i, dst += 3) {
    int s0 = 0, s1 = 0, s2 = 0;
#pragma GCC unroll 8
    for (int j = 0; j < b; ++j, s += 3) {
      s0 += s[0];
      s1 += s[1];
      s2 += s[2];
    }
    dst[0] = static_cast<uint8_t>(divide(s0));
    dst[1] = static_cast<uint8_t>(divide(s1));
    dst[2] = static_cast<uint8_t>(divide(s2));
  }
}

// Output samples i0..i1 - 1 of the line, written from `dst` on.
template <int kChannels>
void ResampleFixed(const ResamplePlan& plan, const uint8_t* src, size_t srcStep, uint8_t* dst,
                   size_t dstStep, int i0, int i1) {
  if (plan.a == 1) {
    if (plan.b == 1 && srcStep == kChannels && dstStep == kChannels) {
      std::memcpy(dst, src + static_cast<size_t>(i0) * kChannels,
                  static_cast<size_t>(i1 - i0) * kChannels);
      return;
    }
    ReduceWhole<kChannels>(plan, src, srcStep, dst, dstStep, i0, i1);
    return;
  }
  const ResampleStep* steps = plan.steps.data();
  for (int i = i0; i < i1; ++i) {
    int sum[kChannels] = {};
    for (int k = plan.first[i], e = plan.first[i + 1]; k < e; ++k) {
      const uint8_t* s = src + static_cast<size_t>(steps[k].source) * srcStep;
      const int units = steps[k].units;
      for (int c = 0; c < kChannels; ++c) sum[c] += units * s[c];
    }
    uint8_t* d = dst + static_cast<size_t>(i - i0) * dstStep;
    for (int c = 0; c < kChannels; ++c) d[c] = static_cast<uint8_t>(plan.divide(sum[c]));
  }
}

}  // namespace

void ResampleLine(const ResamplePlan& plan, const uint8_t* src, size_t srcStep, uint8_t* dst,
                  size_t dstStep, int channels) {
  switch (channels) {
    case 1:
      ResampleFixed<1>(plan, src, srcStep, dst, dstStep, 0, plan.m);
      break;
    case 2:
      ResampleFixed<2>(plan, src, srcStep, dst, dstStep, 0, plan.m);
      break;
    default:
      ResampleFixed<3>(plan, src, srcStep, dst, dstStep, 0, plan.m);
      break;
  }
}

void ReduceRowPlain(const ResamplePlan& plan, const uint8_t* src, uint8_t* dst, int i0, int i1) {
  switch (plan.b) {
    case 2: return ReducePackedFixed<2>(plan.divide, 2, src, dst, i0, i1);
    case 3: return ReducePackedFixed<3>(plan.divide, 3, src, dst, i0, i1);
    case 4: return ReducePackedFixed<4>(plan.divide, 4, src, dst, i0, i1);
    case 5: return ReducePackedFixed<5>(plan.divide, 5, src, dst, i0, i1);
    case 6: return ReducePackedFixed<6>(plan.divide, 6, src, dst, i0, i1);
    case 8: return ReducePackedFixed<8>(plan.divide, 8, src, dst, i0, i1);
    // 1280, 1920 and 3840 pixels to 128.
    case 10: return ReducePackedFixed<10>(plan.divide, 10, src, dst, i0, i1);
    case 15: return ReducePackedFixed<15>(plan.divide, 15, src, dst, i0, i1);
    case 30: return ReducePackedFixed<30>(plan.divide, 30, src, dst, i0, i1);
    default: return ReducePackedFixed<0>(plan.divide, plan.b, src, dst, i0, i1);
  }
}

#if ZEBCONV_SCALE_SSE2
namespace {

// keep[r]: the first 3r bytes of a 16-byte load.
struct LoadMasks {
  __m128i keep[6];
  LoadMasks() {
    for (int r = 0; r <= 5; ++r) {
      alignas(16) uint8_t m[16] = {};
      for (int k = 0; k < 3 * r; ++k) m[k] = 0xff;
      keep[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
    }
  }
};

// The three channel sums (lanes 0..2) of the b pixels from `s` on, five
// pixels (15 bytes) per 16-byte load. The sums are 16-bit, which holds
// 255 * b for b <= 257. Reads 16 bytes from the start of the last, partial
// load on. kB is b when the compiler is to know it (0: not known).
template <int kB>
inline __m128i GroupSums(const LoadMasks& masks, const uint8_t* s, int b) {
  if constexpr (kB > 0) b = kB;
  const __m128i zero = _mm_setzero_si128();
  // Lanes of `lo` hold bytes 0..7 of the loads, lanes of `hi` bytes 8..15,
  // each summed over the loads (every load starts at a pixel).
  __m128i lo = zero, hi = zero;
  const int full = b / 5, left = b % 5;
  for (int q = 0; q < full; ++q, s += 15) {
    const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), masks.keep[5]);
    lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
    hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
  }
  if (left > 0) {
    const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), masks.keep[left]);
    lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
    hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
  }
  // Byte k is channel k % 3. Bytes 9..14 move to lanes 0..5 (channels
  // agree), byte 8 (channel 2) to lane 2; then lanes 0..7 hold channels
  // 0 1 2 0 1 2 0 1 and lanes three apart are summed.
  const __m128i lane2 = _mm_setr_epi16(0, 0, -1, 0, 0, 0, 0, 0);
  __m128i t = _mm_add_epi16(lo, _mm_srli_si128(hi, 2));
  t = _mm_add_epi16(t, _mm_and_si128(_mm_slli_si128(hi, 4), lane2));
  return _mm_add_epi16(_mm_add_epi16(t, _mm_srli_si128(t, 6)), _mm_srli_si128(t, 12));
}

template <int kB>
void ReduceGroupsSse2(const SumDivider divide, int b, uint16_t magic, int shift, const uint8_t* s,
                      uint8_t* dst, int count) {
  if constexpr (kB > 0) b = kB;
  static const LoadMasks masks;
  const size_t group = static_cast<size_t>(b) * 3;
  auto put = [&divide](__m128i sums, uint8_t* d) {
    const uint32_t bg = static_cast<uint32_t>(_mm_cvtsi128_si32(sums));
    d[0] = static_cast<uint8_t>(divide(static_cast<int>(bg & 0xffff)));
    d[1] = static_cast<uint8_t>(divide(static_cast<int>(bg >> 16)));
    d[2] = static_cast<uint8_t>(divide(_mm_extract_epi16(sums, 2)));
  };
  // Two groups at a time, so that one's sums are made while the other's
  // are divided.
  int i = 0;
  if (magic != 0) {
    // Both groups' sums in lanes 0..5, divided at once by a multiply.
    const __m128i m = _mm_set1_epi16(static_cast<short>(magic));
    const __m128i bits = _mm_cvtsi32_si128(shift);
    const __m128i first3 = _mm_setr_epi16(-1, -1, -1, 0, 0, 0, 0, 0);
    for (; i + 2 <= count; i += 2, s += 2 * group, dst += 6) {
      const __m128i first = GroupSums<kB>(masks, s, b);
      const __m128i second = GroupSums<kB>(masks, s + group, b);
      const __m128i sums = _mm_or_si128(_mm_and_si128(first, first3), _mm_slli_si128(second, 6));
      const __m128i q = _mm_srl_epi16(_mm_mulhi_epu16(sums, m), bits);
      const __m128i bytes = _mm_packus_epi16(q, q);
      const uint32_t low = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
      const uint16_t high = static_cast<uint16_t>(_mm_extract_epi16(bytes, 2));
      std::memcpy(dst, &low, 4);
      std::memcpy(dst + 4, &high, 2);
    }
  }
  for (; i + 2 <= count; i += 2, s += 2 * group, dst += 6) {
    const __m128i first = GroupSums<kB>(masks, s, b);
    const __m128i second = GroupSums<kB>(masks, s + group, b);
    put(first, dst);
    put(second, dst + 3);
  }
  if (i < count) put(GroupSums<kB>(masks, s, b), dst);
}

}  // namespace

void ReduceRowSse2(const ResamplePlan& plan, const uint8_t* src, uint8_t* dst, int i0, int i1) {
  const int b = plan.b;
  if (b > 257) return ReduceRowPlain(plan, src, dst, i0, i1);
  // The last load of a group reaches 16 bytes past its start; groups whose
  // loads would pass the end of the row are left to the plain code.
  const size_t group = static_cast<size_t>(b) * 3;
  const size_t reach = static_cast<size_t>(b - 1) / 5 * 15 + 16;
  const size_t rowBytes = static_cast<size_t>(plan.n) * 3;
  int end = i0;
  if (rowBytes >= reach)
    end = std::clamp(static_cast<int>((rowBytes - reach) / group) + 1, i0, i1);
  const uint8_t* s = src + static_cast<size_t>(i0) * group;
  const int count = end - i0;
  switch (b) {
    case 5: ReduceGroupsSse2<5>(plan.divide, b, plan.magic16, plan.shift16, s, dst, count); break;
    case 10: ReduceGroupsSse2<10>(plan.divide, b, plan.magic16, plan.shift16, s, dst, count); break;
    case 15: ReduceGroupsSse2<15>(plan.divide, b, plan.magic16, plan.shift16, s, dst, count); break;
    case 30: ReduceGroupsSse2<30>(plan.divide, b, plan.magic16, plan.shift16, s, dst, count); break;
    default: ReduceGroupsSse2<0>(plan.divide, b, plan.magic16, plan.shift16, s, dst, count); break;
  }
  if (end < i1) ReduceRowPlain(plan, src, dst + static_cast<size_t>(count) * 3, end, i1);
}
#endif

void ReduceRow(const ResamplePlan& plan, const uint8_t* src, uint8_t* dst, int i0, int i1) {
#if ZEBCONV_SCALE_SSE2
  ReduceRowSse2(plan, src, dst, i0, i1);
#else
  ReduceRowPlain(plan, src, dst, i0, i1);
#endif
}

PictureRegion VisibleRegion(int w, int h) {
  const Placement place = PlacePicture(w, h);
  PictureRegion r;
  r.x0 = std::max(0, place.c0);
  r.x1 = std::min(w, place.c0 + 128);
  // Picture lines first..first + lines - 1 (from the top) are shown.
  const int lines = place.bottom - place.top;
  r.r0 = h - place.first - lines;
  r.r1 = h - place.first;
  return r;
}

ImageScale MakeImageScale(int sw, int sh, int w, int h, bool visibleOnly) {
  ImageScale scale;
  scale.sw = sw;
  scale.sh = sh;
  scale.w = w;
  scale.h = h;
  scale.across = MakeResamplePlan(sw, w);
  scale.down = MakeResamplePlan(sh, h);
  if (visibleOnly) {
    scale.region = VisibleRegion(w, h);
  } else {
    scale.region = {0, w, 0, h};
  }
  return scale;
}

bool ScaleImage(ImageScale& scale, uint8_t* picture, const uint8_t* rows) {
  return ScaleImage(scale, picture, rows, static_cast<ptrdiff_t>(SourceStride(scale.sw)));
}

bool StartScale(ImageScale& scale) {
  const PictureRegion& reg = scale.region;
  if (reg.x0 >= reg.x1 || reg.r0 >= reg.r1) {
    scale.sFirst = 0;
    scale.sLast = -1;
    return true;
  }
  const ResamplePlan& down = scale.down;
  // The source rows that feed the rows of the region.
  scale.sFirst = down.steps[down.first[reg.r0]].source;
  scale.sLast = down.steps[down.first[reg.r1] - 1].source;
  const size_t tempRow = static_cast<size_t>(reg.x1 - reg.x0) * 3;
  try {
    scale.temp.resize(tempRow * static_cast<size_t>(scale.sLast - scale.sFirst + 1));
    scale.sums.resize(tempRow);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void ScaleSourceRow(ImageScale& scale, const uint8_t* row, int fromTop) {
  // Across: the columns of the region, from every source row that feeds it.
  const int r = scale.sh - 1 - fromTop;
  if (r < scale.sFirst || r > scale.sLast) return;
  const PictureRegion& reg = scale.region;
  const size_t tempRow = static_cast<size_t>(reg.x1 - reg.x0) * 3;
  uint8_t* out = scale.temp.data() + static_cast<size_t>(r - scale.sFirst) * tempRow;
  if (scale.across.a == 1 && scale.across.b > 1) {
    ReduceRow(scale.across, row, out, reg.x0, reg.x1);
  } else {
    ResampleFixed<3>(scale.across, row, 3, out, 3, reg.x0, reg.x1);
  }
}

void FinishScalePlain(ImageScale& scale, uint8_t* picture) {
  const PictureRegion& reg = scale.region;
  if (scale.sLast < scale.sFirst) return;
  const ResamplePlan& down = scale.down;
  const int sFirst = scale.sFirst;
  const size_t tempRow = static_cast<size_t>(reg.x1 - reg.x0) * 3;
  const uint8_t* temp = scale.temp.data();
  int* sums = scale.sums.data();
  // Down: the walk is the same for every column, so whole rows are summed
  // at once.
  const size_t outRow = static_cast<size_t>(scale.w) * 3;
  for (int i = reg.r0; i < reg.r1; ++i) {
    uint8_t* d = picture + static_cast<size_t>(i) * outRow + static_cast<size_t>(reg.x0) * 3;
    const int k0 = down.first[i], k1 = down.first[i + 1];
    if (down.a == 1 && down.b == 1) {
      std::memcpy(d, temp + static_cast<size_t>(down.steps[k0].source - sFirst) * tempRow,
                  tempRow);
      continue;
    }
    std::fill(sums, sums + tempRow, 0);
    for (int k = k0; k < k1; ++k) {
      const ResampleStep& step = down.steps[k];
      const uint8_t* s = temp + static_cast<size_t>(step.source - sFirst) * tempRow;
      for (size_t x = 0; x < tempRow; ++x) sums[x] += step.units * s[x];
    }
    for (size_t x = 0; x < tempRow; ++x) d[x] = static_cast<uint8_t>(down.divide(sums[x]));
  }
}

#if ZEBCONV_SCALE_SSE2
namespace {

// Byte x of an output row of the down pass, as the plain code makes it:
// the columns past the last whole sixteen bytes.
inline uint8_t DownByte(const ResamplePlan& down, const uint8_t* temp, size_t tempRow, int sFirst,
                        int k0, int k1, size_t x) {
  int sum = 0;
  for (int k = k0; k < k1; ++k) {
    const ResampleStep& step = down.steps[k];
    sum += step.units * temp[static_cast<size_t>(step.source - sFirst) * tempRow + x];
  }
  return static_cast<uint8_t>(down.divide(sum));
}

// The down pass with 32-bit sums (more than 257 source rows to an output
// row: 720 and more to 106), divided in float lanes: a sum below 2^24 and
// the divisor are exact floats, and the correctly rounded quotient (below
// 256, half a unit of its last place at most 2^-17) lies below the next
// whole number, which is at least 1 / b away, for b < 2^17. A weight of a
// source row times a byte must fit 16 bits (a <= 257); otherwise the plain
// code.
void FinishScaleWideSse2(ImageScale& scale, uint8_t* picture) {
  const PictureRegion& reg = scale.region;
  const ResamplePlan& down = scale.down;
  if (down.a > 257 || down.b >= (1 << 17)) return FinishScalePlain(scale, picture);
  const int sFirst = scale.sFirst;
  const size_t tempRow = static_cast<size_t>(reg.x1 - reg.x0) * 3;
  const uint8_t* temp = scale.temp.data();
  const size_t outRow = static_cast<size_t>(scale.w) * 3;
  const size_t whole = tempRow / 16 * 16;
  const __m128i zero = _mm_setzero_si128();
  const __m128 divisor = _mm_set1_ps(static_cast<float>(down.b));
  for (int i = reg.r0; i < reg.r1; ++i) {
    uint8_t* d = picture + static_cast<size_t>(i) * outRow + static_cast<size_t>(reg.x0) * 3;
    const int k0 = down.first[i], k1 = down.first[i + 1];
    size_t x = 0;
    for (; x < whole; x += 16) {
      __m128i sum[4] = {zero, zero, zero, zero};
      for (int k = k0; k < k1; ++k) {
        const ResampleStep& step = down.steps[k];
        const __m128i units = _mm_set1_epi16(static_cast<short>(step.units));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
            temp + static_cast<size_t>(step.source - sFirst) * tempRow + x));
        const __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), units);
        const __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), units);
        sum[0] = _mm_add_epi32(sum[0], _mm_unpacklo_epi16(lo, zero));
        sum[1] = _mm_add_epi32(sum[1], _mm_unpackhi_epi16(lo, zero));
        sum[2] = _mm_add_epi32(sum[2], _mm_unpacklo_epi16(hi, zero));
        sum[3] = _mm_add_epi32(sum[3], _mm_unpackhi_epi16(hi, zero));
      }
      __m128i q[4];
      for (int n = 0; n < 4; ++n) {
        q[n] = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(sum[n]), divisor));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x),
                       _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3])));
    }
    for (; x < tempRow; ++x) d[x] = DownByte(down, temp, tempRow, sFirst, k0, k1, x);
  }
}

}  // namespace

void FinishScaleSse2(ImageScale& scale, uint8_t* picture) {
  const PictureRegion& reg = scale.region;
  if (scale.sLast < scale.sFirst) return;
  const ResamplePlan& down = scale.down;
  // Every sum of a column (at most 255 * b) fits 16 bits for b <= 257.
  if (down.a == 1 && down.b == 1) return FinishScalePlain(scale, picture);
  if (down.magic16 == 0) return FinishScaleWideSse2(scale, picture);
  const int sFirst = scale.sFirst;
  const size_t tempRow = static_cast<size_t>(reg.x1 - reg.x0) * 3;
  const uint8_t* temp = scale.temp.data();
  const size_t outRow = static_cast<size_t>(scale.w) * 3;
  const size_t whole = tempRow / 16 * 16;
  const __m128i zero = _mm_setzero_si128();
  const __m128i m = _mm_set1_epi16(static_cast<short>(down.magic16));
  const __m128i bits = _mm_cvtsi32_si128(down.shift16);
  for (int i = reg.r0; i < reg.r1; ++i) {
    uint8_t* d = picture + static_cast<size_t>(i) * outRow + static_cast<size_t>(reg.x0) * 3;
    const int k0 = down.first[i], k1 = down.first[i + 1];
    size_t x = 0;
    for (; x < whole; x += 16) {
      __m128i lo = zero, hi = zero;
      for (int k = k0; k < k1; ++k) {
        const ResampleStep& step = down.steps[k];
        const __m128i units = _mm_set1_epi16(static_cast<short>(step.units));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
            temp + static_cast<size_t>(step.source - sFirst) * tempRow + x));
        lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), units));
        hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), units));
      }
      lo = _mm_srl_epi16(_mm_mulhi_epu16(lo, m), bits);
      hi = _mm_srl_epi16(_mm_mulhi_epu16(hi, m), bits);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(lo, hi));
    }
    for (; x < tempRow; ++x) d[x] = DownByte(down, temp, tempRow, sFirst, k0, k1, x);
  }
}
#endif

void FinishScale(ImageScale& scale, uint8_t* picture) {
#if ZEBCONV_SCALE_SSE2
  FinishScaleSse2(scale, picture);
#else
  FinishScalePlain(scale, picture);
#endif
}

bool ScaleImage(ImageScale& scale, uint8_t* picture, const uint8_t* bottomRow,
                ptrdiff_t upStep) {
  if (!StartScale(scale)) return false;
  for (int r = scale.sFirst; r <= scale.sLast; ++r) {
    ScaleSourceRow(scale, bottomRow + r * upStep, scale.sh - 1 - r);
  }
  FinishScale(scale, picture);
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

void MonoRegion(uint8_t* picture, int w, const PictureRegion& region) {
  for (int r = region.r0; r < region.r1; ++r) {
    uint8_t* p = picture + (static_cast<size_t>(r) * w + region.x0) * 3;
    for (int x = region.x0; x < region.x1; ++x, p += 3) {
      p[0] = p[1] = p[2] = static_cast<uint8_t>(GreyValue(p[0], p[1], p[2]));
    }
  }
}

}  // namespace zebconv
