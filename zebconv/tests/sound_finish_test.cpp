// The pure parts of deliberate sound: the loudness and true-peak meters,
// rounding with dither, the limiter, the finishing of float chunks into
// 8-bit ones, and the tone fit zebtool reports with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "zebconv/dither.h"
#include "zebconv/limiter.h"
#include "zebconv/loudness.h"
#include "zebconv/sound_figures.h"
#include "zebconv/sound_finish.h"

namespace zebconv {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 15750;

std::vector<float> Sine(double hz, double dbfs, double seconds, int rate = kRate,
                        double phase = 0) {
  std::vector<float> v(static_cast<size_t>(seconds * rate));
  const double a = std::pow(10.0, dbfs / 20.0);
  for (size_t i = 0; i < v.size(); ++i) {
    v[i] = static_cast<float>(a * std::sin(2 * kPi * hz * i / rate + phase));
  }
  return v;
}

TEST(LoudnessTest, SineReadsItsKnownLoudnessAtEveryRate) {
  // A 1 kHz sine at -18 dBFS in one channel reads -21.01 LUFS (-3.01 at
  // full scale); the K-weighting is designed for each rate.
  for (int rate : {15750, 44100, 48000}) {
    LoudnessMeter meter(rate);
    const std::vector<float> tone = Sine(1000, -18, 5, rate);
    meter.Add(tone.data(), tone.size());
    EXPECT_NEAR(meter.Integrated(), -21.01, 0.05) << rate;
  }
}

TEST(LoudnessTest, GatesLeaveOutSilenceAndPassagesFarBelowTheRest) {
  LoudnessMeter meter(kRate);
  std::vector<float> tone = Sine(1000, -18, 5);
  const std::vector<float> quiet = Sine(1000, -45, 5);
  const std::vector<float> silence(static_cast<size_t>(5 * kRate), 0.0f);
  meter.Add(tone.data(), tone.size());
  meter.Add(silence.data(), silence.size());
  meter.Add(quiet.data(), quiet.size());
  // The quiet part lies 27 LU down, beyond the relative gate; only the
  // blocks that straddle the steps add a little.
  EXPECT_NEAR(meter.Integrated(), -21.01, 0.3);
  LoudnessMeter silent(kRate);
  silent.Add(silence.data(), silence.size());
  EXPECT_TRUE(std::isinf(silent.Integrated()));
}

TEST(LoudnessTest, TruePeakFindsThePeakBetweenSamples) {
  // A quarter of the rate, 45 degrees off: every sample is at 0.707 of the
  // peak.
  TruePeakMeter meter;
  const std::vector<float> tone = Sine(kRate / 4.0, -6, 1, kRate, kPi / 4);
  meter.Add(tone.data(), tone.size());
  EXPECT_NEAR(Decibels(meter.SamplePeak()), -9.01, 0.05);
  EXPECT_NEAR(Decibels(meter.Peak()), -6.0, 0.3);
}

TEST(DitherTest, RoundsWithoutOffsetAndKeepsSilenceExact) {
  DitherQuantizer plain(0.0);
  struct Case {
    float in;
    int out;
  } cases[] = {{0.4f / 128, 128}, {0.6f / 128, 129}, {-0.6f / 128, 127}, {-0.4f / 128, 128},
               {1.0f, 255}, {-1.0f, 0}, {2.0f, 255}, {-2.0f, 0}, {NAN, 128}};
  for (const Case& c : cases) EXPECT_EQ(plain.Quantize(c.in), c.out) << c.in;
  EXPECT_EQ(plain.Clamped(), 3);  // 1.0 (128 steps up), 2.0 and -2.0

  DitherQuantizer dither;
  std::vector<float> silence(10000, 0.0f);
  std::vector<uint8_t> out(silence.size());
  dither.Quantize(silence.data(), out.data(), out.size());
  for (uint8_t v : out) ASSERT_EQ(v, 128);

  // A level between steps comes out as its mean, spread over the steps
  // within one each way.
  std::vector<float> level(100000, 0.3f / 128);
  out.resize(level.size());
  dither.Quantize(level.data(), out.data(), out.size());
  double sum = 0;
  for (uint8_t v : out) {
    ASSERT_GE(v, 127);
    ASSERT_LE(v, 130);
    sum += v - 128.0;
  }
  EXPECT_NEAR(sum / out.size(), 0.3, 0.01);
}

TEST(LimiterTest, KeepsEveryPeakUnderTheCeilingAndDelaysByItsLookAhead) {
  PeakLimiter limiter(0.5, 32, 1.0 / 800);
  ASSERT_EQ(limiter.Delay(), 31);
  std::vector<float> in = Sine(300, -20, 0.5);
  const std::vector<float> loud = Sine(500, 6, 0.2);  // twice full scale
  in.insert(in.end(), loud.begin(), loud.end());
  in.push_back(3.0f);  // a lone spike
  in.insert(in.end(), 2000, 0.0f);
  std::vector<float> out;
  for (float x : in) out.push_back(limiter.Step(x));
  for (float y : out) ASSERT_LE(std::fabs(y), 0.5 + 1e-6);
  // Before the loud part (further back than the look-ahead) the sound
  // passes unchanged, one delay later.
  for (size_t i = 0; i + 100 < static_cast<size_t>(0.5 * kRate); ++i) {
    ASSERT_EQ(out[i + 31], in[i]) << i;
  }
  EXPECT_NEAR(limiter.LowestGain(), 1.0 / 6.0, 1e-6);  // the spike
}

// Float chunks of given sizes from one sound.
class FloatChunks : public SoundChunkSource {
 public:
  FloatChunks(std::vector<float> sound, std::vector<size_t> sizes)
      : sound_(std::move(sound)), sizes_(sizes.begin(), sizes.end()) {}
  Result NextChunk(std::vector<uint8_t>& out) override {
    out.clear();
    if (sizes_.empty()) return Result::kEnded;
    const size_t n = std::min(sizes_.front(), sound_.size() - at_);
    sizes_.pop_front();
    out.resize(n * sizeof(float));
    std::memcpy(out.data(), sound_.data() + at_, out.size());
    at_ += n;
    return Result::kChunk;
  }

