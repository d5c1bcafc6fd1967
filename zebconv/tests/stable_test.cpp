// -STABLE: still parts keep their codes under noise, moving parts and cuts
// are as sharp as the encoder makes them, and the pool gives the bytes of
// one thread. Judged through the player's own decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zebconv/converter.h"
#include "zebconv/encode.h"
#include "zebconv/options.h"
#include "zebconv/quality.h"
#include "zebconv/stable.h"
#include "zebconv/tests/test_support.h"
#include "zebformat/frame.h"
#include "zebview/engine/yjk.h"

namespace zebconv {
namespace {

using zebformat::kPictureBytes;
using zebformat::kPictureHeight;
using zebformat::kPictureWidth;
using Bytes = std::vector<uint8_t>;

constexpr int kW = kPictureWidth, kH = kPictureHeight;

enum class Kind { kDefault, kQuality, kDiffuse, kMono };

struct Case {
  const char* name;
  Kind kind;
  double mostChanged;  // share of groups a frame may change on the noisy still
};
const Case kCases[] = {{"default", Kind::kDefault, 0.05},
                       {"quality", Kind::kQuality, 0.05},
                       {"diffuse", Kind::kDiffuse, 0.10},
                       {"mono", Kind::kMono, 0.05}};

Bytes Encode(Kind kind, const Bytes& picture) {
  Bytes frame(kPictureBytes);
  switch (kind) {
    case Kind::kDefault: EncodeYJK(frame.data(), picture.data(), kW, kH); break;
    case Kind::kQuality:
      EncodeQuality(frame.data(), picture.data(), kW, kH, false, false, false);
      break;
    case Kind::kDiffuse:
      EncodeQuality(frame.data(), picture.data(), kW, kH, false, false, true);
      break;
    case Kind::kMono: EncodeMono(frame.data(), picture.data(), kW, kH); break;
  }
  return frame;
}

// A scene with smooth parts, edges and fine detail, seen from column `dx`
// (a pan moves it), blue, green, red, bottom line first; grey for mono.
// `noise` adds a fresh uniform noise of +-noise to every value, from `seed`.
Bytes Scene(int dx, int noise, uint32_t seed, bool grey) {
  // Neighbouring seeds give unrelated noise.
  seed = (seed + 1) * 2654435761u;
  seed ^= seed >> 15;
  Bytes p(size_t(kW) * kH * 3);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const int sx = x + dx;
      int v[3] = {(sx * 2 + y) % 256, 128 + int(90 * std::sin(sx / 9.0) * std::cos(y / 7.0)),
                  ((sx / 16 + y / 16) % 2) ? 200 : 40 + y};
      for (int c = 0; c < 3; ++c) {
        if (noise > 0) {
          seed = seed * 1664525 + 1013904223;
          v[c] += int((seed >> 16) % uint32_t(2 * noise + 1)) - noise;
        }
        v[c] = v[c] < 0 ? 0 : v[c] > 255 ? 255 : v[c];
      }
      uint8_t* px = &p[(size_t(y) * kW + x) * 3];
      if (grey) {
        px[0] = px[1] = px[2] = uint8_t((27 * v[0] + 153 * v[1] + 76 * v[2]) / 256);
      } else {
        for (int c = 0; c < 3; ++c) px[c] = uint8_t(v[c]);
      }
    }
  return p;
}

// Squared error over 8-bit RGB of the decoded picture area against picture.
double SquaredError(const Bytes& frame, const Bytes& picture) {
  std::vector<uint32_t> decoded(size_t(kW) * kH);
  DecodeYJK32(decoded.data(), frame.data());
  double sum = 0;
  for (size_t i = 0; i < decoded.size(); ++i) {
    const uint32_t d = decoded[i];
    const int e[3] = {int(d & 255) - picture[i * 3], int((d >> 8) & 255) - picture[i * 3 + 1],
                      int((d >> 16) & 255) - picture[i * 3 + 2]};
    for (int v : e) sum += double(v) * v;
  }
  return sum;
}

double ChangedShare(const Bytes& a, const Bytes& b) {
  int changed = 0;
  for (size_t g = 0; g < a.size(); g += 4) changed += std::memcmp(&a[g], &b[g], 4) != 0;
  return double(changed) / double(a.size() / 4);
}

class StableTest : public ::testing::TestWithParam<Case> {};

// A still scene under fresh noise in every frame: few groups change, and
// the pictures lie no further from the noiseless scene than the encoder's.
TEST_P(StableTest, StillSceneWithNoiseHoldsStill) {
  const Case& c = GetParam();
  const bool grey = c.kind == Kind::kMono;
  const Bytes clean = Scene(0, 0, 0, grey);
  StableCodes stable;
  Bytes before;
  double stableError = 0, plainError = 0, mostChanged = 0, meanChanged = 0;
  for (int n = 0; n < 12; ++n) {
    const Bytes noisy = Scene(0, 6, 77 + n, grey);
    const Bytes plain = Encode(c.kind, noisy);
    Bytes codes = plain;
    stable.Stabilize(codes.data(), noisy.data(), kW, kH, grey, n);
    if (n == 0) {
      EXPECT_EQ(codes, plain) << "the first frame is the encoder's";
    }
    // The second frame cannot yet tell noise from motion (one change
    // alone), and holds to the budget against its own picture.
    if (n > 0) meanChanged += ChangedShare(codes, before) / 11;
    if (n > 1) mostChanged = std::max(mostChanged, ChangedShare(codes, before));
    stableError += SquaredError(codes, clean);
    plainError += SquaredError(plain, clean);
    before = codes;
  }
  EXPECT_LE(mostChanged, c.mostChanged);
  EXPECT_LE(meanChanged, c.mostChanged);
  EXPECT_LE(stableError, plainError * 1.002) << "no further from the noiseless scene";
}

// A pan: no frame is more than 0.3 dB worse than the encoder's, and a hard
// cut after it gives the encoder's frame byte for byte.
TEST_P(StableTest, PanStaysSharpAndACutStartsAfresh) {
  const Case& c = GetParam();
  const bool grey = c.kind == Kind::kMono;
  StableCodes stable;
  for (int n = 0; n < 12; ++n) {
    const Bytes picture = Scene(n, 3, 5 + n, grey);
    const Bytes plain = Encode(c.kind, picture);
    Bytes codes = plain;
    stable.Stabilize(codes.data(), picture.data(), kW, kH, grey, n);
    EXPECT_LE(SquaredError(codes, picture), SquaredError(plain, picture) * std::pow(10, 0.03))
        << "frame " << n;
  }
  Bytes cut = Scene(0, 3, 99, grey);
  for (uint8_t& v : cut) v = uint8_t(255 - v);
  const Bytes plain = Encode(c.kind, cut);
  Bytes codes = plain;
  const StableOutcome outcome = stable.Stabilize(codes.data(), cut.data(), kW, kH, grey, 12);
  EXPECT_TRUE(outcome.afresh);
  EXPECT_EQ(codes, plain);
}

INSTANTIATE_TEST_SUITE_P(Encoders, StableTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return info.param.name;
                         });

