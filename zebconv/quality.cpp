#include "zebconv/quality.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "zebconv/encode.h"
#include "zebconv/simd.h"
#include "zebformat/frame.h"

#define ZEBCONV_QUALITY_SSE2 ZEBCONV_SSE2
#if ZEBCONV_QUALITY_SSE2
#include <emmintrin.h>
#endif
// Where the compiler can build AVX2 code beside the SSE2 code, the ranking
// of a point's neighbours takes four J, K at once when the processor has
// AVX2. ZEBCONV_NO_AVX2 builds without it (to test the SSE2 code on a
// processor that has AVX2).
#if ZEBCONV_QUALITY_SSE2 && defined(__GNUC__) && defined(__x86_64__) && !defined(ZEBCONV_NO_AVX2)
#define ZEBCONV_QUALITY_AVX2 1
#include <immintrin.h>
#else
#define ZEBCONV_QUALITY_AVX2 0
#endif

namespace zebconv {

namespace quality {

namespace {

using zebformat::kPictureWidth;

constexpr int Clamp5(int v) { return v < 0 ? 0 : (v > 31 ? 31 : v); }
constexpr int Widen(int v) { return v * 8 + v / 4; }

// Level in sixteenths for any component index -64..95, clamped as the
// decoder clamps it; index with +64.
constexpr std::array<int, 160> kLevel = [] {
  std::array<int, 160> a{};
  for (int i = 0; i < 160; ++i) a[i] = Widen(Clamp5(i - 64)) * kUnit;
  return a;
}();
inline int LevelAt(int index) { return kLevel[index + 64]; }

// The blue component's share of the luminance: 5y / 4 truncated (y >= 0).
constexpr std::array<int, 32> kBlue = [] {
  std::array<int, 32> a{};
  for (int y = 0; y < 32; ++y) a[y] = 5 * y / 4;
  return a;
}();

// The decoder's blue offset: K / 4 + J / 2, each truncated toward zero.
inline int BlueOffset(int j, int k) { return k / 4 + j / 2; }

inline int Square(int v) { return v * v; }

inline int ErrorAt(const Target& t, int y, int j, int k, int c) {
  return Square(LevelAt(y + j) - t.r) + Square(LevelAt(y + k) - t.g) +
         Square(LevelAt(kBlue[y] - c) - t.b);
}

// a / b rounded down (b > 0).
inline int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// For every target t (sixteenths, 0..4080): the 5-bit level nearest to it
// (the lower on ties), and the smallest level whose value is t or more.
struct LevelTables {
  uint8_t nearest[kMaxTarget + 1];
  uint8_t ceil[kMaxTarget + 1];
};
constexpr LevelTables kLevels = [] {
  LevelTables l{};
  for (int t = 0; t <= kMaxTarget; ++t) {
    int n = 0;
    while (n < 31 && Widen(n) * kUnit < t) ++n;
    l.ceil[t] = static_cast<uint8_t>(n);
    // The level below is nearer when t lies closer to it (or halfway).
    if (n > 0 && t - Widen(n - 1) * kUnit <= Widen(n) * kUnit - t) --n;
    l.nearest[t] = static_cast<uint8_t>(n);
  }
  return l;
}();
inline int NearestLevel(int t) { return kLevels.nearest[t]; }
inline int CeilLevel(int t) { return kLevels.ceil[t]; }

// ceil(4m / 5) for m = -64..95 (index m + 64): the smallest y with
// 5y / 4 >= m.
constexpr std::array<int8_t, 160> kCeilFourFifths = [] {
  std::array<int8_t, 160> a{};
  for (int i = 0; i < 160; ++i) {
    const int m = i - 64;
    int y = -64;
    while (5 * y < 4 * m) ++y;
    a[i] = static_cast<int8_t>(y);
  }
  return a;
}();

// Each channel's error, as a function of y, falls until that channel's best
// luminance and rises after it (the levels grow with y). So below the
// smallest of the three best luminances every term falls, above the largest
// every term rises, and the sum's minimum lies between them. nr and ng are
// the levels nearest to red and green, nb the smallest level at or above
// blue.
inline int BestYFor(const Target& t, int nr, int ng, int nb, int j, int k, int* error = nullptr) {
  const int c = BlueOffset(j, k);
  const int yr = Clamp5(nr - j);
  const int yg = Clamp5(ng - k);
  // Blue: the smallest y whose level reaches the target, or the one below.
  int yb = Clamp5(kCeilFourFifths[nb + c + 64]);
  if (yb > 0 && Square(LevelAt(kBlue[yb - 1] - c) - t.b) <= Square(LevelAt(kBlue[yb] - c) - t.b)) --yb;
  const int lo = std::min({yr, yg, yb}), hi = std::max({yr, yg, yb});
  int best = lo, bestError = ErrorAt(t, lo, j, k, c);
  for (int y = lo + 1; y <= hi; ++y) {
    const int e = ErrorAt(t, y, j, k, c);
    if (e < bestError) {
      best = y;
      bestError = e;
    }
  }
  if (error) *error = bestError;
  return best;
}

}  // namespace

int Level8(int v) { return Widen(Clamp5(v)); }

int PixelError(const Target& t, int y, int j, int k) {
  return ErrorAt(t, y, j, k, BlueOffset(j, k));
}

int GroupError(const Target t[4], const GroupCode& code) {
  int sum = 0;
  for (int i = 0; i < 4; ++i) sum += PixelError(t[i], code.y[i], code.j, code.k);
  return sum;
}

int BestY(const Target& t, int j, int k) {
  return BestYFor(t, NearestLevel(t.r), NearestLevel(t.g), CeilLevel(t.b), j, k);
}

// The (J, K) search of one group: from the J, K that reproduce the group's
// mean colour, steepest descent over the eight neighbours. A (J, K) is
// ranked with each pixel's best luminance searched between the per-channel
// best ones (when those lie far apart, only the two ends and the
// least-squares luminance are tried); each is ranked once per group,
// remembered in a table tagged with the group's number. The winner then gets
// its exact luminances.
namespace {
// The eight neighbours of a (J, K), the nearest four first.
constexpr int kSteps[8][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
}  // namespace

class GroupSearch {
 public:
  GroupSearch() { Clear(); }

  GroupCode Find(const Target t[4], int plainJ, int plainK);