 private:
  std::vector<float> sound_;
  std::deque<size_t> sizes_;
  size_t at_ = 0;
};

std::vector<uint8_t> Finish(SoundChunkSource& floats, double gainDb, bool limit) {
  FinishedSound finished(floats, gainDb, limit);
  std::vector<uint8_t> all, chunk;
  while (finished.NextChunk(chunk) == SoundChunkSource::Result::kChunk) {
    all.insert(all.end(), chunk.begin(), chunk.end());
  }
  return all;
}

TEST(FinishedSoundTest, KeepsEverySampleInPlaceWithAndWithoutTheLimiter) {
  // Samples on whole steps need no dither, so they come out exact: the
  // limiter's delay is taken back, also for a sound shorter than it.
  for (size_t length : {size_t{5}, size_t{1000}}) {
    std::vector<float> sound(length);
    std::vector<uint8_t> expected(length);
    for (size_t i = 0; i < length; ++i) {
      const int step = static_cast<int>(i % 61) - 30;
      sound[i] = step / 128.0f;
      expected[i] = static_cast<uint8_t>(128 + 2 * step);
    }
    for (bool limit : {false, true}) {
      FloatChunks chunks(sound, {3, 0, 400, 1000});
      EXPECT_EQ(Finish(chunks, 20 * std::log10(2.0), limit), expected) << length << limit;
    }
  }
}

TEST(FinishedSoundTest, LoudSoundIsLimitedInsteadOfClipped) {
  const std::vector<float> tone = Sine(440, -6, 2);
  FloatChunks chunks(tone, {10000, 10000, 20000});
  const std::vector<uint8_t> out = Finish(chunks, 12, true);
  ASSERT_EQ(out.size(), tone.size());
  SoundMeter meter;
  meter.Add(out.data(), out.size());
  EXPECT_EQ(meter.Figures().clipped, 0);
  EXPECT_GT(meter.Figures().peak, -0.2);
}

// A sound made without library functions: noise in bursts of rising and
// falling level with silence between them, every third burst over full
// scale, and a NaN.
std::vector<float> BurstSound(size_t n) {
  std::vector<float> v(n);
  uint64_t s = 12345;
  for (size_t i = 0; i < n; ++i) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    const float noise = static_cast<float>(static_cast<int32_t>(s >> 32)) / 2147483648.0f;
    const size_t at = i % 6000;
    const float envelope = at < 2000 ? at / 2000.0f : at < 4000 ? (4000 - at) / 2000.0f : 0.0f;
    v[i] = noise * envelope * (i / 6000 % 3 == 2 ? 1.5f : 0.4f);
  }
  v[n / 2] = NAN;
  return v;
}

