/*
 * Runs each available implementation of the smoothing and of the contrast, brightness and mono
 * adjustment over the same pictures and demands bit-exact results. Expectations come from
 * hand-worked values and from two reference functions that spell the arithmetic out in plain
 * integer steps. The kPaths table lets one test body drive all implementations, with SCOPED_TRACE
 * naming the one that failed. Where SSE2 code is built, it is also compared directly with the
 * plain code over many more pictures and settings, and the single-precision division it relies on
 * is checked over its whole input range.
 */
#include "zebview/engine/filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "zebformat/frame.h"
#include "zebview/engine/filters_detail.h"

namespace {

using namespace zebformat;
using Picture = std::vector<uint32_t>;

// Nothing is masked, so each argument must already lie in 0..255; a larger or negative one would
// spill into the other components. The top byte stays 0.
uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }
int Red(uint32_t p) { return (p >> 16) & 0xff; }
int Green(uint32_t p) { return (p >> 8) & 0xff; }
int Blue(uint32_t p) { return p & 0xff; }

Picture Uniform(uint32_t colour) { return Picture(kPixelCount, colour); }

// The smoothing written out the long way: bounds tests, plain divisions.
Picture ReferenceLPF(const Picture& src) {
  std::vector<int> Y(kPixelCount), Cb(kPixelCount), Cr(kPixelCount);
  for (int i = 0; i < kPixelCount; ++i) {
    int r = Red(src[i]), g = Green(src[i]), b = Blue(src[i]);
    // The luma weights add up to 1024 and each set of colour-difference weights to 0, so a grey of
    // value v gives Y = v and Cb = Cr = 0. Division truncates toward zero, which a right shift
    // would not do for negative sums.
    Y[i] = (306 * r + 601 * g + 117 * b) / 1024;
    Cb[i] = (-172 * r - 340 * g + 512 * b) / 1024;
    Cr[i] = (512 * r - 428 * g - 84 * b) / 1024;
  }
  Picture dst(kPixelCount);
  auto clamp = [](int v) { return std::clamp(v, 0, 255); };
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      int i = y * 128 + x;
      int W = 0, SY = 0, SCb = 0, SCr = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          // Positions outside the picture are left out, not replaced by the nearest edge pixel, so
          // W is smaller along the border.
          if (x + dx < 0 || x + dx > 127 || y + dy < 0 || y + dy > 105) continue;
          int n = i + 128 * dy + dx;
          // A neighbour counts if it differs by at most 12 in luma and at most 16 in both colour
          // differences; the limits themselves still pass. The comparison is with the centre
          // pixel, not with the running average.
          if (std::abs(Y[n] - Y[i]) > 12 || std::abs(Cb[n] - Cb[i]) > 16 || std::abs(Cr[n] - Cr[i]) > 16)
            continue;
          // The centre matches itself, so W is at least 6 and the divisions below cannot be by
          // zero. With all eight neighbours it is 6 + 8 * 4 = 38.
          int w = n == i ? 6 : 4;
          W += w;
          SY += w * Y[n];
          SCb += w * Cb[n];
          SCr += w * Cr[n];
        }
      }
      // Luma keeps its factor of 1024 so that its fraction survives until the final division,
      // while the colour differences are truncated to whole numbers here. The largest product, 255
      // * 38 * 1024, fits easily in an int.
      int y2 = SY * 1024 / W, cb = SCb / W, cr = SCr / W;
      int blue = clamp((y2 + 1815 * cb) / 1024);
      int red = clamp((y2 + 1436 * cr) / 1024);
      int green = clamp((y2 - 731 * cr - 352 * cb) / 1024);
      dst[i] = Rgb(red, green, blue);
    }
  }
  return dst;
}

