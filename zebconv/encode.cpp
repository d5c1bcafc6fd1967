#include "zebconv/encode.h"

#include <algorithm>
#include <cstring>

#include "zebformat/frame.h"

#if ZEBCONV_ENCODE_SSE2
#include <emmintrin.h>
#endif

namespace zebconv {

const int DitherPattern[4][4] = {
    {0, 4, 0, 4},
    {6, 2, 6, 2},
    {1, 5, 1, 5},
    {7, 3, 7, 3},
};

namespace {

using zebformat::kPictureHeight;
using zebformat::kPictureWidth;

constexpr int kGroups = kPictureWidth / 4;

struct Pixel {
  int b, g, r;
};

// The four pixels of group `group` of a picture row (null row: all black);
// columns outside the picture are black. False when the whole group lies
// outside the picture.
bool FetchGroup(const uint8_t* row, int w, int x0, Pixel px[4]) {
  bool inside = false;
  for (int i = 0; i < 4; ++i) {
    int x = x0 + i;
    if (x >= 0 && x < w) {
      const uint8_t* p = row + static_cast<size_t>(x) * 3;
      px[i] = {p[0], p[1], p[2]};
      inside = true;
    } else {
      px[i] = {0, 0, 0};
    }
  }
  return inside;
}

// Calls encode(line y, group bytes, pixels) for every group inside the
// picture; everything else is zero.
template <typename EncodeGroup>
void EncodePicture(uint8_t* frame, const uint8_t* picture, int w, int h, EncodeGroup encode) {
  std::memset(frame, 0, zebformat::kPictureBytes);
  Placement place = PlacePicture(w, h);
  const size_t rowBytes = static_cast<size_t>(w) * 3;
  for (int y = place.top; y < place.bottom; ++y) {
    int t = place.first + (y - place.top);  // picture line from the top
    const uint8_t* row = picture + static_cast<size_t>(h - 1 - t) * rowBytes;
    uint8_t* out = frame + static_cast<size_t>(y) * kPictureWidth;
    for (int g = 0; g < kGroups; ++g) {
      Pixel px[4];
      if (FetchGroup(row, w, place.c0 + g * 4, px)) encode(y, out + g * 4, px);
    }
  }
}

int Clamp5(int v) { return std::clamp(v, 0, 31); }

// The YJK luminance of a pixel.
int Luma(const Pixel& p) { return p.b / 2 + p.r / 4 + p.g / 8; }

// The pixel's luminance under the group's J8 and K8: the three estimates
// (from blue, red and green) weighted by each channel's share of the pixel's
// brightness.
int WeightedLuma(const Pixel& p, int j8, int k8) {
  int l = (153 * p.g + 76 * p.r + 27 * p.b) / 256;
  int wr = 256, wg = 256, wb = 256;
  if (l > 0) {
    wr = 256 * p.r / l;
    wg = 256 * p.g / l;
    wb = 256 * p.b / l;
  }
  int s = wr + wg + wb;
  return ((4 * p.b + 2 * j8 + k8) * wb / 5 + (p.r - j8) * wr + (p.g - k8) * wg) / s;
}

void PackGroup(uint8_t* out, const int y5[4], int j8, int k8) {
  int j6 = j8 >> 3;
  int k6 = k8 >> 3;
  out[0] = static_cast<uint8_t>(y5[0] * 8 + (k6 & 7));
  out[1] = static_cast<uint8_t>(y5[1] * 8 + ((k6 >> 3) & 7));
  out[2] = static_cast<uint8_t>(y5[2] * 8 + (j6 & 7));
  out[3] = static_cast<uint8_t>(y5[3] * 8 + ((j6 >> 3) & 7));
}

}  // namespace

Placement PlacePicture(int w, int h) {
  Placement p;
  p.c0 = (w - kPictureWidth) / 2;
  p.top = std::max(0, (kPictureHeight - h) / 2);
  p.bottom = std::min(kPictureHeight, p.top + h);
  if (h > kPictureHeight) {
    int s = (h - kPictureHeight) / 2;  // lines cut at the bottom
    p.first = h - kPictureHeight - s;  // lines cut at the top
  } else {
    p.first = 0;
  }
  return p;
}

namespace {

// The group's J8 and K8 (EncodeYJK's).
inline void GroupColour(const Pixel* px, int* j8, int* k8) {
  int sumY = 0, sumR = 0, sumG = 0;
  for (int i = 0; i < 4; ++i) {
    sumY += Luma(px[i]);
    sumR += px[i].r;
    sumG += px[i].g;
  }
  *j8 = (sumR - sumY) / 4;
  *k8 = (sumG - sumY) / 4;
}

#if ZEBCONV_ENCODE_SSE2
// Truncated towards zero, as C's division truncates.
inline __m128 Trunc(__m128 v) { return _mm_cvtepi32_ps(_mm_cvttps_epi32(v)); }

// The y5 of four pixels (EncodeYJK's Clamp5(WeightedLuma(p, j8, k8) / 8),
// each with its group's J8 and K8) in float lanes. Every value is a whole
// number below 2^24 (the largest, (4b + 2 j8 + k8) * wb, stays below 2^23
// over all colours), so sums and
// products are exact; a correctly rounded quotient of such numbers,
// truncated, is the whole quotient wherever it lies further from the next
// whole number than half a unit of its last place: 256 c / l (below 2^16,
// at least 1 / 255 from it), ... / 5 (below 2^20, at least 1 / 5) and
// n / (8 s) (clamped to 0..31: below 32, at least 1 / 36864 from it; a
// quotient of 32 or more, or below 0, rounds to the same side). And
// (n / s) / 8 is n / (8 s) for n >= 0; both are 0 after the clamp for n < 0.
inline __m128i LumaLanesSse2(__m128 b, __m128 g, __m128 r, __m128 j, __m128 k) {
  const __m128 full = _mm_set1_ps(256);
  const __m128 l = Trunc(_mm_mul_ps(
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(153), g), _mm_mul_ps(_mm_set1_ps(76), r)),
                 _mm_mul_ps(_mm_set1_ps(27), b)),
      _mm_set1_ps(1.0f / 256)));
  const __m128 dark = _mm_cmple_ps(l, _mm_setzero_ps());
  const __m128 divisor = _mm_or_ps(_mm_and_ps(dark, _mm_set1_ps(1)), _mm_andnot_ps(dark, l));
  const auto weight = [&](__m128 c) {
    const __m128 q = Trunc(_mm_div_ps(_mm_mul_ps(full, c), divisor));
    return _mm_or_ps(_mm_and_ps(dark, full), _mm_andnot_ps(dark, q));
  };
  const __m128 wr = weight(r), wg = weight(g), wb = weight(b);
  const __m128 eightSum = _mm_mul_ps(_mm_add_ps(_mm_add_ps(wr, wg), wb), _mm_set1_ps(8));
  const __m128 blue = Trunc(_mm_div_ps(
      _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(4), b), _mm_add_ps(j, j)), k), wb),
      _mm_set1_ps(5)));
  const __m128 n = _mm_add_ps(_mm_add_ps(blue, _mm_mul_ps(_mm_sub_ps(r, j), wr)),
                              _mm_mul_ps(_mm_sub_ps(g, k), wg));
  const __m128 y = _mm_min_ps(_mm_max_ps(_mm_div_ps(n, eightSum), _mm_setzero_ps()),
                              _mm_set1_ps(31));
  return _mm_cvttps_epi32(y);
}