uint64_t Fnv(const std::vector<uint8_t>& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

TEST(SoundArithmeticTest, FiguresAndBytesAreTheSameSampleBySampleAndInBlocks) {
  // The figures and bytes -LOUD's gain and output are made of, pinned:
  // the meters and the dither over blocks must give exactly what they
  // give sample by sample.
  const std::vector<float> x = BurstSound(100000);
  LoudnessMeter loudness(kRate);
  TruePeakMeter peak;
  DitherQuantizer dither;
  std::vector<uint8_t> bytes(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    loudness.Add(x[i]);
    peak.Add(x[i]);
    bytes[i] = dither.Quantize(x[i]);
  }
  EXPECT_EQ(loudness.Integrated(), -9.8650532071346468);
  EXPECT_EQ(peak.Peak(), 2.0825400352478027);
  EXPECT_EQ(peak.SamplePeak(), 1.4858025312423706);
  EXPECT_EQ(Fnv(bytes), 0xc4c822dfd69debd8ull);
  EXPECT_EQ(dither.Clamped(), 1263);
  // Blocks of sizes that cross the meters' steps and runs anywhere.
  for (size_t block : {size_t{1}, size_t{7}, size_t{64}, size_t{1575}, size_t{4096}}) {
    LoudnessMeter l(kRate);
    TruePeakMeter p;
    DitherQuantizer d;
    std::vector<uint8_t> b(x.size());
    for (size_t i = 0; i < x.size(); i += block) {
      const size_t n = std::min(block, x.size() - i);
      l.Add(x.data() + i, n);
      p.Add(x.data() + i, n);
      d.Quantize(x.data() + i, b.data() + i, n);
    }
    EXPECT_EQ(l.Integrated(), loudness.Integrated()) << block;
    EXPECT_EQ(p.Peak(), peak.Peak()) << block;
    EXPECT_EQ(p.SamplePeak(), peak.SamplePeak()) << block;
    EXPECT_EQ(b, bytes) << block;
    EXPECT_EQ(d.Clamped(), dither.Clamped()) << block;
  }
}

TEST(SoundArithmeticTest, LimiterGivesItsPinnedSamples) {
  // Loud bursts, a long quiet stretch (the gain released all the way back)
  // and loud bursts again; every sample's bits, pinned.
  const std::vector<float> x = BurstSound(100000);
  PeakLimiter limiter(kLimiterCeiling, kLimiterLookAhead, kLimiterRelease);
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < x.size(); ++i) {
    const float y = limiter.Step(x[i] * (i < 12000 || i >= 60000 ? 1.5f : 0.01f));
    uint32_t bits;
    std::memcpy(&bits, &y, sizeof bits);
    for (int k = 0; k < 4; ++k) h = (h ^ ((bits >> (8 * k)) & 255)) * 1099511628211ull;
  }
  EXPECT_EQ(h, 0xc717d1d208fcfa4cull);
  EXPECT_EQ(limiter.LowestGain(), 0.43992780808358217);
}

TEST(SoundFiguresTest, ToneFitFindsLevelHarmonicAndOffset) {
  // 440 Hz at -12 dBFS with its third harmonic 30 dB down, one step up.
  std::vector<uint8_t> sound(kRate * 2);
  const double a = 128 * std::pow(10.0, -12 / 20.0), h = a * std::pow(10.0, -30 / 20.0);
  for (size_t i = 0; i < sound.size(); ++i) {
    const double t = 2 * kPi * 440 * i / kRate;
    sound[i] = static_cast<uint8_t>(std::lround(129 + a * std::sin(t) + h * std::cos(3 * t)));
  }
  const ToneFigures tone = FitTone(sound.data(), sound.size(), kRate, 440);
  EXPECT_NEAR(tone.level, -12, 0.05);
  EXPECT_NEAR(tone.harmonic, -30, 0.5);
  EXPECT_EQ(tone.harmonicNumber, 3);
  EXPECT_NEAR(tone.dc, 1.0, 0.05);
  EXPECT_GT(tone.snr, 25);
  EXPECT_LT(tone.snr, 30);
}

}  // namespace
}  // namespace zebconv