// One component through contrast and brightness, the long way.
int ReferenceCurve(int v, int contrast, int bright) {
  // Contrast must be within -31..31, giving a in -248..248. At 32 the divisor 256 - a would be 0,
  // so callers of this reference stay inside the range.
  int a = 8 * contrast;
  int b = 255 * bright / 31;
  // The offset recentres the curve around mid-grey. With contrast 4 and brightness 0, a = 32 and
  // the offset is -(8160 / 446) = -18, so 100 becomes 25500 / 224 - 18 = 113 - 18 = 95.
  int offset = a > 0 ? b - 255 * a / (2 * (255 - a)) : b - a / 2;
  int out;
  if (a == 0) out = v + b;
  else if (a > 0) out = 255 * v / (256 - a) + offset;
  else out = (a + 255) * v / 255 + offset;
  return std::clamp(out, 0, 255);
}

// Every way the filters are computed here: the one LPF and Adjust use, the
// plain code and, on x86-64, the SSE2 code. Each test runs them all.
using LPFFunction = void (*)(uint32_t*, const uint32_t*);
using AdjustFunction = void (*)(uint32_t*, const uint32_t*, int, int, int);
struct Path {
  const char* name;
  LPFFunction lpf;
  AdjustFunction adjust;
};
// Tests that loop over this table must call through path.lpf or path.adjust; calling LPF or Adjust
// directly would test the same code on each pass.
const Path kPaths[] = {
    {"chosen", LPF, Adjust},
    {"plain", zeb::filters::LPFPlain, zeb::filters::AdjustPlain},
#if ZEB_FILTERS_SSE2
    {"sse2", zeb::filters::LPFSse2, zeb::filters::AdjustSse2},
#endif
};

// The fill has a nonzero top byte, so a pixel left unwritten cannot equal an expected colour,
// whose top byte is 0.
Picture RunLPF(const Picture& src, LPFFunction lpf) {
  Picture dst(kPixelCount, 0xdeadbeef);
  lpf(dst.data(), src.data());
  return dst;
}

struct UniformCase {
  uint32_t in, out;
};

// Saturated colours do not survive the round trip exactly because each step truncates. For pure
// blue, Y = 29, Cb = 127 and Cr = -20, and blue comes back as (29 * 1024 + 1815 * 127) / 1024 =
// 254.
TEST(LPF, UniformPictures) {
  for (const Path& path : kPaths) {
    SCOPED_TRACE(path.name);
    const UniformCase cases[] = {
        {Rgb(255, 255, 255), Rgb(255, 255, 255)}, {Rgb(128, 128, 128), Rgb(128, 128, 128)},
        {Rgb(255, 0, 0), Rgb(254, 0, 1)},         {Rgb(0, 0, 255), Rgb(0, 0, 254)},
        {Rgb(0, 255, 0), Rgb(0, 253, 0)},         {Rgb(0, 0, 0), Rgb(0, 0, 0)},
    };
    for (const UniformCase& c : cases) {
      Picture out = RunLPF(Uniform(c.in), path.lpf);
      for (int i = 0; i < kPixelCount; ++i) ASSERT_EQ(out[i], c.out) << std::hex << c.in << " pixel " << std::dec << i;
    }
  }
}

// The luma step of 10 is within the limit of 12, so the two columns at the edge mix. Column 63 has
// five like neighbours and three brighter ones: (600 + 2000 + 1320) / 38 = 103. In the top and
// bottom rows it is (600 + 1200 + 880) / 26, again 103, so one value serves the whole column. A
// step of 255 fails the limit and nothing mixes.
TEST(LPF, SoftStepIsSmoothedAndHardEdgeKept) {
  for (const Path& path : kPaths) {
    SCOPED_TRACE(path.name);
    struct Case {
      uint32_t left, right;       // columns 0..63 and 64..127
      uint32_t col63, col64;      // what those columns become
    };
    const Case cases[] = {
        {Rgb(100, 100, 100), Rgb(110, 110, 110), Rgb(103, 103, 103), Rgb(106, 106, 106)},
        {Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(0, 0, 0), Rgb(255, 255, 255)},
    };
    for (const Case& c : cases) {
      Picture src(kPixelCount);
      for (int i = 0; i < kPixelCount; ++i) src[i] = (i % 128) < 64 ? c.left : c.right;
      Picture out = RunLPF(src, path.lpf);
      for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kPictureWidth; ++x) {
          uint32_t want = x == 63 ? c.col63 : x == 64 ? c.col64 : src[y * 128 + x];
          ASSERT_EQ(out[y * 128 + x], want) << "row " << y << " column " << x;
        }
      }
    }
  }
}