 private:
  void Clear() {
    std::memset(tag_, 0, sizeof tag_);
    group_ = 0;
  }
  // The group's error under J, K, or kWorse once it reaches `bound` (a
  // candidate no better than one already seen stays so: the best only
  // improves).
  int Rank(int j, int k, int bound = kWorse);
  static constexpr int kWorse = INT32_MAX;
  // The descent's most steps, and the cost from which a step tries the
  // diagonal neighbours too (see Find).
  static constexpr int kMaxSteps = 24;
  static constexpr int kFarOff = 12 * (4 * kUnit) * (4 * kUnit);
  // Ranks the neighbours first..last - 1 of (j, k) that are inside and not
  // yet ranked, ahead of the descent that compares them. Their exact errors
  // are kept: a cost at or over the bound the descent would have given
  // Rank compares as kWorse would, since the best only improves.
  void RankAhead(int j, int k, int first, int last);
#if ZEBCONV_QUALITY_SSE2
  // The errors of two J, K at once, four pixels each in eight lanes.
  void RankTwo(int j0, int k0, int j1, int k1, int* cost0, int* cost1) const;
  void LoadLanes();
  // BestYFor of the four pixels under (j0, k0) in lanes 0..3 and under
  // (j1, k1) in lanes 4..7: the luminances and their errors.
  void BestYTwo(int j0, int k0, int j1, int k1, int y[8], int error[8]) const;
  // Where both searches of the luminances start: the two points' J, K and
  // blue offset in lanes 0..3 and 4..7, the lowest and highest luminance
  // worth trying in each lane and the widest span between them.
  struct LumaStart {
    __m128i j, k, c, lo, hi;
    int most;
  };
  LumaStart StartLumas(int j0, int k0, int j1, int k1) const;
  __m128i tr_, tg_, tb_, nr16_, ng16_, nb16_, lsq32_;
#endif
#if ZEBCONV_QUALITY_AVX2
  // RankTwo for the four neighbours kSteps[first .. first + 3] of (j, k)
  // at once, the four pixels of each in sixteen lanes; a neighbour outside
  // the J, K range costs kWorse.
  template <int kFirst>
  __attribute__((target("avx2"))) void RankSteps(int j, int k, int cost[4]) const;
  // The steepest descent of Find from (*bj, *bk) of cost `best`, each
  // step's neighbours ranked together (no table: a cost ranked again is
  // the same); returns the cost of where it ends.
  __attribute__((target("avx2"))) int DescendAvx2(int* bj, int* bk, int best) const;
  // BestYTwo with two luminances tried at once in sixteen lanes: each lane's
  // odd and even steps from the lowest kept apart, then the least error of
  // the two (the smaller luminance on a tie), as the scan one at a time
  // finds it.
  __attribute__((target("avx2"))) void BestYTwoAvx2(int j0, int k0, int j1, int k1, int y[8],
                                                    int error[8]) const;
#endif

