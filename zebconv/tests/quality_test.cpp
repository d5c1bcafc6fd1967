// The least-error encoders (-QUALITY, -DIFFUSE), judged through the
// player's own decoder.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "zebconv/encode.h"
#include "zebconv/quality.h"
#include "zebconv/scale.h"
#include "zebformat/frame.h"
#include "zebview/engine/yjk.h"

namespace zebconv {
namespace {

using namespace quality;
using zebformat::kPictureBytes;
using zebformat::kPictureHeight;
using zebformat::kPictureWidth;
using Picture = std::vector<uint8_t>;  // 24-bit blue, green, red; bottom line first
using Bytes = std::vector<uint8_t>;

constexpr int kW = kPictureWidth, kH = kPictureHeight;

// Squared error in sixteenths of the real decoder's pixel against t.
int DecodedError(const Target& t, int y, int j, int k) {
  uint32_t p = YJK24(y, j & 63, k & 63);
  auto sq = [](int v) { return v * v; };
  return sq(int((p >> 16) & 255) * kUnit - t.r) + sq(int((p >> 8) & 255) * kUnit - t.g) +
         sq(int(p & 255) * kUnit - t.b);
}

int DecodedGroupError(const Target t[4], const GroupCode& c) {
  int sum = 0;
  for (int i = 0; i < 4; ++i) sum += DecodedError(t[i], c.y[i], c.j, c.k);
  return sum;
}

// The least error over all 4096 J, K and 32 Y per pixel.
int ExhaustiveError(const Target t[4]) {
  int best = INT32_MAX;
  for (int j = -32; j < 32; ++j) {
    for (int k = -32; k < 32; ++k) {
      int sum = 0;
      for (int i = 0; i < 4; ++i) {
        int m = INT32_MAX;
        for (int y = 0; y < 32; ++y) m = std::min(m, DecodedError(t[i], y, j, k));
        sum += m;
      }
      best = std::min(best, sum);
    }
  }
  return best;
}

Target Rgb(int r, int g, int b) { return {r * kUnit, g * kUnit, b * kUnit}; }

TEST(QualityTest, ModelMatchesTheDecoderAndExactYEqualsA32WaySearch) {
  std::mt19937 rng(14);
  std::uniform_int_distribution<int> any(0, kMaxTarget), jk(-32, 31), ends(0, 3);
  for (int n = 0; n < 200000; ++n) {
    Target t{any(rng), any(rng), any(rng)};
    // A third of the targets sit on the ends of the range, where clamping
    // decides.
    if (n % 3 == 0) {
      int* c[3] = {&t.r, &t.g, &t.b};
      for (int* v : c)
        if (ends(rng) == 0) *v = ends(rng) < 2 ? 0 : kMaxTarget;
    }
    const int j = jk(rng), k = jk(rng);
    int best = INT32_MAX;
    for (int y = 0; y < 32; ++y) {
      const int e = DecodedError(t, y, j, k);
      ASSERT_EQ(PixelError(t, y, j, k), e) << y << " " << j << " " << k;
      best = std::min(best, e);
    }
    const int y = BestY(t, j, k);
    ASSERT_EQ(DecodedError(t, y, j, k), best)
        << "target " << t.r << "," << t.g << "," << t.b << " J " << j << " K " << k;
  }
}

// Per group: squared error of the decoded picture against the source.
std::vector<int64_t> GroupErrors(const Bytes& yjk, const Picture& source) {
  std::vector<uint32_t> rgb(zebformat::kPixelCount);
  DecodeYJK32(rgb.data(), yjk.data());
  std::vector<int64_t> errors(zebformat::kPixelCount / 4, 0);
  for (int i = 0; i < zebformat::kPixelCount; ++i) {
    // Both are bottom row first.
    const uint32_t p = rgb[i];
    const uint8_t* s = &source[size_t(i) * 3];
    auto sq = [](int v) { return int64_t{v} * v; };
    errors[i / 4] += sq(int(p & 255) - s[0]) + sq(int((p >> 8) & 255) - s[1]) +
                     sq(int((p >> 16) & 255) - s[2]);
  }
  return errors;
}

Bytes Encode(bool (*encoder)(uint8_t*, const uint8_t*, int, int), const Picture& p) {
  Bytes out(kPictureBytes);
  encoder(out.data(), p.data(), kW, kH);
  return out;
}

Bytes EncodeQ(const Picture& p, bool dither, bool mono, bool diffuse) {
  Bytes out(kPictureBytes);
  EncodeQuality(out.data(), p.data(), kW, kH, dither, mono, diffuse);
  return out;
}

// Pictures whose groups are random and adversarial: uniform noise, channels
// only at 0 or 255 (saturated one-pixel colour mixes), near-greys, edges.
std::vector<Picture> HardPictures() {
  std::mt19937 rng(2026);
  std::uniform_int_distribution<int> byte(0, 255), coin(0, 1), small(-6, 6);
  std::vector<Picture> pictures;
  auto make = [&](auto pixel) {
    Picture p(size_t(kW) * kH * 3);
    for (size_t i = 0; i < p.size(); i += 3) pixel(&p[i], i / 3);
    pictures.push_back(p);
  };
  make([&](uint8_t* px, size_t) {
    for (int c = 0; c < 3; ++c) px[c] = uint8_t(byte(rng));
  });
  make([&](uint8_t* px, size_t) {
    for (int c = 0; c < 3; ++c) px[c] = coin(rng) ? 255 : 0;
  });
  make([&](uint8_t* px, size_t) {
    const int v = byte(rng);
    for (int c = 0; c < 3; ++c) px[c] = uint8_t(std::clamp(v + small(rng), 0, 255));
  });
  // Two colours per group, split at a random place.
  uint8_t a[3], b[3];
  make([&](uint8_t* px, size_t n) {
    if (n % 4 == 0) {
      for (int c = 0; c < 3; ++c) {
        a[c] = uint8_t(coin(rng) ? byte(rng) : 255 * coin(rng));
        b[c] = uint8_t(coin(rng) ? byte(rng) : 255 * coin(rng));
      }
    }
    std::memcpy(px, (n % 4) < size_t(1 + (n / 4) % 3) ? a : b, 3);
  });
  // Near the corners of the colour cube.
  make([&](uint8_t* px, size_t) {
    for (int c = 0; c < 3; ++c) px[c] = uint8_t(coin(rng) ? byte(rng) % 24 : 255 - byte(rng) % 24);
  });
  return pictures;
}

TEST(QualityTest, NeverWorseThanThePlainEncoderOnAnyGroup) {
  for (const Picture& p : HardPictures()) {
    const std::vector<int64_t> plain = GroupErrors(Encode(EncodeYJK, p), p);
    const std::vector<int64_t> best = GroupErrors(EncodeQ(p, false, false, false), p);
    int64_t plainSum = 0, bestSum = 0;
    for (size_t g = 0; g < plain.size(); ++g) {
      ASSERT_LE(best[g], plain[g]) << "group " << g;
      plainSum += plain[g];
      bestSum += best[g];
    }
    EXPECT_LT(bestSum, plainSum);
  }
}

TEST(QualityTest, GreyNeverWorseThanThePlainGreyEncoder) {
  for (Picture p : HardPictures()) {
    MonoImage(p.data(), kW, kH);
    const std::vector<int64_t> plain = GroupErrors(Encode(EncodeMono, p), p);
    const Bytes bytes = EncodeQ(p, false, true, false);
    const std::vector<int64_t> best = GroupErrors(bytes, p);
    for (size_t g = 0; g < plain.size(); ++g) ASSERT_LE(best[g], plain[g]) << "group " << g;
    // Grey pictures keep J = K = 0: the low bits stay clear.
    for (uint8_t byte : bytes) ASSERT_EQ(byte & 7, 0);
  }
}

TEST(QualityTest, HandMadeGroups) {
  // Colours the decoder can show exactly come out exactly.
  const Target exact[] = {Rgb(0, 0, 0),     Rgb(255, 255, 255), Rgb(255, 0, 0),
                          Rgb(0, 255, 0),   Rgb(0, 0, 255),     Rgb(255, 255, 0),
                          Rgb(0, 255, 255), Rgb(255, 0, 255),   Rgb(132, 132, 165)};
  for (const Target& c : exact) {
    const Target t[4] = {c, c, c, c};
    GroupCode code = BestGroup(t, 0, 0);
    EXPECT_EQ(DecodedGroupError(t, code), 0) << c.r << "," << c.g << "," << c.b;
  }
  // Black and white side by side: J = K = 0, Y 0 and 31.
  {
    const Target t[4] = {Rgb(0, 0, 0), Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(255, 255, 255)};
    GroupCode code = BestGroup(t, 0, 0);
    EXPECT_EQ(DecodedGroupError(t, code), 0);
    EXPECT_EQ(code.y[0], 0);
    EXPECT_EQ(code.y[3], 31);
  }
  // Uniform greys and groups across an edge reach the least error there is
  // (all 4096 J, K tried).
  // Across a red | blue edge the ranking's shortcut lands within 0.2 % of it.
  struct Case {
    const char* name;
    Target t[4];
    double slack = 1.0;
  };
  const Case best[] = {
      {"grey 128", {Rgb(128, 128, 128), Rgb(128, 128, 128), Rgb(128, 128, 128), Rgb(128, 128, 128)}},
      {"grey 50", {Rgb(50, 50, 50), Rgb(50, 50, 50), Rgb(50, 50, 50), Rgb(50, 50, 50)}},
      {"skin", {Rgb(224, 172, 140), Rgb(224, 172, 140), Rgb(224, 172, 140), Rgb(224, 172, 140)}},
      {"grey edge", {Rgb(40, 40, 40), Rgb(40, 40, 40), Rgb(200, 200, 200), Rgb(200, 200, 200)}},
      {"red | blue", {Rgb(255, 0, 0), Rgb(255, 0, 0), Rgb(0, 0, 255), Rgb(0, 0, 255)}, 1.002},
      {"white | green", {Rgb(255, 255, 255), Rgb(0, 255, 0), Rgb(0, 255, 0), Rgb(0, 255, 0)}},
  };
  for (const Case& c : best) {
    GroupCode code = BestGroup(c.t, 0, 0);
    const int least = ExhaustiveError(c.t);
    if (c.slack == 1.0) {
      EXPECT_EQ(DecodedGroupError(c.t, code), least) << c.name;
    } else {
      EXPECT_LE(DecodedGroupError(c.t, code), least * c.slack) << c.name;
    }
  }
  // The plain encoder shows white as (255, 255, 247); this one exactly.
  Picture white(size_t(kW) * kH * 3, 255);
  Bytes plain = Encode(EncodeYJK, white), best2 = EncodeQ(white, false, false, false);
  std::vector<uint32_t> rgb(zebformat::kPixelCount);
  DecodeYJK32(rgb.data(), plain.data());
  EXPECT_EQ(rgb[0], 0xfffff7u);
  DecodeYJK32(rgb.data(), best2.data());
  EXPECT_EQ(rgb[0], 0xffffffu);
}

// A photo-like picture: smooth colour fields with fine texture.
Picture Smooth() {
  Picture p(size_t(kW) * kH * 3);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> grain(-3, 3);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* px = &p[(size_t(y) * kW + x) * 3];
      px[0] = uint8_t(std::clamp(40 + x + grain(rng), 0, 255));
      px[1] = uint8_t(std::clamp(2 * y + grain(rng), 0, 255));
      px[2] = uint8_t(std::clamp(255 - x - y + grain(rng), 0, 255));
    }
  return p;
}

TEST(QualityTest, SameBytesRunToRunAndOnManyThreadsAtOnce) {
  std::vector<Picture> pictures = HardPictures();
  pictures.push_back(Smooth());
  for (int mode = 0; mode < 8; ++mode) {
    const bool dither = mode & 1, mono = mode & 2, diffuse = mode & 4;
    for (const Picture& p : pictures) {
      const Bytes first = EncodeQ(p, dither, mono, diffuse);
      EXPECT_EQ(EncodeQ(p, dither, mono, diffuse), first);
      std::vector<Bytes> results(4);
      std::vector<std::thread> threads;
      for (Bytes& r : results) threads.emplace_back([&] { r = EncodeQ(p, dither, mono, diffuse); });
      for (std::thread& t : threads) t.join();
      for (const Bytes& r : results) EXPECT_EQ(r, first) << "mode " << mode;
    }
  }
}

TEST(QualityTest, PlacementAndZeroBytesAsThePlainEncoder) {
  // Narrow and low pictures: the same bytes stay zero as with EncodeYJK.
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> byte(1, 255);
  for (auto [w, h] : {std::pair{50, 30}, std::pair{130, 120}, std::pair{7, 107}, std::pair{128, 106}}) {
    Picture p(size_t(w) * h * 3);
    for (uint8_t& v : p) v = uint8_t(byte(rng));
    Bytes plain(kPictureBytes), best(kPictureBytes), diffused(kPictureBytes);
    EncodeYJK(plain.data(), p.data(), w, h);
    EncodeQuality(best.data(), p.data(), w, h, false, false, false);
    EncodeQuality(diffused.data(), p.data(), w, h, true, false, true);
    const Placement place = PlacePicture(w, h);
    for (size_t at = 0; at < kPictureBytes; at += 4) {
      const int line = int(at / kW), x0 = place.c0 + int(at % kW);
      const bool shown = line >= place.top && line < place.bottom && x0 + 3 >= 0 && x0 < w;
      if (shown) continue;
      for (size_t i = at; i < at + 4; ++i) ASSERT_EQ(plain[i] | best[i] | diffused[i], 0) << w << "x" << h << " " << at;
    }
  }
}

TEST(QualityTest, DiffusionKeepsTheMeanOfAGradient) {
  // A slow grey ramp: the least-error encoder bands it; diffusion keeps each
  // column's mean within a fraction of a level of the source.
  Picture p(size_t(kW) * kH * 3);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < 3; ++c) p[(size_t(y) * kW + x) * 3 + c] = uint8_t(60 + x / 4);
  std::vector<uint32_t> rgb(zebformat::kPixelCount);
  auto worstColumnBias = [&](const Bytes& yjk) {
    DecodeYJK32(rgb.data(), yjk.data());
    double worst = 0;
    for (int x = 0; x < kW; ++x) {
      double sum = 0;
      for (int y = 0; y < kH; ++y) sum += double((rgb[size_t(y) * kW + x] >> 8) & 255);
      worst = std::max(worst, std::abs(sum / kH - p[size_t(x) * 3 + 1]));
    }
    return worst;
  };
  EXPECT_GT(worstColumnBias(EncodeQ(p, false, false, false)), 3.0);
  EXPECT_LT(worstColumnBias(EncodeQ(p, false, false, true)), 1.5);
}

}  // namespace
}  // namespace zebconv