TEST(LPF, BorderPixelsUseOnlyPositionsInsideThePicture) {
  for (const Path& path : kPaths) {
    SCOPED_TRACE(path.name);
    // A grey field with one brighter pixel at each corner and one at the
    // middle of each edge: its result tells how many neighbours joined in.
    struct Spot {
      int x, y;
      int neighbours;
    };
    // The spots lie far enough apart that no 3 by 3 window holds two of them, so each result
    // depends on its own neighbour count.
    const Spot spots[] = {{0, 0, 3}, {127, 0, 3}, {0, 105, 3}, {127, 105, 3},
                          {60, 0, 5}, {0, 50, 5},  {127, 50, 5}, {60, 105, 5}, {60, 50, 8}};
    Picture src = Uniform(Rgb(100, 100, 100));
    for (const Spot& s : spots) src[s.y * 128 + s.x] = Rgb(110, 110, 110);
    Picture out = RunLPF(src, path.lpf);
    for (const Spot& s : spots) {
      // Y' = (6 * 110 + 4 n * 100) * 1024 / (6 + 4 n), then back to 8 bits.
      int n = s.neighbours;
      // Counts of 3, 5 and 8 give 103, 102 and 101, so corner, edge and inner pixels each have
      // their own expected grey.
      int y2 = (6 * 110 + 4 * n * 100) * 1024 / (6 + 4 * n);
      int grey = y2 / 1024;
      EXPECT_EQ(out[s.y * 128 + s.x], Rgb(grey, grey, grey)) << s.x << "," << s.y;
    }
    // This also covers the pixels around the spots, which take in the brighter value as a
    // neighbour.
    EXPECT_EQ(out, ReferenceLPF(src));
  }
}

TEST(LPF, MatchesTheFormulasOnVariedPictures) {
  for (const Path& path : kPaths) {
    SCOPED_TRACE(path.name);
    // Seeded inside the loop so that each implementation gets the same pictures.
    std::mt19937 rng(7);
    for (int round = 0; round < 4; ++round) {
      // Small variation around a drifting colour so that many neighbours pass
      // the resemblance test and many do not.
      Picture src(kPixelCount);
      // The spread is 8, 16, 32 and then 64, moving from pictures where most neighbours resemble
      // each other to ones where many do not.
      int spread = 8 << round;
      for (int i = 0; i < kPixelCount; ++i) {
        int base = (i / 128) * 2 + (i % 128);
        auto c = [&](int off) { return std::clamp(base + off + int(rng() % spread) - spread / 2, 0, 255); };
        src[i] = Rgb(c(0), c(40), c(-30));
      }
      ASSERT_EQ(RunLPF(src, path.lpf), ReferenceLPF(src)) << "spread " << spread;
    }
    Picture noise(kPixelCount);
    for (uint32_t& p : noise) p = rng() & 0xffffff;
    EXPECT_EQ(RunLPF(noise, path.lpf), ReferenceLPF(noise));
  }
}

struct AdjustCase {
  uint32_t in;
  int contrast, bright, mono;
  uint32_t out;
};

