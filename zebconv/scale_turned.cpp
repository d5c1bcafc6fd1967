#include "zebconv/scale_turned.h"

#include <algorithm>
#include <cstring>
#include <new>

#if ZEBCONV_SCALE_SSE2
#include <emmintrin.h>
#endif

namespace zebconv {

namespace {

// sum[i] += units * s[i] over a run of bytes.
template <typename Sum>
void AddRun(Sum* sum, const uint8_t* s, size_t n, int units);

template <typename Sum>
void AddRunPlain(Sum* sum, const uint8_t* s, size_t n, int units) {
  if (units == 1) {
    for (size_t i = 0; i < n; ++i) sum[i] = static_cast<Sum>(sum[i] + s[i]);
  } else {
    const Sum u = static_cast<Sum>(units);
    for (size_t i = 0; i < n; ++i) sum[i] = static_cast<Sum>(sum[i] + u * s[i]);
  }
}

template <>
void AddRun(uint32_t* sum, const uint8_t* s, size_t n, int units) {
  AddRunPlain(sum, s, n, units);
}

template <>
void AddRun(uint16_t* sum, const uint8_t* s, size_t n, int units) {
  size_t i = 0;
#if ZEBCONV_SCALE_SSE2
  // Sixteen bytes at a time; the sums are 16-bit, as in the plain code.
  const __m128i zero = _mm_setzero_si128();
  const __m128i u = _mm_set1_epi16(static_cast<int16_t>(units));
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i* d = reinterpret_cast<__m128i*>(sum + i);
    const __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), u);
    const __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), u);
    _mm_storeu_si128(d, _mm_add_epi16(_mm_loadu_si128(d), lo));
    _mm_storeu_si128(d + 1, _mm_add_epi16(_mm_loadu_si128(d + 1), hi));
  }
#endif
  AddRunPlain(sum + i, s + i, n - i, units);
}

}  // namespace

