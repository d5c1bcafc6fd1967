// The picture filters in SSE2, eight or four pixels at a time, with the
// same results as the plain code bit for bit.
#include "zebview/engine/filters_detail.h"

#if ZEB_FILTERS_SSE2

#include <emmintrin.h>

#include <initializer_list>

#include "zebformat/frame.h"

namespace zeb::filters {
namespace {

using zebformat::kPictureHeight;
using zebformat::kPictureWidth;

// Adds the neighbouring 32-bit lanes of a and of b: (a0+a1, a2+a3, b0+b1, b2+b3).
inline __m128i AddPairs(__m128i a, __m128i b) {
  const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
  const __m128i even = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
  return _mm_add_epi32(even, odd);
}

// q(x, 1024), truncated toward zero, on 32-bit lanes.
inline __m128i Quotient1024(__m128i x) {
  const __m128i bias = _mm_and_si128(_mm_srai_epi32(x, 31), _mm_set1_epi32(1023));
  return _mm_srai_epi32(_mm_add_epi32(x, bias), 10);
}

// Luma and the two colour differences of eight pixels into the planes.
inline void ToPlanes(const uint32_t* in, int16_t* luma, int16_t* cb, int16_t* cr) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i keep = _mm_set1_epi32(0x00ffffff);
  // Each pixel unpacks to the words B, G, R, 0; madd pairs (B, G) and (R, 0).
  const __m128i wLuma = _mm_setr_epi16(117, 601, 306, 0, 117, 601, 306, 0);
  const __m128i wCb = _mm_setr_epi16(512, -340, -172, 0, 512, -340, -172, 0);
  const __m128i wCr = _mm_setr_epi16(-84, -428, 512, 0, -84, -428, 512, 0);
  __m128i y[2], b[2], r[2];
  for (int h = 0; h < 2; ++h) {
    const __m128i p = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * h)), keep);
    const __m128i lo = _mm_unpacklo_epi8(p, zero), hi = _mm_unpackhi_epi8(p, zero);
    y[h] = _mm_srai_epi32(AddPairs(_mm_madd_epi16(lo, wLuma), _mm_madd_epi16(hi, wLuma)), 10);
    b[h] = Quotient1024(AddPairs(_mm_madd_epi16(lo, wCb), _mm_madd_epi16(hi, wCb)));
    r[h] = Quotient1024(AddPairs(_mm_madd_epi16(lo, wCr), _mm_madd_epi16(hi, wCr)));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(luma), _mm_packs_epi32(y[0], y[1]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cb), _mm_packs_epi32(b[0], b[1]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cr), _mm_packs_epi32(r[0], r[1]));
}

inline __m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Zero in the lanes where |n - c| <= limit: (n - c + limit), taken as
// unsigned, is then at most 2 limit, and the saturating subtraction of
// 2 limit leaves nothing.
inline __m128i Distance(__m128i n, __m128i c, __m128i limit, __m128i twiceLimit) {
  return _mm_subs_epu16(_mm_add_epi16(_mm_sub_epi16(n, c), limit), twiceLimit);
}

// q(a, w) truncated toward zero for the four lanes. a and the quotient are
// exact in single precision (|a| < 2^24), and a quotient that is not a whole
// number lies at least 1/w (w <= 38) below the next one, far more than the
// rounding of one division (under 2^-7 for quotients below 2^18), so
// truncating the rounded quotient gives the exact one.
inline __m128i Divide(__m128i a, __m128 w) { return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(a), w)); }

// Four pixels from Y' (ten fraction bits) and the colour differences, all
// 32-bit lanes: each component q(.., 1024) clamped to 0..255 (an arithmetic
// shift serves, as a negative value clamps to 0 either way), left as 32-bit
// lanes of the three components.
struct Rgb4 {
  __m128i blue, green, red;
};
inline Rgb4 Compose(__m128i luma, __m128i cb, __m128i cr) {
  // (Cb, Cr) as the two words of each lane, for madd.
  const __m128i pair = _mm_or_si128(_mm_and_si128(cb, _mm_set1_epi32(0xffff)), _mm_slli_epi32(cr, 16));
  const __m128i toBlue = _mm_setr_epi16(1815, 0, 1815, 0, 1815, 0, 1815, 0);
  const __m128i toRed = _mm_setr_epi16(0, 1436, 0, 1436, 0, 1436, 0, 1436);
  const __m128i toGreen = _mm_setr_epi16(-352, -731, -352, -731, -352, -731, -352, -731);
  return {_mm_srai_epi32(_mm_add_epi32(luma, _mm_madd_epi16(pair, toBlue)), 10),
          _mm_srai_epi32(_mm_add_epi32(luma, _mm_madd_epi16(pair, toGreen)), 10),
          _mm_srai_epi32(_mm_add_epi32(luma, _mm_madd_epi16(pair, toRed)), 10)};
}