// Mono weights add up to 15 of 16, so white becomes 255 * 15 / 16 = 239. Brightness 10 adds 2550 /
// 31 = 82, which takes 200 past the top, where it stops at 255.
TEST(Adjust, KnownResults) {
  for (const Path& path : kPaths) {
    SCOPED_TRACE(path.name);
    const uint32_t c = Rgb(100, 150, 200);
    const AdjustCase cases[] = {
        {Rgb(128, 128, 128), 0, 0, 1, Rgb(120, 120, 120)},
        {Rgb(255, 255, 255), 0, 0, 1, Rgb(239, 239, 239)},
        {Rgb(255, 0, 0), 0, 0, 1, Rgb(63, 63, 63)},
        {c, 0, 10, 0, Rgb(182, 232, 255)},
        {c, 0, -10, 0, Rgb(18, 68, 118)},
        {c, 4, 0, 0, Rgb(95, 152, 209)},
        {c, -4, 0, 0, Rgb(103, 147, 190)},
        {c, 31, 0, 0, Rgb(0, 255, 255)},
        {c, -31, 0, 0, Rgb(126, 128, 129)},
        {c, 0, 31, 0, Rgb(255, 255, 255)},
        {Rgb(128, 128, 128), 1, 0, 0, Rgb(127, 127, 127)},
        {c, 0, 0, 0, c},
        // Steps outside -31..31 act as the nearest limit instead of dividing by 0.
        {c, 32, 0, 0, Rgb(0, 255, 255)},
        {c, 1000, -1000, 0, Rgb(0, 9, 255)},
        {c, -32, 0, 0, Rgb(126, 128, 129)},
    };
    for (const AdjustCase& t : cases) {
      Picture src = Uniform(t.in);
      src[0] = Rgb(1, 2, 3);  // one different pixel must not spread
      Picture dst(kPixelCount);
      path.adjust(dst.data(), src.data(), t.contrast, t.bright, t.mono);
      EXPECT_EQ(dst[kPixelCount - 1], t.out) << "contrast " << t.contrast << " bright " << t.bright << " mono "
                                             << t.mono;
      EXPECT_EQ(dst[1], t.out);
      // In place gives the same.
      path.adjust(src.data(), src.data(), t.contrast, t.bright, t.mono);
      EXPECT_EQ(src, dst);
    }
  }
}

TEST(Adjust, EverySettingMatchesTheFormulas) {
  for (const Path& path : kPaths) {
    SCOPED_TRACE(path.name);
    // Pixel i carries the values i, i * 7 and i * 13 (mod 256): each component
    // sees all 256 values in the first 256 pixels.
    Picture src(kPixelCount);
    // Multiplying by an odd number modulo 256 reaches each value once, which is why 7 and 13 work
    // here.
    for (int i = 0; i < kPixelCount; ++i) src[i] = Rgb(i % 256, (i * 7) % 256, (i * 13) % 256);
    Picture dst(kPixelCount);
    for (int mono = 0; mono <= 1; ++mono) {
      for (int contrast = -31; contrast <= 31; ++contrast) {
        for (int bright = -31; bright <= 31; ++bright) {
          path.adjust(dst.data(), src.data(), contrast, bright, mono);
          for (int i = 0; i < 256; ++i) {
            int r = ReferenceCurve(Red(src[i]), contrast, bright);
            int g = ReferenceCurve(Green(src[i]), contrast, bright);
            int b = ReferenceCurve(Blue(src[i]), contrast, bright);
            // Mono comes after the curve and its clamping. Greying first would give other results
            // wherever a component saturates.
            if (mono) r = g = b = (4 * r + 9 * g + 2 * b) / 16;
            ASSERT_EQ(dst[i], Rgb(r, g, b)) << "contrast " << contrast << " bright " << bright << " mono " << mono
                                            << " pixel " << i;
          }
          // The input repeats every 256 pixels, so the last pixel must equal its counterpart in
          // the checked range. This shows that the far end is processed without computing the
          // reference for the whole picture.
          ASSERT_EQ(dst[kPixelCount - 1], dst[(kPixelCount - 1) % 256]);
        }
      }
    }
  }
}