  uint32_t tag_[64 * 64];
  int cost_[64 * 64];
  uint32_t group_;
  const Target* t_ = nullptr;
  int nr_[4] = {}, ng_[4] = {}, nb_[4] = {};  // per pixel: see BestYFor
  int lsq_[4] = {};  // per pixel: the least-squares luminance before J, K, << 16
};

int GroupSearch::Rank(int j, int k, int bound) {
  const int slot = (j + 32) * 64 + (k + 32);
  if (tag_[slot] == group_) return cost_[slot];
  const int c = BlueOffset(j, k);
  // Least squares over the unclamped decoder: y = (16 (r + g + 5b/4) / s
  // - 6J - 11K) / 57 with s = 255/31 the step of a level, in 16.16 form.
  const int shift = 6899 * j + 12647 * k - 32768;
  int sum = 0;
  for (int i = 0; i < 4; ++i) {
    const Target& t = t_[i];
    const int yr = Clamp5(nr_[i] - j);
    const int yg = Clamp5(ng_[i] - k);
    const int yb = Clamp5(kCeilFourFifths[nb_[i] + c + 64]);
    const int lo = std::max(0, std::min({yr, yg, yb}) - 1), hi = std::max({yr, yg, yb});
    int best;
    if (hi - lo <= 3) {
      best = ErrorAt(t, lo, j, k, c);
      for (int y = lo + 1; y <= hi; ++y) best = std::min(best, ErrorAt(t, y, j, k, c));
    } else {
      // Channels far apart: the ends, and the least-squares luminance.
      const int y0 = std::clamp((lsq_[i] - shift) >> 16, lo, hi - 1);
      best = std::min({ErrorAt(t, lo, j, k, c), ErrorAt(t, hi, j, k, c), ErrorAt(t, y0, j, k, c),
                       ErrorAt(t, y0 + 1, j, k, c)});
    }
    sum += best;
    if (sum >= bound) {
      sum = kWorse;
      break;
    }
  }
  tag_[slot] = group_;
  cost_[slot] = sum;
  return sum;
}

#if ZEBCONV_QUALITY_SSE2
namespace {

inline __m128i Clamp16(__m128i v, __m128i lo, __m128i hi) {
  return _mm_min_epi16(_mm_max_epi16(v, lo), hi);
}
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {  // mask ? a : b
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
inline __m128i Min32(__m128i a, __m128i b) { return Select(_mm_cmpgt_epi32(a, b), b, a); }
// The decoded level in sixteenths of the component index v (clamped to 0..31).
inline __m128i Level16(__m128i v) {
  const __m128i c = Clamp16(v, _mm_setzero_si128(), _mm_set1_epi16(31));
  return _mm_add_epi16(_mm_slli_epi16(c, 7), _mm_slli_epi16(_mm_srli_epi16(c, 2), 4));
}
// v / 2^n truncated toward zero.
template <int kShift>
inline __m128i DivPow2(__m128i v) {
  const __m128i bias = _mm_and_si128(_mm_srai_epi16(v, 15), _mm_set1_epi16((1 << kShift) - 1));
  return _mm_srai_epi16(_mm_add_epi16(v, bias), kShift);
}

}  // namespace

void GroupSearch::LoadLanes() {
  const Target* t = t_;
  tr_ = _mm_setr_epi16(t[0].r, t[1].r, t[2].r, t[3].r, t[0].r, t[1].r, t[2].r, t[3].r);
  tg_ = _mm_setr_epi16(t[0].g, t[1].g, t[2].g, t[3].g, t[0].g, t[1].g, t[2].g, t[3].g);
  tb_ = _mm_setr_epi16(t[0].b, t[1].b, t[2].b, t[3].b, t[0].b, t[1].b, t[2].b, t[3].b);
  nr16_ = _mm_setr_epi16(nr_[0], nr_[1], nr_[2], nr_[3], nr_[0], nr_[1], nr_[2], nr_[3]);
  ng16_ = _mm_setr_epi16(ng_[0], ng_[1], ng_[2], ng_[3], ng_[0], ng_[1], ng_[2], ng_[3]);
  nb16_ = _mm_setr_epi16(nb_[0], nb_[1], nb_[2], nb_[3], nb_[0], nb_[1], nb_[2], nb_[3]);
  lsq32_ = _mm_setr_epi32(lsq_[0], lsq_[1], lsq_[2], lsq_[3]);
}

// Rank's search, lane by lane: lanes 0..3 are the pixels under (j0, k0),
// lanes 4..7 under (j1, k1). Each lane's luminance is searched among four
// candidates: lo..hi (repeating hi) where they lie close, else the ends and
// the least-squares pair, as Rank does.
void GroupSearch::RankTwo(int j0, int k0, int j1, int k1, int* cost0, int* cost1) const {
  const __m128i zero = _mm_setzero_si128();
  const __m128i thirtyOne = _mm_set1_epi16(31);
  const __m128i one = _mm_set1_epi16(1);
  const __m128i j = _mm_setr_epi16(j0, j0, j0, j0, j1, j1, j1, j1);
  const __m128i k = _mm_setr_epi16(k0, k0, k0, k0, k1, k1, k1, k1);
  const __m128i c = _mm_add_epi16(DivPow2<2>(k), DivPow2<1>(j));  // BlueOffset
  const __m128i yr = Clamp16(_mm_sub_epi16(nr16_, j), zero, thirtyOne);
  const __m128i yg = Clamp16(_mm_sub_epi16(ng16_, k), zero, thirtyOne);
  // The smallest y with 5y / 4 >= m: (4m + 4) / 5 for m >= 0 (m <= 54 here,
  // so the multiply by 13108 / 65536 is an exact division); 0 below.
  const __m128i m = _mm_max_epi16(_mm_add_epi16(nb16_, c), zero);
  const __m128i yb = _mm_min_epi16(
      _mm_mulhi_epu16(_mm_add_epi16(_mm_slli_epi16(m, 2), _mm_set1_epi16(4)), _mm_set1_epi16(13108)),
      thirtyOne);
  const __m128i lo = _mm_max_epi16(_mm_sub_epi16(_mm_min_epi16(_mm_min_epi16(yr, yg), yb), one), zero);
  const __m128i hi = _mm_max_epi16(_mm_max_epi16(yr, yg), yb);
  const __m128i narrow = _mm_cmplt_epi16(_mm_sub_epi16(hi, lo), _mm_set1_epi16(4));
  // The least-squares luminance, clamped to lo..hi - 1 (used where wide).
  const __m128i y0a = _mm_srai_epi32(_mm_sub_epi32(lsq32_, _mm_set1_epi32(6899 * j0 + 12647 * k0 - 32768)), 16);
  const __m128i y0b = _mm_srai_epi32(_mm_sub_epi32(lsq32_, _mm_set1_epi32(6899 * j1 + 12647 * k1 - 32768)), 16);
  const __m128i y0 = Clamp16(_mm_packs_epi32(y0a, y0b), lo, _mm_sub_epi16(hi, one));
  const __m128i cand[4] = {
      lo, Select(narrow, _mm_min_epi16(_mm_add_epi16(lo, one), hi), hi),
      Select(narrow, _mm_min_epi16(_mm_add_epi16(lo, _mm_set1_epi16(2)), hi), y0),
      Select(narrow, _mm_min_epi16(_mm_add_epi16(lo, _mm_set1_epi16(3)), hi), _mm_add_epi16(y0, one))};
  __m128i bestLo = _mm_set1_epi32(INT32_MAX), bestHi = bestLo;
  for (const __m128i& y : cand) {
    const __m128i dr = _mm_sub_epi16(Level16(_mm_add_epi16(y, j)), tr_);
    const __m128i dg = _mm_sub_epi16(Level16(_mm_add_epi16(y, k)), tg_);
    const __m128i blue = _mm_srai_epi16(_mm_add_epi16(_mm_slli_epi16(y, 2), y), 2);  // 5y / 4
    const __m128i db = _mm_sub_epi16(Level16(_mm_sub_epi16(blue, c)), tb_);
    const __m128i rgLo = _mm_unpacklo_epi16(dr, dg), rgHi = _mm_unpackhi_epi16(dr, dg);
    const __m128i bLo = _mm_unpacklo_epi16(db, zero), bHi = _mm_unpackhi_epi16(db, zero);
    bestLo = Min32(bestLo, _mm_add_epi32(_mm_madd_epi16(rgLo, rgLo), _mm_madd_epi16(bLo, bLo)));
    bestHi = Min32(bestHi, _mm_add_epi32(_mm_madd_epi16(rgHi, rgHi), _mm_madd_epi16(bHi, bHi)));
  }
  // Sums of the four lanes of each.
  __m128i s = _mm_add_epi32(_mm_unpacklo_epi64(bestLo, bestHi), _mm_unpackhi_epi64(bestLo, bestHi));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
  *cost0 = _mm_cvtsi128_si32(s);
  *cost1 = _mm_cvtsi128_si32(_mm_unpackhi_epi64(s, s));
}

GroupSearch::LumaStart GroupSearch::StartLumas(int j0, int k0, int j1, int k1) const {
  const __m128i zero = _mm_setzero_si128();
  const __m128i thirtyOne = _mm_set1_epi16(31);
  const __m128i one = _mm_set1_epi16(1);
  const __m128i j = _mm_setr_epi16(j0, j0, j0, j0, j1, j1, j1, j1);
  const __m128i k = _mm_setr_epi16(k0, k0, k0, k0, k1, k1, k1, k1);
  const __m128i c = _mm_add_epi16(DivPow2<2>(k), DivPow2<1>(j));
  auto blueError = [&](__m128i yv) {  // |level - target| of blue, sixteenths
    const __m128i blue = _mm_srai_epi16(_mm_add_epi16(_mm_slli_epi16(yv, 2), yv), 2);
    const __m128i d = _mm_sub_epi16(Level16(_mm_sub_epi16(blue, c)), tb_);
    return _mm_max_epi16(d, _mm_sub_epi16(zero, d));
  };
  const __m128i yr = Clamp16(_mm_sub_epi16(nr16_, j), zero, thirtyOne);
  const __m128i yg = Clamp16(_mm_sub_epi16(ng16_, k), zero, thirtyOne);
  const __m128i m = _mm_max_epi16(_mm_add_epi16(nb16_, c), zero);
  __m128i yb = _mm_min_epi16(
      _mm_mulhi_epu16(_mm_add_epi16(_mm_slli_epi16(m, 2), _mm_set1_epi16(4)), _mm_set1_epi16(13108)),
      thirtyOne);
  // Blue: the one below where it is no worse.
  const __m128i below = _mm_sub_epi16(yb, one);
  const __m128i down = _mm_andnot_si128(_mm_cmpgt_epi16(blueError(below), blueError(yb)),
                                        _mm_cmpgt_epi16(yb, zero));
  yb = _mm_add_epi16(yb, down);
  const __m128i lo = _mm_min_epi16(_mm_min_epi16(yr, yg), yb);
  const __m128i hi = _mm_max_epi16(_mm_max_epi16(yr, yg), yb);
  __m128i span = _mm_sub_epi16(hi, lo);
  span = _mm_max_epi16(span, _mm_srli_si128(span, 8));
  span = _mm_max_epi16(span, _mm_srli_si128(span, 4));
  span = _mm_max_epi16(span, _mm_srli_si128(span, 2));
  return {j, k, c, lo, hi, _mm_cvtsi128_si32(span) & 0xffff};
}
#if ZEBCONV_QUALITY_AVX2
namespace {

__attribute__((target("avx2"))) inline __m256i Clamp16x16(__m256i v, __m256i lo, __m256i hi) {
  return _mm256_min_epi16(_mm256_max_epi16(v, lo), hi);
}
__attribute__((target("avx2"))) inline __m256i Select16x16(__m256i mask, __m256i a, __m256i b) {
  return _mm256_or_si256(_mm256_and_si256(mask, a), _mm256_andnot_si256(mask, b));
}
__attribute__((target("avx2"))) inline __m256i Level16x16(__m256i v) {
  const __m256i c = Clamp16x16(v, _mm256_setzero_si256(), _mm256_set1_epi16(31));
  return _mm256_add_epi16(_mm256_slli_epi16(c, 7), _mm256_slli_epi16(_mm256_srli_epi16(c, 2), 4));
}
template <int kShift>
__attribute__((target("avx2"))) inline __m256i DivPow2x16(__m256i v) {
  const __m256i bias =
      _mm256_and_si256(_mm256_srai_epi16(v, 15), _mm256_set1_epi16((1 << kShift) - 1));
  return _mm256_srai_epi16(_mm256_add_epi16(v, bias), kShift);
}

// The errors of luminances yv (sixteen lanes) under J, K, blue offset c
// against the targets tr, tg, tb: lanes 0..3 of each half in lo32, 4..7 in
// hi32.
__attribute__((target("avx2"))) inline void ErrorsAvx2(__m256i yv, __m256i j, __m256i k, __m256i c,
                                                       __m256i tr, __m256i tg, __m256i tb,
                                                       __m256i* lo32, __m256i* hi32) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i dr = _mm256_sub_epi16(Level16x16(_mm256_add_epi16(yv, j)), tr);
  const __m256i dg = _mm256_sub_epi16(Level16x16(_mm256_add_epi16(yv, k)), tg);
  const __m256i blue = _mm256_srai_epi16(_mm256_add_epi16(_mm256_slli_epi16(yv, 2), yv), 2);
  const __m256i db = _mm256_sub_epi16(Level16x16(_mm256_sub_epi16(blue, c)), tb);
  const __m256i rgLo = _mm256_unpacklo_epi16(dr, dg), rgHi = _mm256_unpackhi_epi16(dr, dg);
  const __m256i bLo = _mm256_unpacklo_epi16(db, zero), bHi = _mm256_unpackhi_epi16(db, zero);
  *lo32 = _mm256_add_epi32(_mm256_madd_epi16(rgLo, rgLo), _mm256_madd_epi16(bLo, bLo));
  *hi32 = _mm256_add_epi32(_mm256_madd_epi16(rgHi, rgHi), _mm256_madd_epi16(bHi, bHi));
}

// The processor's features, as the run-time library read them at start-up
// (a load and a test).
bool HaveAvx2() { return __builtin_cpu_supports("avx2"); }

}  // namespace

// RankTwo's arithmetic lane for lane, on lanes 0..3 for the first
// neighbour, 4..7 for the second, 8..11 and 12..15 for the third and fourth.
template <int kFirst>
__attribute__((target("avx2"))) inline void GroupSearch::RankSteps(int bj, int bk, int cost[4]) const {
  constexpr const int(*d)[2] = kSteps + kFirst;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i thirtyOne = _mm256_set1_epi16(31);
  const __m256i one = _mm256_set1_epi16(1);
  const __m256i j = _mm256_add_epi16(
      _mm256_set1_epi16(static_cast<int16_t>(bj)),
      _mm256_setr_epi16(d[0][0], d[0][0], d[0][0], d[0][0], d[1][0], d[1][0], d[1][0], d[1][0],
                        d[2][0], d[2][0], d[2][0], d[2][0], d[3][0], d[3][0], d[3][0], d[3][0]));
  const __m256i k = _mm256_add_epi16(
      _mm256_set1_epi16(static_cast<int16_t>(bk)),
      _mm256_setr_epi16(d[0][1], d[0][1], d[0][1], d[0][1], d[1][1], d[1][1], d[1][1], d[1][1],
                        d[2][1], d[2][1], d[2][1], d[2][1], d[3][1], d[3][1], d[3][1], d[3][1]));
  const __m256i tr = _mm256_broadcastsi128_si256(tr_);
  const __m256i tg = _mm256_broadcastsi128_si256(tg_);
  const __m256i tb = _mm256_broadcastsi128_si256(tb_);
  const __m256i c = _mm256_add_epi16(DivPow2x16<2>(k), DivPow2x16<1>(j));
  const __m256i yr =
      Clamp16x16(_mm256_sub_epi16(_mm256_broadcastsi128_si256(nr16_), j), zero, thirtyOne);
  const __m256i yg =
      Clamp16x16(_mm256_sub_epi16(_mm256_broadcastsi128_si256(ng16_), k), zero, thirtyOne);
  const __m256i m = _mm256_max_epi16(_mm256_add_epi16(_mm256_broadcastsi128_si256(nb16_), c), zero);
  const __m256i yb = _mm256_min_epi16(
      _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_slli_epi16(m, 2), _mm256_set1_epi16(4)),
                         _mm256_set1_epi16(13108)),
      thirtyOne);
  const __m256i lo = _mm256_max_epi16(
      _mm256_sub_epi16(_mm256_min_epi16(_mm256_min_epi16(yr, yg), yb), one), zero);
  const __m256i hi = _mm256_max_epi16(_mm256_max_epi16(yr, yg), yb);
  const __m256i narrow = _mm256_cmpgt_epi16(_mm256_set1_epi16(4), _mm256_sub_epi16(hi, lo));
  // The least-squares luminances: the packing works within each half, so
  // the halves hold the first and third, then the second and fourth.
  auto shift = [&](int n) { return 6899 * d[n][0] + 12647 * d[n][1]; };
  const __m256i base = _mm256_set1_epi32(6899 * bj + 12647 * bk - 32768);
  const __m256i lsq = _mm256_sub_epi32(_mm256_broadcastsi128_si256(lsq32_), base);
  const __m256i y0ac = _mm256_srai_epi32(
      _mm256_sub_epi32(lsq, _mm256_setr_epi32(shift(0), shift(0), shift(0), shift(0), shift(2),
                                              shift(2), shift(2), shift(2))),
      16);
  const __m256i y0bd = _mm256_srai_epi32(
      _mm256_sub_epi32(lsq, _mm256_setr_epi32(shift(1), shift(1), shift(1), shift(1), shift(3),
                                              shift(3), shift(3), shift(3))),
      16);
  const __m256i y0 = Clamp16x16(_mm256_packs_epi32(y0ac, y0bd), lo, _mm256_sub_epi16(hi, one));
  const __m256i cand[4] = {
      lo, Select16x16(narrow, _mm256_min_epi16(_mm256_add_epi16(lo, one), hi), hi),
      Select16x16(narrow, _mm256_min_epi16(_mm256_add_epi16(lo, _mm256_set1_epi16(2)), hi), y0),
      Select16x16(narrow, _mm256_min_epi16(_mm256_add_epi16(lo, _mm256_set1_epi16(3)), hi),
                  _mm256_add_epi16(y0, one))};
  // Per half: lanes 0..3 of it in bestLo, 4..7 in bestHi.
  __m256i bestLo = _mm256_set1_epi32(INT32_MAX), bestHi = bestLo;
  for (const __m256i& y : cand) {
    __m256i lo32, hi32;
    ErrorsAvx2(y, j, k, c, tr, tg, tb, &lo32, &hi32);
    bestLo = _mm256_min_epi32(bestLo, lo32);
    bestHi = _mm256_min_epi32(bestHi, hi32);
  }
  // Sums of the four lanes of each J, K: in the low half the first and
  // second, in the high half the third and fourth.
  __m256i s = _mm256_add_epi32(_mm256_unpacklo_epi64(bestLo, bestHi),
                               _mm256_unpackhi_epi64(bestLo, bestHi));
  s = _mm256_add_epi32(s, _mm256_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
  alignas(32) int32_t sums[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(sums), s);
  for (int n = 0; n < 4; ++n) cost[n] = sums[2 * n];
  // Only a point on the range's edge has neighbours outside it.
  if (bj > -32 && bj < 31 && bk > -32 && bk < 31) return;
  for (int n = 0; n < 4; ++n) {
    const int nj = bj + d[n][0], nk = bk + d[n][1];
    if (nj < -32 || nj > 31 || nk < -32 || nk > 31) cost[n] = kWorse;
  }
}

int GroupSearch::DescendAvx2(int* pj, int* pk, int best) const {
  int bj = *pj, bk = *pk;
  for (int step = 0; step < kMaxSteps; ++step) {
    int nj = bj, nk = bk, nbest = best;
    int cost[4];
    // The best of the four neighbours kSteps[first ..] ranked in `cost`.
    const auto take = [&](int first) {
      for (int n = 0; n < 4; ++n) {
        if (cost[n] < nbest) {
          nbest = cost[n];
          nj = bj + kSteps[first + n][0];
          nk = bk + kSteps[first + n][1];
        }
      }
    };
    RankSteps<0>(bj, bk, cost);
    take(0);
    if (!(nbest < best || best < kFarOff)) {
      RankSteps<4>(bj, bk, cost);
      take(4);
    }
    if (nbest == best) break;
    best = nbest;
    bj = nj;
    bk = nk;
  }
  *pj = bj;
  *pk = bk;
  return best;
}

void GroupSearch::BestYTwoAvx2(int j0, int k0, int j1, int k1, int y[8], int error[8]) const {
  const __m128i one = _mm_set1_epi16(1);
  const LumaStart start = StartLumas(j0, k0, j1, k1);
  const __m128i j = start.j, k = start.k, c = start.c, lo = start.lo, hi = start.hi;
  const int most = start.most;

  // Lanes 0..7 try lo + 1, lo + 3, ..., lanes 8..15 lo + 2, lo + 4, ...;
  // both start from lo.
  const __m256i j2 = _mm256_broadcastsi128_si256(j), k2 = _mm256_broadcastsi128_si256(k);
  const __m256i c2 = _mm256_broadcastsi128_si256(c);
  const __m256i tr = _mm256_broadcastsi128_si256(tr_), tg = _mm256_broadcastsi128_si256(tg_);
  const __m256i tb = _mm256_broadcastsi128_si256(tb_);
  const __m256i over = _mm256_broadcastsi128_si256(_mm_add_epi16(hi, one));
  __m256i bestY = _mm256_broadcastsi128_si256(lo), bestLo, bestHi;
  ErrorsAvx2(bestY, j2, k2, c2, tr, tg, tb, &bestLo, &bestHi);
  __m256i yv = _mm256_add_epi16(bestY, _mm256_setr_epi16(1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2));
  for (int d = 1; d <= most; d += 2) {
    __m256i eLo, eHi;
    ErrorsAvx2(yv, j2, k2, c2, tr, tg, tb, &eLo, &eHi);
    const __m256i active = _mm256_cmpgt_epi16(over, yv);
    const __m256i betterLo =
        _mm256_and_si256(_mm256_unpacklo_epi16(active, active), _mm256_cmpgt_epi32(bestLo, eLo));
    const __m256i betterHi =
        _mm256_and_si256(_mm256_unpackhi_epi16(active, active), _mm256_cmpgt_epi32(bestHi, eHi));
    bestLo = _mm256_blendv_epi8(bestLo, eLo, betterLo);
    bestHi = _mm256_blendv_epi8(bestHi, eHi, betterHi);
    bestY = _mm256_blendv_epi8(bestY, yv, _mm256_packs_epi32(betterLo, betterHi));
    yv = _mm256_add_epi16(yv, _mm256_set1_epi16(2));
  }
  alignas(32) int16_t ys[16];
  alignas(32) int32_t eLo[8], eHi[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(ys), bestY);
  _mm256_store_si256(reinterpret_cast<__m256i*>(eLo), bestLo);
  _mm256_store_si256(reinterpret_cast<__m256i*>(eHi), bestHi);
  for (int i = 0; i < 8; ++i) {
    // Lane i's odd and even results: lanes 0..3 of a half in bestLo, 4..7
    // in bestHi.
    const int odd = i < 4 ? eLo[i] : eHi[i - 4], even = i < 4 ? eLo[4 + i] : eHi[i];
    const bool takeEven = even < odd || (even == odd && ys[8 + i] < ys[i]);
    y[i] = takeEven ? ys[8 + i] : ys[i];
    error[i] = takeEven ? even : odd;
  }
}
#endif

void GroupSearch::BestYTwo(int j0, int k0, int j1, int k1, int y[8], int error[8]) const {
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1);
  const LumaStart start = StartLumas(j0, k0, j1, k1);
  const __m128i j = start.j, k = start.k, c = start.c, lo = start.lo, hi = start.hi;
  const int most = start.most;
  auto errors = [&](__m128i yv, __m128i* lo32, __m128i* hi32) {
    const __m128i dr = _mm_sub_epi16(Level16(_mm_add_epi16(yv, j)), tr_);
    const __m128i dg = _mm_sub_epi16(Level16(_mm_add_epi16(yv, k)), tg_);
    const __m128i blue = _mm_srai_epi16(_mm_add_epi16(_mm_slli_epi16(yv, 2), yv), 2);
    const __m128i db = _mm_sub_epi16(Level16(_mm_sub_epi16(blue, c)), tb_);
    const __m128i rgLo = _mm_unpacklo_epi16(dr, dg), rgHi = _mm_unpackhi_epi16(dr, dg);
    const __m128i bLo = _mm_unpacklo_epi16(db, zero), bHi = _mm_unpackhi_epi16(db, zero);
    *lo32 = _mm_add_epi32(_mm_madd_epi16(rgLo, rgLo), _mm_madd_epi16(bLo, bLo));
    *hi32 = _mm_add_epi32(_mm_madd_epi16(rgHi, rgHi), _mm_madd_epi16(bHi, bHi));
  };
  __m128i bestY = lo, bestLo, bestHi;
  errors(lo, &bestLo, &bestHi);
  __m128i yv = lo;
  for (int d = 1; d <= most; ++d) {
    yv = _mm_add_epi16(yv, one);
    __m128i eLo, eHi;
    errors(yv, &eLo, &eHi);
    const __m128i active = _mm_cmpgt_epi16(_mm_add_epi16(hi, one), yv);
    const __m128i betterLo = _mm_and_si128(_mm_unpacklo_epi16(active, active), _mm_cmpgt_epi32(bestLo, eLo));
    const __m128i betterHi = _mm_and_si128(_mm_unpackhi_epi16(active, active), _mm_cmpgt_epi32(bestHi, eHi));
    bestLo = Select(betterLo, eLo, bestLo);
    bestHi = Select(betterHi, eHi, bestHi);
    bestY = Select(_mm_packs_epi32(betterLo, betterHi), yv, bestY);
  }
  alignas(16) int16_t ys[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(ys), bestY);
  for (int i = 0; i < 8; ++i) y[i] = ys[i];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(error), bestLo);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(error + 4), bestHi);
}