// Smooths eight pixels starting at plane position p into out.
inline void SmoothEight(const int16_t* lumaPlane, const int16_t* cbPlane, const int16_t* crPlane, int p,
                        uint32_t* out) {
  static constexpr int kOffsets[8] = {
      -kPadWidth - 1, -kPadWidth, -kPadWidth + 1, -1, 1, kPadWidth - 1, kPadWidth, kPadWidth + 1};
  const __m128i zero = _mm_setzero_si128();
  const __m128i lumaLimit = _mm_set1_epi16(kLumaLimit), lumaTwice = _mm_set1_epi16(2 * kLumaLimit);
  const __m128i chromaLimit = _mm_set1_epi16(kChromaLimit),
                chromaTwice = _mm_set1_epi16(2 * kChromaLimit);

  const __m128i cy = Load(lumaPlane + p), ccb = Load(cbPlane + p), ccr = Load(crPlane + p);
  __m128i used = zero, sy = zero, scb = zero, scr = zero;
  for (int o : kOffsets) {
    const __m128i ny = Load(lumaPlane + p + o), ncb = Load(cbPlane + p + o), ncr = Load(crPlane + p + o);
    const __m128i far = _mm_or_si128(
        Distance(ny, cy, lumaLimit, lumaTwice),
        _mm_or_si128(Distance(ncb, ccb, chromaLimit, chromaTwice), Distance(ncr, ccr, chromaLimit, chromaTwice)));
    const __m128i use = _mm_cmpeq_epi16(far, zero);  // all ones where the neighbour is used
    used = _mm_sub_epi16(used, use);
    sy = _mm_add_epi16(sy, _mm_and_si128(ny, use));
    scb = _mm_add_epi16(scb, _mm_and_si128(ncb, use));
    scr = _mm_add_epi16(scr, _mm_and_si128(ncr, use));
  }

  // Weighted sums 6 c + 4 s and weight sums 6 + 4 n all fit 16 bits
  // (38 * 255 for luma, 38 * 127 for the colour differences).
  const __m128i six = _mm_set1_epi16(6);
  const __m128i wy = _mm_add_epi16(_mm_mullo_epi16(cy, six), _mm_slli_epi16(sy, 2));
  const __m128i wcb = _mm_add_epi16(_mm_mullo_epi16(ccb, six), _mm_slli_epi16(scb, 2));
  const __m128i wcr = _mm_add_epi16(_mm_mullo_epi16(ccr, six), _mm_slli_epi16(scr, 2));
  const __m128i weight = _mm_add_epi16(_mm_slli_epi16(used, 2), six);

  __m128i blue[2], green[2], red[2];
  for (int h = 0; h < 2; ++h) {
    // Widen four lanes: luma and weight are never negative, the colour
    // differences are sign-extended.
    const __m128i y32 = h ? _mm_unpackhi_epi16(wy, zero) : _mm_unpacklo_epi16(wy, zero);
    const __m128i w32 = h ? _mm_unpackhi_epi16(weight, zero) : _mm_unpacklo_epi16(weight, zero);
    const __m128i cb32 = _mm_srai_epi32(h ? _mm_unpackhi_epi16(wcb, wcb) : _mm_unpacklo_epi16(wcb, wcb), 16);
    const __m128i cr32 = _mm_srai_epi32(h ? _mm_unpackhi_epi16(wcr, wcr) : _mm_unpacklo_epi16(wcr, wcr), 16);
    const __m128 w = _mm_cvtepi32_ps(w32);
    const Rgb4 rgb = Compose(Divide(_mm_slli_epi32(y32, 10), w), Divide(cb32, w), Divide(cr32, w));
    blue[h] = rgb.blue;
    green[h] = rgb.green;
    red[h] = rgb.red;
  }
  // Saturating packs clamp to 0..255: bytes B0..B7 R0..R7 and G0..G7.
  const __m128i br = _mm_packus_epi16(_mm_packs_epi32(blue[0], blue[1]), _mm_packs_epi32(red[0], red[1]));
  const __m128i g = _mm_packus_epi16(_mm_packs_epi32(green[0], green[1]), zero);
  const __m128i bg = _mm_unpacklo_epi8(br, g);
  const __m128i r0 = _mm_unpacklo_epi8(_mm_srli_si128(br, 8), zero);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg, r0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(bg, r0));
}

}  // namespace

void LPFSse2(uint32_t* dst, const uint32_t* src) {
  alignas(16) int16_t lumaPlane[kPadCount];
  alignas(16) int16_t cbPlane[kPadCount];
  alignas(16) int16_t crPlane[kPadCount];

  // Only the border needs its fill: the rest is written below.
  for (int x = 0; x < kPadWidth; ++x) {
    lumaPlane[x] = lumaPlane[kPadCount - kPadWidth + x] = kOutsideLuma;
    cbPlane[x] = cbPlane[kPadCount - kPadWidth + x] = 0;
    crPlane[x] = crPlane[kPadCount - kPadWidth + x] = 0;
  }
  for (int y = 0; y < kPictureHeight; ++y) {
    const int base = (y + 1) * kPadWidth + 1;
    lumaPlane[base - 1] = lumaPlane[base + kPictureWidth] = kOutsideLuma;
    cbPlane[base - 1] = cbPlane[base + kPictureWidth] = 0;
    crPlane[base - 1] = crPlane[base + kPictureWidth] = 0;
    const uint32_t* in = src + y * kPictureWidth;
    for (int x = 0; x < kPictureWidth; x += 8) ToPlanes(in + x, lumaPlane + base + x, cbPlane + base + x, crPlane + base + x);
  }

  for (int y = 0; y < kPictureHeight; ++y) {
    const int base = (y + 1) * kPadWidth + 1;
    uint32_t* out = dst + y * kPictureWidth;
    for (int x = 0; x < kPictureWidth; x += 8) SmoothEight(lumaPlane, cbPlane, crPlane, base + x, out + x);
  }
}