// The 16 bytes of four groups of a line (48 bytes of pixels from `p`), a
// group in each lane: EncodeYJK's J8 and K8 in integer lanes, each pixel's
// y5 by LumaLanesSse2, and the bytes as PackGroup makes them.
inline __m128i FourGroupsSse2(const uint8_t* p) {
  __m128i c[4][3];
  for (int i = 0; i < 4; ++i)
    for (int ch = 0; ch < 3; ++ch) {
      const uint8_t* q = p + 3 * i + ch;
      c[i][ch] = _mm_setr_epi32(q[0], q[12], q[24], q[36]);
    }
  __m128i sumY = _mm_setzero_si128(), sumR = sumY, sumG = sumY;
  for (int i = 0; i < 4; ++i) {
    // Luma: b / 2 + r / 4 + g / 8.
    sumY = _mm_add_epi32(sumY, _mm_add_epi32(_mm_add_epi32(_mm_srli_epi32(c[i][0], 1),
                                                           _mm_srli_epi32(c[i][2], 2)),
                                             _mm_srli_epi32(c[i][1], 3)));
    sumR = _mm_add_epi32(sumR, c[i][2]);
    sumG = _mm_add_epi32(sumG, c[i][1]);
  }
  // Divided by 4 towards zero, as C divides.
  const auto quarter = [](__m128i v) {
    const __m128i down = _mm_and_si128(_mm_srai_epi32(v, 31), _mm_set1_epi32(3));
    return _mm_srai_epi32(_mm_add_epi32(v, down), 2);
  };
  const __m128i j8 = quarter(_mm_sub_epi32(sumR, sumY)), k8 = quarter(_mm_sub_epi32(sumG, sumY));
  const __m128 j = _mm_cvtepi32_ps(j8), k = _mm_cvtepi32_ps(k8);
  const __m128i j6 = _mm_srai_epi32(j8, 3), k6 = _mm_srai_epi32(k8, 3);
  const __m128i seven = _mm_set1_epi32(7);
  const __m128i low[4] = {_mm_and_si128(k6, seven), _mm_and_si128(_mm_srai_epi32(k6, 3), seven),
                          _mm_and_si128(j6, seven), _mm_and_si128(_mm_srai_epi32(j6, 3), seven)};
  __m128i o[4];
  for (int i = 0; i < 4; ++i) {
    const __m128i y5 = LumaLanesSse2(_mm_cvtepi32_ps(c[i][0]), _mm_cvtepi32_ps(c[i][1]),
                                     _mm_cvtepi32_ps(c[i][2]), j, k);
    o[i] = _mm_add_epi32(_mm_slli_epi32(y5, 3), low[i]);
  }
  // Lanes are groups, vectors pixels: turned into a group's four bytes each.
  const __m128i a = _mm_unpacklo_epi32(o[0], o[1]), b = _mm_unpacklo_epi32(o[2], o[3]);
  const __m128i c2 = _mm_unpackhi_epi32(o[0], o[1]), d = _mm_unpackhi_epi32(o[2], o[3]);
  const __m128i g01 = _mm_packs_epi32(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
  const __m128i g23 = _mm_packs_epi32(_mm_unpacklo_epi64(c2, d), _mm_unpackhi_epi64(c2, d));
  return _mm_packus_epi16(g01, g23);
}
#endif

}  // namespace