#endif

void GroupSearch::RankAhead(int j, int k, int first, int last) {
#if ZEBCONV_QUALITY_SSE2
  int slots[8], js[8], ks[8], count = 0;
  for (int n = first; n < last; ++n) {
    const int nj = j + kSteps[n][0], nk = k + kSteps[n][1];
    if (nj < -32 || nj > 31 || nk < -32 || nk > 31) continue;
    const int slot = (nj + 32) * 64 + (nk + 32);
    if (tag_[slot] == group_) continue;
    slots[count] = slot;
    js[count] = nj;
    ks[count] = nk;
    ++count;
  }
  for (int i = 0; i < count; i += 2) {
    const int i1 = i + 1 < count ? i + 1 : i;
    int c0 = 0, c1 = 0;
    RankTwo(js[i], ks[i], js[i1], ks[i1], &c0, &c1);
    tag_[slots[i]] = group_;
    cost_[slots[i]] = c0;
    tag_[slots[i1]] = group_;
    cost_[slots[i1]] = c1;
  }
#else
  (void)j, (void)k, (void)first, (void)last;
#endif
}

GroupCode GroupSearch::Find(const Target t[4], int plainJ, int plainK) {
  if (++group_ == 0) {
    Clear();
    group_ = 1;
  }
  t_ = t;
  int sr = 0, sg = 0, sb = 0;
  for (int i = 0; i < 4; ++i) {
    sr += t[i].r;
    sg += t[i].g;
    sb += t[i].b;
    nr_[i] = NearestLevel(t[i].r);
    ng_[i] = NearestLevel(t[i].g);
    nb_[i] = CeilLevel(t[i].b);
    lsq_[i] = (4 * t[i].r + 4 * t[i].g + 5 * t[i].b) * 559 / kUnit;
  }
#if ZEBCONV_QUALITY_SSE2
  LoadLanes();
#endif
  // The J, K that reproduce the group's mean colour exactly (unclamped):
  // J = (6r - 4b - g) / 8, K = (7g - 4b - 2r) / 8 in levels of 255/31.
  constexpr int kDen = 8 * 255 * 4 * kUnit;
  const int j0 = FloorDiv((6 * sr - 4 * sb - sg) * 31 + kDen / 2, kDen);
  const int k0 = FloorDiv((7 * sg - 4 * sb - 2 * sr) * 31 + kDen / 2, kDen);
  auto clampJK = [](int v) { return std::clamp(v, -32, 31); };
  int bj = clampJK(j0), bk = clampJK(k0);
#if ZEBCONV_QUALITY_SSE2
  int best = 0, twin = 0;
  RankTwo(bj, bk, bj, bk, &best, &twin);
  tag_[(bj + 32) * 64 + (bk + 32)] = group_;
  cost_[(bj + 32) * 64 + (bk + 32)] = best;
#else
  int best = Rank(bj, bk);
#endif
  // Steepest descent: the four neighbours along J and K first, the four
  // diagonal ones only where those bring nothing and the group is still far
  // off (more than 4 steps per value on average: saturated mixes, edges).
  // Real pictures take a step or two; saturated mixes may need more.
#if ZEBCONV_QUALITY_AVX2
  const bool wide = HaveAvx2();
  if (wide) best = DescendAvx2(&bj, &bk, best);
#else
  constexpr bool wide = false;
#endif
  for (int step = 0; step < kMaxSteps && !wide; ++step) {
    int nj = bj, nk = bk, nbest = best;
    RankAhead(bj, bk, 0, 4);
    for (int n = 0; n < 8 && !(n == 4 && (nbest < best || best < kFarOff)); ++n) {
      if (n == 4) RankAhead(bj, bk, 4, 8);
      const auto& d = kSteps[n];
      int j = bj + d[0], k = bk + d[1];
      if (j < -32 || j > 31 || k < -32 || k > 31) continue;
      int cost = Rank(j, k, nbest);
      if (cost < nbest) {
        nbest = cost;
        nj = j;
        nk = k;
      }
    }
    if (nbest == best) break;
    best = nbest;
    bj = nj;
    bk = nk;
  }

  // The exact luminances for the winner and for the plain encoder's J, K;
  // the better of the two (the search's on a tie).
  GroupCode found, plain;
  found.j = bj;
  found.k = bk;
  plain.j = plainJ;
  plain.k = plainK;
  int foundError = 0, plainError = 0;
#if ZEBCONV_QUALITY_SSE2
  // Both at once (the plain one in full: its sum only decides).
  int ys[8], errors[8];
#if ZEBCONV_QUALITY_AVX2
  if (wide) {
    BestYTwoAvx2(bj, bk, plainJ, plainK, ys, errors);
  } else {
    BestYTwo(bj, bk, plainJ, plainK, ys, errors);
  }
#else
  BestYTwo(bj, bk, plainJ, plainK, ys, errors);
#endif
  for (int i = 0; i < 4; ++i) {
    found.y[i] = ys[i];
    foundError += errors[i];
    plain.y[i] = ys[4 + i];
    plainError += errors[4 + i];
  }
#else
  for (int i = 0; i < 4; ++i) {
    int e = 0;
    found.y[i] = BestYFor(t[i], nr_[i], ng_[i], nb_[i], bj, bk, &e);
    foundError += e;
  }
  for (int i = 0; i < 4 && plainError < foundError; ++i) {
    int e = 0;
    plain.y[i] = BestYFor(t[i], nr_[i], ng_[i], nb_[i], plainJ, plainK, &e);
    plainError += e;
  }
#endif
  return plainError < foundError ? plain : found;
}