#if ZEB_FILTERS_SSE2
// Pictures of many kinds for comparing the SSE2 code with the plain code:
// noise (also in the unused top byte), drifting colours with small and large
// variation, and colours scattered around the resemblance limits.
Picture ComparisonPicture(std::mt19937& rng, int kind) {
  Picture src(kPixelCount);
  switch (kind % 3) {
    case 0:
      for (uint32_t& p : src) p = rng();
      break;
    case 1: {
      // Dividing by 3 first steps the spread once per round of the three kinds, through 2, 4 and
      // so on up to 128, and then starts over.
      const int spread = 2 << (kind / 3 % 7);
      const int r0 = rng() % 256, g0 = rng() % 256, b0 = rng() % 256;
      for (int i = 0; i < kPixelCount; ++i) {
        // The drift reaches 168, so the modulo below can wrap a component from 255 to 0 and put a
        // hard edge into an otherwise soft picture.
        const int drift = (i / 128) + (i % 128) / 2;
        auto c = [&](int base) { return std::clamp((base + drift) % 256 + int(rng() % spread) - spread / 2, 0, 255); };
        src[i] = Rgb(c(r0), c(g0), c(b0));
      }
      break;
    }
    default: {
      const int r0 = rng() % 256, g0 = rng() % 256, b0 = rng() % 256;
      for (uint32_t& p : src) {
        // Values stay within 20 of the base, so two pixels differ by up to 40 per component, on
        // both sides of the limits of 12 and 16.
        auto c = [&](int base) { return std::clamp(base + int(rng() % 41) - 20, 0, 255); };
        p = Rgb(c(r0), c(g0), c(b0));
      }
      break;
    }
  }
  return src;
}

TEST(FilterPaths, SmoothingInSse2MatchesThePlainCode) {
  std::mt19937 rng(11);
  for (int kind = 0; kind < 300; ++kind) {
    const Picture src = ComparisonPicture(rng, kind);
    ASSERT_EQ(RunLPF(src, zeb::filters::LPFSse2), RunLPF(src, zeb::filters::LPFPlain)) << "picture " << kind;
  }
}

TEST(FilterPaths, SingleDivisionQuotientsAreExactForEveryWindowSum) {
  // The SSE2 smoothing divides in single precision and truncates. Every
  // weighted sum it can meet, for every weight sum 6 + 4n: luma sums times
  // 1024 (0..255 w) and colour-difference sums (-127 w..127 w).
  for (int n = 0; n <= 8; ++n) {
    const int w = 6 + 4 * n;
    // volatile keeps the compiler from working the division out at build time, so the run-time
    // single-precision division is what gets tested.
    const volatile float wf = static_cast<float>(w);
    for (int s = 0; s <= 255 * w; ++s) {
      // At most 255 * 38 * 1024 = 9922560, below 2^24, so the conversion to float is exact. The
      // quotient is at most 261120, where floats are 1/64 apart; rounding moves it by at most
      // 1/128, less than the 1/38 or more that separates an inexact quotient from the next whole
      // number.
      const int a = s * 1024;
      ASSERT_EQ(static_cast<int>(static_cast<float>(a) / wf), a / w) << a << " / " << w;
    }
    // The cast to int truncates toward zero just as integer division does, so negative sums must
    // agree too.
    for (int a = -127 * w; a <= 127 * w; ++a)
      ASSERT_EQ(static_cast<int>(static_cast<float>(a) / wf), a / w) << a << " / " << w;
  }
}

TEST(FilterPaths, AdjustInSse2MatchesThePlainCodeForEverySetting) {
  std::mt19937 rng(5);
  Picture src(kPixelCount);
  for (uint32_t& p : src) p = rng();  // the top byte is ignored by both
  Picture sse2(kPixelCount), plain(kPixelCount);
  // Values outside -31..31 are included because both implementations must limit them in the same
  // way.
  const int steps[] = {-1000, -32, 32, 1000};
  std::vector<int> values(steps, steps + 4);
  for (int v = -31; v <= 31; ++v) values.push_back(v);
  for (int mono = 0; mono <= 1; ++mono) {
    for (int contrast : values) {
      for (int bright : values) {
        zeb::filters::AdjustSse2(sse2.data(), src.data(), contrast, bright, mono);
        zeb::filters::AdjustPlain(plain.data(), src.data(), contrast, bright, mono);
        ASSERT_EQ(sse2, plain) << "contrast " << contrast << " bright " << bright << " mono " << mono;
      }
    }
  }
}
#endif

}  // namespace