bool EncodeYJKPlain(uint8_t* frame, const uint8_t* picture, int w, int h) {
  EncodePicture(frame, picture, w, h, [](int, uint8_t* out, const Pixel* px) {
    int j8, k8;
    GroupColour(px, &j8, &k8);
    int y5[4];
    for (int i = 0; i < 4; ++i) y5[i] = Clamp5(WeightedLuma(px[i], j8, k8) / 8);
    PackGroup(out, y5, j8, k8);
  });
  return true;
}

#if ZEBCONV_ENCODE_SSE2
bool EncodeYJKSse2(uint8_t* frame, const uint8_t* picture, int w, int h) {
  // EncodePicture's walk, four groups at a time from a copy of the line's
  // 128 columns (black outside the picture); groups wholly outside it stay
  // zero.
  std::memset(frame, 0, zebformat::kPictureBytes);
  const Placement place = PlacePicture(w, h);
  const int x0 = std::clamp(-place.c0, 0, kPictureWidth);
  const int x1 = std::clamp(w - place.c0, 0, kPictureWidth);
  if (x0 >= x1) return true;
  const int g0 = x0 / 4, g1 = (x1 + 3) / 4;  // the groups with a pixel inside
  const size_t rowBytes = static_cast<size_t>(w) * 3;
  alignas(16) uint8_t line[kPictureWidth * 3] = {};
  alignas(16) uint8_t bytes[16];
  for (int y = place.top; y < place.bottom; ++y) {
    const int t = place.first + (y - place.top);  // picture line from the top
    const uint8_t* row = picture + static_cast<size_t>(h - 1 - t) * rowBytes;
    uint8_t* out = frame + static_cast<size_t>(y) * kPictureWidth;
    std::memcpy(line + x0 * 3, row + static_cast<size_t>(place.c0 + x0) * 3,
                static_cast<size_t>(x1 - x0) * 3);
    for (int g = g0 / 4 * 4; g < g1; g += 4) {
      const __m128i four = FourGroupsSse2(line + g * 12);
      if (g >= g0 && g + 4 <= g1) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + g * 4), four);
        continue;
      }
      _mm_store_si128(reinterpret_cast<__m128i*>(bytes), four);
      for (int k = std::max(g, g0); k < std::min(g + 4, g1); ++k) {
        std::memcpy(out + k * 4, bytes + (k - g) * 4, 4);
      }
    }
  }
  return true;
}
#endif

bool EncodeYJK(uint8_t* frame, const uint8_t* picture, int w, int h) {
#if ZEBCONV_ENCODE_SSE2
  return EncodeYJKSse2(frame, picture, w, h);
#else
  return EncodeYJKPlain(frame, picture, w, h);
#endif
}

bool EncodeYJKDither(uint8_t* frame, const uint8_t* picture, int w, int h) {
  EncodePicture(frame, picture, w, h, [](int y, uint8_t* out, const Pixel* px) {
    const int* d = DitherPattern[y % 4];
    int sumY = 0, sumR = 0, sumG = 0;
    for (int i = 0; i < 4; ++i) {
      sumY += Luma(px[i]) + d[i];
      sumR += px[i].r;
      sumG += px[i].g;
    }
    int j8 = (sumR - sumY) / 4;
    int k8 = (sumG - sumY) / 4;
    int y5[4];
    for (int i = 0; i < 4; ++i) {
      const Pixel& p = px[i];
      // The luminance with the least squared colour error for this J8, K8.
      int yf = (4 * (p.b + 2 * p.r + 4 * p.g) - 6 * j8 - 15 * k8) / 29;
      int ya = WeightedLuma(p, j8, k8);
      int t = p.r - (p.b + p.g) / 2 + 255;
      int value = yf + (ya - yf) * t / 511 + d[i];
      y5[i] = Clamp5(value / 8);
    }
    PackGroup(out, y5, j8, k8);
  });
  return true;
}

bool EncodeMono(uint8_t* frame, const uint8_t* picture, int w, int h) {
  EncodePicture(frame, picture, w, h, [](int, uint8_t* out, const Pixel* px) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(px[i].b & ~7);
  });
  return true;
}

bool EncodeMonoDither(uint8_t* frame, const uint8_t* picture, int w, int h) {
  EncodePicture(frame, picture, w, h, [](int y, uint8_t* out, const Pixel* px) {
    // Groups start on multiples of 4, so pixel i sits in column i mod 4.
    const int* d = DitherPattern[y % 4];
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(std::min(px[i].b + d[i], 255) & ~7);
  });
  return true;
}

}  // namespace zebconv