GroupCode BestGroup(const Target t[4], int plainJ, int plainK) {
  auto search = std::make_unique<GroupSearch>();
  return search->Find(t, plainJ, plainK);
}

namespace {
inline void PlainJKOf(const uint8_t px[4][3], int* j, int* k) {
  int sumY = 0, sumR = 0, sumG = 0;
  for (int i = 0; i < 4; ++i) {
    const int b = px[i][0], g = px[i][1], r = px[i][2];
    sumY += b / 2 + r / 4 + g / 8;
    sumR += r;
    sumG += g;
  }
  *j = ((sumR - sumY) / 4) >> 3;
  *k = ((sumG - sumY) / 4) >> 3;
}
}  // namespace

void PlainJK(const uint8_t px[4][3], int* j, int* k) { PlainJKOf(px, j, k); }

}  // namespace quality

namespace {

using namespace quality;
using zebformat::kPictureWidth;

inline void PackGroup(uint8_t* out, const GroupCode& code) {
  const int k = code.k & 63, j = code.j & 63;
  out[0] = static_cast<uint8_t>(code.y[0] * 8 + (k & 7));
  out[1] = static_cast<uint8_t>(code.y[1] * 8 + (k >> 3));
  out[2] = static_cast<uint8_t>(code.y[2] * 8 + (j & 7));
  out[3] = static_cast<uint8_t>(code.y[3] * 8 + (j >> 3));
}

// Diffused error is carried in 256ths of an 8-bit step (sixteenths of the
// target unit), per output column with one column of margin on each side.
constexpr int kMargin = 1;
constexpr int kColumns = kPictureWidth + 2 * kMargin;
// The most residual a pixel passes on, per channel: 8 steps. A group that
// straddles a hard edge cannot push its large error into the flat area
// beside it.
constexpr int kMaxResidual = 8 * kUnit;

struct ErrorRow {
  int e[kColumns][3];
};

// A group's search result with what it was searched for.
struct Remembered {
  Target t[4];
  uint8_t px[4][3] = {};  // the pixels the targets were made from
  int plainJ = 0, plainK = 0;
  GroupCode code;
  bool valid = false;
  bool Same(const Target o[4], int oJ, int oK) const {
    return plainJ == oJ && plainK == oK && std::memcmp(t, o, sizeof t) == 0;
  }
};

inline int Round256(int v) { return (v + 8) >> 4; }  // 256ths to sixteenths

}  // namespace