// A frame further on than one step (a seek), or back, starts afresh.
TEST(StableCodesTest, AJumpStartsAfresh) {
  StableCodes stable;
  stable.SetMaxStep(3);
  const int64_t sources[] = {10, 13, 14, 20, 21, 5};
  const bool afresh[] = {true, false, false, true, false, true};
  for (int n = 0; n < 6; ++n) {
    const Bytes picture = Scene(0, 8, 40 + n, false);
    Bytes codes = Encode(Kind::kDefault, picture);
    EXPECT_EQ(stable.Stabilize(codes.data(), picture.data(), kW, kH, false, sources[n]).afresh,
              afresh[n])
        << "frame " << n;
  }
}

// Through the whole converter: a noisy still movie with -STABLE, on the
// encoders' pool and on one thread, gives the same bytes, and holds still.
TEST(StableConverterTest, PoolAndOneThreadGiveTheSameBytes) {
  testing::TempDir dir;
  const std::string movie = dir.File("still.mkv");
  ASSERT_TRUE(testing::RunFfmpeg(
      {"-f", "lavfi", "-i",
       "testsrc=s=128x106:rate=10,trim=end_frame=1,loop=loop=23:size=1,setpts=N/10/TB,"
       "noise=alls=6:allf=t",
       "-c:v", "ffv1", movie}));
  for (Encoding encoding : {Encoding::kQuality, Encoding::kDiffuse}) {
    Bytes pictures[2];
    for (int one = 0; one < 2; ++one) {
      if (one) setenv("ZEBCONV_THREADS", "1", 1);
      Converter converter;
      converter.console().SetSink([](bool, const char*) {});
      ConvertOptions options;
      options.aviPath = movie;
      options.zebPath = dir.File("out.zeb");
      options.quality = true;
      options.diffuse = encoding == Encoding::kDiffuse;
      options.stable = true;
      const std::string& out = options.zebPath;
      const bool ok = converter.ConvertFile(options);
      unsetenv("ZEBCONV_THREADS");
      ASSERT_TRUE(ok);
      pictures[one] = testing::PictureAreas(testing::ReadFile(out));
    }
    ASSERT_EQ(pictures[0].size(), size_t(24) * kPictureBytes);
    EXPECT_TRUE(pictures[0] == pictures[1]) << "encoding " << int(encoding);
    int changed = 0;
    for (size_t g = kPictureBytes; g < pictures[0].size(); g += 4)
      changed += std::memcmp(&pictures[0][g], &pictures[0][g - kPictureBytes], 4) != 0;
    // At most 5 % of the groups a frame (10 % with diffusion).
    const int most = encoding == Encoding::kDiffuse ? 10 : 5;
    EXPECT_LE(changed, 23 * int(kPictureBytes / 4) * most / 100) << "encoding " << int(encoding);
  }
}

}  // namespace
}  // namespace zebconv