namespace {

// The curve as arithmetic: v' = clamp(q(v M, 2^k) + offset, 0, 255), with v M
// formed exactly from the high and low 16 bits of the product.
struct CurveFormula {
  int multiplier, shift, offset;
};

inline int FormulaValue(const CurveFormula& f, int v) { return ((v * f.multiplier) >> f.shift) + f.offset; }

// A formula for the curve of these steps (already clamped to -31..31), which
// is q(c v, d) + offset with the factors below; true if a multiplier and shift
// reproduce the table for every v in 0..255. The search tries the most
// precise shift first; a few steps have no such pair and use the table.
bool FindFormula(const uint8_t curve[256], int contrast, int bright, CurveFormula* f) {
  const int a = 8 * contrast;
  const int b = 255 * bright / 31;
  const int offset = a > 0 ? b - 255 * a / (2 * (255 - a)) : b - a / 2;
  const int c = a == 0 ? 1 : (a > 0 ? 255 : a + 255);
  const int d = a == 0 ? 1 : (a > 0 ? 256 - a : 255);
  const int base = a == 0 ? b : offset;
  auto fits = [&](const CurveFormula& t) {
    for (int v = 0; v < 256; ++v) {
      int out = FormulaValue(t, v);
      out = out < 0 ? 0 : (out > 255 ? 255 : out);
      if (out != curve[v]) return false;
    }
    return true;
  };
  for (int k = 16; k >= 0; --k) {
    const long long scaled = static_cast<long long>(c) << k;
    for (long long m : {(scaled + d - 1) / d, scaled / d}) {
      if (m <= 0 || m >= 65536) continue;
      const CurveFormula t{static_cast<int>(m), k, base};
      if (fits(t)) {
        *f = t;
        return true;
      }
    }
  }
  return false;
}

// The curve on eight 16-bit lanes, not yet clamped (|result| < 2^15).
inline __m128i ApplyFormula(__m128i v, __m128i m, __m128i up, __m128i down, __m128i offset) {
  const __m128i hi = _mm_mulhi_epu16(v, m), lo = _mm_mullo_epi16(v, m);
  return _mm_add_epi16(_mm_or_si128(_mm_sll_epi16(hi, up), _mm_srl_epi16(lo, down)), offset);
}

}  // namespace

void AdjustSse2(uint32_t* dst, const uint32_t* src, int contrast, int bright, int mono) {
  contrast = contrast < -31 ? -31 : (contrast > 31 ? 31 : contrast);
  bright = bright < -31 ? -31 : (bright > 31 ? 31 : bright);
  uint8_t curve[256];
  MakeCurve(curve, contrast, bright);
  CurveFormula f;
  if (!FindFormula(curve, contrast, bright, &f)) {
    AdjustPlain(dst, src, contrast, bright, mono);
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i m = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(f.multiplier)));
  const __m128i up = _mm_cvtsi32_si128(16 - f.shift), down = _mm_cvtsi32_si128(f.shift);
  const __m128i offset = _mm_set1_epi16(static_cast<int16_t>(f.offset));
  const __m128i keep = _mm_set1_epi32(0x00ffffff);
  const __m128i max = _mm_set1_epi16(255);
  // Each pixel unpacks to the words B, G, R, X; the curve applies to all
  // four and X is dropped again.
  const __m128i toGrey = _mm_setr_epi16(2, 9, 4, 0, 2, 9, 4, 0);
  for (int i = 0; i < zebformat::kPixelCount; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i lo = ApplyFormula(_mm_unpacklo_epi8(p, zero), m, up, down, offset);
    __m128i hi = ApplyFormula(_mm_unpackhi_epi8(p, zero), m, up, down, offset);
    __m128i out;
    if (mono) {
      lo = _mm_max_epi16(_mm_min_epi16(lo, max), zero);
      hi = _mm_max_epi16(_mm_min_epi16(hi, max), zero);
      const __m128i grey = _mm_srli_epi32(AddPairs(_mm_madd_epi16(lo, toGrey), _mm_madd_epi16(hi, toGrey)), 4);
      out = _mm_or_si128(grey, _mm_or_si128(_mm_slli_epi32(grey, 8), _mm_slli_epi32(grey, 16)));
    } else {
      out = _mm_and_si128(_mm_packus_epi16(lo, hi), keep);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
  }
}

}  // namespace zeb::filters

#endif  // ZEB_FILTERS_SSE2