QualitySearch::QualitySearch() = default;
QualitySearch::~QualitySearch() = default;

quality::GroupSearch& QualitySearch::get() {
  if (!search_) search_ = std::make_unique<GroupSearch>();
  return *search_;
}

bool EncodeQuality(uint8_t* frame, const uint8_t* picture, int w, int h, bool dither, bool mono,
                   bool diffuse) {
  QualitySearch search;
  return EncodeQuality(search, frame, picture, w, h, dither, mono, diffuse);
}

namespace {

// EncodeQuality for one setting of the flags that choose its work per group
// (each built on its own, without their tests in the loop).
template <bool mono, bool diffuse>
void EncodeGroups(GroupSearch& search, uint8_t* frame, const uint8_t* picture, int w, int h,
                  bool dither) {
  const Placement place = PlacePicture(w, h);
  const size_t rowBytes = static_cast<size_t>(w) * 3;
  ErrorRow rows[2];
  std::memset(rows, 0, sizeof rows);
  ErrorRow* cur = &rows[0];
  ErrorRow* next = &rows[1];

  Remembered above[kPictureWidth / 4];
  for (int y = place.top; y < place.bottom; ++y) {
    // The group before in the line (its entry in `above`), once there is one.
    const Remembered* left = nullptr;
    const int t = place.first + (y - place.top);
    const uint8_t* row = picture + static_cast<size_t>(h - 1 - t) * rowBytes;
    uint8_t* out = frame + static_cast<size_t>(y) * kPictureWidth;
    // The dither offset centred on 0 (-3.5 .. +3.5).
    int off[4] = {};
    if (dither) {
      for (int i = 0; i < 4; ++i) off[i] = kUnit * DitherPattern[y % 4][i] - kUnit * 7 / 2;
    }
    // Serpentine: every other line runs right to left.
    const bool forward = !diffuse || ((y - place.top) % 2 == 0);
    const int dir = forward ? 1 : -1;
    for (int n = 0; n < kPictureWidth / 4; ++n) {
      const int g = forward ? n : kPictureWidth / 4 - 1 - n;
      const int x0 = g * 4;
      const int xa = place.c0 + x0;
      uint8_t px[4][3];
      bool inside[4] = {true, true, true, true};
      if (xa >= 0 && xa + 4 <= w) {
        std::memcpy(px, row + static_cast<size_t>(xa) * 3, sizeof px);
      } else {
        std::memset(px, 0, sizeof px);
        bool any = false;
        for (int i = 0; i < 4; ++i) {
          const int x = xa + i;
          inside[i] = x >= 0 && x < w;
          if (inside[i]) {
            std::memcpy(px[i], row + static_cast<size_t>(x) * 3, 3);
            any = true;
          }
        }
        if (!any) continue;  // zero bytes, as the plain encoders leave it
      }
      if constexpr (!mono && !diffuse) {
        // The same pixels as the group before, in the same line (with the
        // same dither offsets), make the same targets and plain J, K: its
        // entry, code and all.
        if (left != nullptr && std::memcmp(px, left->px, sizeof px) == 0) {
          above[g] = *left;
          left = &above[g];
          PackGroup(out + x0, left->code);
          continue;
        }
        // Without dither the targets are the pixels themselves: the same
        // pixels as the group above give its entry as it is.
        if (!dither && above[g].valid && std::memcmp(px, above[g].px, sizeof px) == 0) {
          left = &above[g];
          PackGroup(out + x0, left->code);
          continue;
        }
      }

      // The targets: the pixel (grey: its first byte), the dither offset and
      // the error diffused into it so far.
      Target base[4], target[4];
      for (int i = 0; i < 4; ++i) {
        if constexpr (mono) {
          base[i] = {px[i][0] * kUnit + off[i], px[i][0] * kUnit + off[i], px[i][0] * kUnit + off[i]};
        } else {
          base[i] = {px[i][2] * kUnit + off[i], px[i][1] * kUnit + off[i], px[i][0] * kUnit + off[i]};
        }
      }
      auto targetOf = [&](int i) {
        Target v = base[i];
        if (diffuse && inside[i]) {
          const int* e = cur->e[x0 + i + kMargin];
          v.r += Round256(e[0]);
          v.g += Round256(e[1]);
          v.b += Round256(e[2]);
        }
        v.r = std::clamp(v.r, 0, kMaxTarget);
        v.g = std::clamp(v.g, 0, kMaxTarget);
        v.b = std::clamp(v.b, 0, kMaxTarget);
        return v;
      };
      for (int i = 0; i < 4; ++i) target[i] = targetOf(i);

      GroupCode code;
      if constexpr (!mono) {
        int plainJ = 0, plainK = 0;
        PlainJKOf(px, &plainJ, &plainK);
        // Flat areas repeat their groups: the same targets give the same
        // code as the group before or the one above.
        Remembered& mine = above[g];
        if (left != nullptr && left->Same(target, plainJ, plainK)) {
          code = left->code;
        } else if (mine.valid && mine.Same(target, plainJ, plainK)) {
          code = mine.code;
        } else {
          code = search.Find(target, plainJ, plainK);
        }
        std::memcpy(mine.t, target, sizeof target);
        std::memcpy(mine.px, px, sizeof px);
        mine.plainJ = plainJ;
        mine.plainK = plainK;
        mine.code = code;
        mine.valid = true;
        left = &mine;
      }
      if constexpr (!diffuse) {
        if (mono)
          for (int i = 0; i < 4; ++i) code.y[i] = BestY(target[i], 0, 0);
        PackGroup(out + x0, code);
        continue;
      }

      // Diffusion: the luminances are chosen pixel by pixel in the line's
      // direction, each after its left (or right) neighbour's error has
      // reached it; J and K stay as the search chose them.
      const int c = BlueOffset(code.j, code.k);
      for (int n2 = 0; n2 < 4; ++n2) {
        const int i = forward ? n2 : 3 - n2;
        // The first pixel's target (and one outside the picture) is as it
        // was: no error has reached it since.
        const Target v = n2 == 0 || !inside[i] ? target[i] : targetOf(i);
        // The search gave the best luminance for the target as it was;
        // only a target that the neighbour's error changed is searched
        // again.
        if (mono || std::memcmp(&v, &target[i], sizeof v) != 0) code.y[i] = BestY(v, code.j, code.k);
        if (!inside[i]) continue;
        const int yy = code.y[i];  // 0..31, so the levels' indices lie in LevelAt's range
        const int res[3] = {std::clamp(v.r - LevelAt(yy + code.j), -kMaxResidual, kMaxResidual),
                            std::clamp(v.g - LevelAt(yy + code.k), -kMaxResidual, kMaxResidual),
                            std::clamp(v.b - LevelAt(kBlue[yy] - c), -kMaxResidual, kMaxResidual)};
        const int col = x0 + i + kMargin;
        for (int ch = 0; ch < 3; ++ch) {
          cur->e[col + dir][ch] += 7 * res[ch];
          next->e[col - dir][ch] += 3 * res[ch];
          next->e[col][ch] += 5 * res[ch];
          next->e[col + dir][ch] += res[ch];
        }
      }
      PackGroup(out + x0, code);
    }
    if (diffuse) {
      std::swap(cur, next);
      std::memset(next, 0, sizeof *next);
    }
  }
}

}  // namespace

bool EncodeQuality(QualitySearch& searchMemory, uint8_t* frame, const uint8_t* picture, int w,
                   int h, bool dither, bool mono, bool diffuse) {
  std::memset(frame, 0, zebformat::kPictureBytes);
  GroupSearch& search = searchMemory.get();
  if (mono) {
    diffuse ? EncodeGroups<true, true>(search, frame, picture, w, h, dither)
            : EncodeGroups<true, false>(search, frame, picture, w, h, dither);
  } else {
    diffuse ? EncodeGroups<false, true>(search, frame, picture, w, h, dither)
            : EncodeGroups<false, false>(search, frame, picture, w, h, dither);
  }
  return true;
}

}  // namespace zebconv