bool TurnedScale::Start(ImageScale& scale, const Orientation& o, int codedW, int codedH, int left,
                        int top) {
  scale_ = &scale;
  o_ = o;
  codedW_ = codedW;
  codedH_ = codedH;
  left_ = left;
  top_ = top;
  if (!StartScale(scale)) return false;
  try {
    if (o.a != 0) {
      // Shown rows: a reversed one is put in order first.
      if (o.a < 0) shownRow_.resize(static_cast<size_t>(codedW) * 3);
      return true;
    }
    const PictureRegion& reg = scale.region;
    const size_t tempRow = static_cast<size_t>(std::max(0, reg.x1 - reg.x0)) * 3;
    const int rows = scale.sLast - scale.sFirst + 1;
    rows_ = std::max(0, rows);
    // Row r of the cut (from the bottom, r0 = sFirst) is shown row
    // top + sh - 1 - r, coded pixel x = b (that - Y0); one row up is one
    // pixel on by -b. The sums run over coded pixels xLow.. upwards.
    const int Y0 = (o.b < 0 ? codedW - 1 : 0) + (o.d < 0 ? codedH - 1 : 0);
    xFirst_ = o.b * (top + scale.sh - 1 - scale.sFirst - Y0);
    xLow_ = std::min(xFirst_, xFirst_ - o.b * (rows_ - 1));
    // An output sample's sum is at most 255 times the units it covers.
    narrow_ = int64_t{scale.across.b} * 255 <= 0xffff;
    const size_t count = tempRow * static_cast<size_t>(rows_);
    if (narrow_) {
      sums16_.assign(count, 0);
#if ZEBCONV_SCALE_SSE2
      if (scale.across.magic16 != 0) quotients_.resize(count);
#endif
    } else {
      sums32_.assign(count, 0);
    }
    // Where each shown column of the cut goes: the steps of the across
    // walk for the region's columns, by source column.
    const ResamplePlan& across = scale.across;
    columnShares_.assign(static_cast<size_t>(scale.sw), Share{});
    shares_.clear();
    if (rows > 0) {
      for (int i = reg.x0; i < reg.x1; ++i) {
        for (int k = across.first[i]; k < across.first[i + 1]; ++k) {
          ++columnShares_[static_cast<size_t>(across.steps[k].source)].count;
        }
      }
      int next = 0;
      for (Share& s : columnShares_) {
        s.first = next;
        next += s.count;
        s.count = 0;
      }
      shares_.resize(static_cast<size_t>(next));
      for (int i = reg.x0; i < reg.x1; ++i) {
        for (int k = across.first[i]; k < across.first[i + 1]; ++k) {
          Share& s = columnShares_[static_cast<size_t>(across.steps[k].source)];
          shares_[static_cast<size_t>(s.first + s.count++)] = {i - reg.x0, across.steps[k].units};
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void TurnedScale::CodedRow(const uint8_t* row, int y) {
  ImageScale& scale = *scale_;
  if (scale.sLast < scale.sFirst || y < 0 || y >= codedH_) return;
  const int w = codedW_, h = codedH_;
  const int X0 = (o_.a < 0 ? w - 1 : 0) + (o_.c < 0 ? h - 1 : 0);
  const int Y0 = (o_.b < 0 ? w - 1 : 0) + (o_.d < 0 ? h - 1 : 0);
  if (o_.a != 0) {
    // The coded row is shown row Y, its pixel x at column a x + X0.
    const int fromTop = o_.d * y + Y0 - top_;
    if (fromTop < 0 || fromTop >= scale.sh) return;
    const uint8_t* shown = row;
    if (o_.a < 0) {
      uint8_t* out = shownRow_.data();
      for (int x = 0; x < w; ++x) {
        std::memcpy(out + static_cast<size_t>(w - 1 - x) * 3, row + static_cast<size_t>(x) * 3, 3);
      }
      shown = out;
    }
    ScaleSourceRow(scale, shown + static_cast<size_t>(left_) * 3, fromTop);
    return;
  }
  // The coded row is shown column c y + X0, its pixel x on shown row
  // b x + Y0.
  const int column = o_.c * y + X0 - left_;
  if (column < 0 || column >= scale.sw) return;
  const Share share = columnShares_[static_cast<size_t>(column)];
  const size_t run = static_cast<size_t>(rows_) * 3;
  const uint8_t* s = row + static_cast<size_t>(xLow_) * 3;
  for (int k = share.first; k < share.first + share.count; ++k) {
    const ResampleStep& to = shares_[static_cast<size_t>(k)];
    const size_t at = static_cast<size_t>(to.source) * run;
    if (narrow_) {
      AddRun(sums16_.data() + at, s, run, to.units);
    } else {
      AddRun(sums32_.data() + at, s, run, to.units);
    }
  }
}

template <typename Sum>
void TurnedScale::Divide(ImageScale& scale, const Sum* sums, size_t run, size_t tempRow,
                         int columns) {
  const SumDivider& divide = scale.across.divide;
  uint8_t* temp = scale.temp.data();
  for (int r = 0; r < rows_; ++r) {
    const size_t at = static_cast<size_t>(xFirst_ - o_.b * r - xLow_) * 3;
    uint8_t* d = temp + static_cast<size_t>(r) * tempRow;
    for (int g = 0; g < columns; ++g, d += 3) {
      const Sum* s = sums + static_cast<size_t>(g) * run + at;
      d[0] = static_cast<uint8_t>(divide(static_cast<int>(s[0])));
      d[1] = static_cast<uint8_t>(divide(static_cast<int>(s[1])));
      d[2] = static_cast<uint8_t>(divide(static_cast<int>(s[2])));
    }
  }
}

#if ZEBCONV_SCALE_SSE2
// Divide for 16-bit sums: every sum divided sixteen at a time (the same
// quotients), then each row's put where the down pass reads it.
void TurnedScale::DivideSse2(ImageScale& scale, size_t run, size_t tempRow, int columns) {
  const size_t count = run * static_cast<size_t>(columns);
  const uint16_t* sums = sums16_.data();
  uint8_t* q = quotients_.data();
  const __m128i m = _mm_set1_epi16(static_cast<int16_t>(scale.across.magic16));
  const __m128i bits = _mm_cvtsi32_si128(scale.across.shift16);
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q + i),
                     _mm_packus_epi16(_mm_srl_epi16(_mm_mulhi_epu16(lo, m), bits),
                                      _mm_srl_epi16(_mm_mulhi_epu16(hi, m), bits)));
  }
  for (; i < count; ++i) q[i] = static_cast<uint8_t>(scale.across.divide(sums[i]));
  uint8_t* temp = scale.temp.data();
  for (int r = 0; r < rows_; ++r) {
    const uint8_t* s = q + static_cast<size_t>(xFirst_ - o_.b * r - xLow_) * 3;
    uint8_t* d = temp + static_cast<size_t>(r) * tempRow;
    for (int g = 0; g < columns; ++g, d += 3, s += run) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
}
#endif

void TurnedScale::Finish(uint8_t* picture) {
  ImageScale& scale = *scale_;
  if (o_.a == 0 && rows_ > 0) {
    // The across sums divided as the upright scaling divides them, into
    // the rows the down pass reads.
    const PictureRegion& reg = scale.region;
    const int columns = reg.x1 - reg.x0;
    const size_t tempRow = static_cast<size_t>(columns) * 3;
    const size_t run = static_cast<size_t>(rows_) * 3;
    if (narrow_) {
#if ZEBCONV_SCALE_SSE2
      if (scale.across.magic16 != 0) {
        DivideSse2(scale, run, tempRow, columns);
        FinishScale(scale, picture);
        return;
      }
#endif
      Divide(scale, sums16_.data(), run, tempRow, columns);
    } else {
      Divide(scale, sums32_.data(), run, tempRow, columns);
    }
  }
  FinishScale(scale, picture);
}

}  // namespace zebconv
