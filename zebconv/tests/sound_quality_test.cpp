// Deliberate sound through the whole program: -HIFI's tones (distortion,
// offset, fold-back), -LOUD's loudness and clipping with its figures line,
// digital silence, and the plain sound of every kind of source unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "zebconv/sound_figures.h"
#include "zebconv/tests/test_support.h"
#include "zebformat/frame.h"

namespace zebconv {
namespace {

using testing::RunResult;

// The duration goes to the source, the first filter of the graph.
std::string WithDuration(std::string graph, const std::string& d) {
  return graph.insert(std::min(graph.find(','), graph.size()), ":d=" + d);
}

class SoundQualityTest : public ::testing::Test {
 protected:
  // A movie of `seconds` of grey pictures at 10 per second with the sound
  // lavfi makes of `sound` (its source first; 16-bit PCM unless `codec`).
  std::string Movie(const std::string& name, const std::string& sound, double seconds,
                    const std::vector<std::string>& codec = {"-c:a", "pcm_s16le"}) {
    const std::string path = dir_.File(name);
    const std::string d = std::to_string(seconds);
    std::vector<std::string> args = {"-f", "lavfi", "-i", "color=c=gray:s=32x24:r=10:d=" + d,
                                     "-f", "lavfi", "-i", WithDuration(sound, d),
                                     "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-shortest"};
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back(path);
    EXPECT_TRUE(testing::RunFfmpeg(args)) << name;
    return path;
  }
  // Converts at 10 frames per second; every frame's samples in order.
  std::vector<uint8_t> Convert(const std::string& movie, const std::string& option,
                               RunResult* result = nullptr) {
    const std::string zeb = movie + option + ".zeb";
    std::vector<std::string> args = {ZEBCONV_TEST_PROGRAM, movie, zeb};
    if (!option.empty()) args.push_back(option);
    RunResult r = testing::RunProgram(args);
    EXPECT_EQ(r.code, 0) << r.err;
    if (result != nullptr) *result = r;
    const std::vector<uint8_t> bytes = testing::ReadFile(zeb);
    std::vector<uint8_t> sound;
    for (size_t at = 0; at + zebformat::kFrameBytes <= bytes.size(); at += zebformat::kFrameBytes) {
      const int count = testing::FrameCount(bytes, at / zebformat::kFrameBytes);
      sound.insert(sound.end(), bytes.begin() + at + 13568, bytes.begin() + at + 13568 + count);
    }
    return sound;
  }
  testing::TempDir dir_;
};

std::string Tone(double hz, double dbfs) {
  char text[96];
  std::snprintf(text, sizeof text, "aevalsrc=%.6f*sin(2*PI*%g*t):s=48000",
                std::pow(10.0, dbfs / 20.0), hz);
  return text;
}

TEST_F(SoundQualityTest, TonesComeOutCleanWithoutOffsetOrFoldBack) {
  struct Case {
    double hz, dbfs;
    double fitAt;        // where the tone is heard
    double level;        // its level there, dBFS (or at most, for fold-back)
    bool foldBack;
  } cases[] = {
      // Quiet: a steady hiss, no distortion that follows the tone (the
      // plain conversion's strongest harmonic is about -18 dBc).
      {440, -40, 440, -40, false},
      {440, -6, 440, -6, false},
      // Above half the rate: folds to 7250 Hz, where it must stay at least
      // 60 dB below the tone (the plain conversion: about 33 dB).
      {8500, -6, 7250, -66, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    const std::string movie = Movie(std::to_string(static_cast<int>(c.hz)) + ".avi",
                                    Tone(c.hz, c.dbfs), 4);
    const std::vector<uint8_t> sound = Convert(movie, "-HIFI");
    ASSERT_EQ(sound.size(), 4u * zebformat::kSampleRate);
    const ToneFigures tone = FitTone(sound.data(), sound.size(), zebformat::kSampleRate, c.fitAt);
    if (c.foldBack) {
      EXPECT_LT(tone.level, c.level);
      continue;
    }
    EXPECT_NEAR(tone.level, c.level, 0.2);
    EXPECT_LT(tone.harmonic, -40);
    EXPECT_NEAR(tone.dc, 0.0, 0.05);
    // The dither comes from a fixed sequence.
    EXPECT_EQ(Convert(movie, "-HIFI"), sound);
  }
}

TEST_F(SoundQualityTest, QuietDialogueIsBroughtToTheTargetWithoutClipping) {
  // Speech-like bursts (band-limited pink noise in syllables and words) at
  // about -30 LUFS.
  const std::string speech =
      "anoisesrc=c=pink:r=48000:seed=7:a=0.5,highpass=f=150,lowpass=f=4000,"
      "aeval='val(0)*(0.5-0.5*cos(2*PI*4*t))*lt(mod(t\\,1.3)\\,0.8)':c=same,volume=-0.4dB";
  const std::string movie = Movie("speech.avi", speech, 10);
  RunResult run;
  const std::vector<uint8_t> sound = Convert(movie, "-LOUD", &run);
  SoundMeter meter;
  meter.Add(sound.data(), sound.size());
  const SoundFigures f = meter.Figures();
  EXPECT_NEAR(f.loudness, -14.0, 1.0);
  EXPECT_LE(f.clipped, f.samples / 1000);
  // The line after the run tells the figures of what was written, and the
  // gain (about 16 dB up).
  const std::string line = "sound: " + DescribeSound(f) + ", gain +";
  EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
  const size_t gain = run.out.find("gain +");
  ASSERT_NE(gain, std::string::npos);
  EXPECT_NEAR(std::atof(run.out.c_str() + gain + 5), 16.0, 1.0);
  // And what the first pass measured of the source.
  const size_t source = run.out.find("dB (source ");
  ASSERT_NE(source, std::string::npos) << run.out;
  EXPECT_NEAR(std::atof(run.out.c_str() + source + 11), -30.0, 0.5);
  EXPECT_NE(run.out.find(" LUFS, true peak -", source), std::string::npos) << run.out;
}

TEST_F(SoundQualityTest, TheLoudnessIsThatOfTheClipMade) {
  // A tone that steps up every 2 s: only the part converted is brought to
  // the target, and the figures are those of what was written.
  const std::string movie =
      Movie("steps.avi", "aevalsrc=(0.02+0.2*floor(t/2))*sin(2*PI*1000*t):s=48000", 6);
  const std::vector<std::string> clips[] = {{"-FRAME20"}, {"-FROM2", "-LENGTH2"},
                                            {"-FROM4.5"}};
  for (const std::vector<std::string>& clip : clips) {
    SCOPED_TRACE(clip[0]);
    const std::string zeb = movie + clip[0] + ".zeb";
    std::vector<std::string> args = {ZEBCONV_TEST_PROGRAM, movie, zeb, "-LOUD"};
    args.insert(args.end(), clip.begin(), clip.end());
    const RunResult run = testing::RunProgram(args);
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<uint8_t> bytes = testing::ReadFile(zeb);
    ASSERT_GE(bytes.size(), 15u * zebformat::kFrameBytes);
    SoundMeter meter;
    for (size_t at = 0; at < bytes.size(); at += zebformat::kFrameBytes) {
      meter.Add(bytes.data() + at + 13568, 1575);
    }
    EXPECT_NEAR(meter.Figures().loudness, -14.0, 1.0);
    EXPECT_NE(run.out.find("sound: " + DescribeSound(meter.Figures()) + ", gain "),
              std::string::npos) << run.out;
  }
}

TEST_F(SoundQualityTest, DigitalSilenceStaysExactlySilent) {
  // The dither spreads the error of sound between steps; silence has none,
  // so pauses stay silent instead of hissing.
  const std::string movie = Movie("silence.avi", "aevalsrc=0:s=44100", 2);
  for (const char* option : {"-HIFI", "-LOUD"}) {
    RunResult run;
    const std::vector<uint8_t> sound = Convert(movie, option, &run);
    ASSERT_EQ(sound.size(), 2u * zebformat::kSampleRate);
    for (uint8_t v : sound) ASSERT_EQ(v, 128) << option;
    EXPECT_NE(run.out.find("gain +0.0 dB"), std::string::npos) << run.out;
  }
}

TEST_F(SoundQualityTest, WithoutTheOptionsTheSoundIsFfmpegsPlainConversion) {
  struct Case {
    const char* name;
    std::string sound;
    std::vector<std::string> codec;
  } cases[] = {
      {"s16_stereo.avi", "aevalsrc=0.3*sin(2*PI*440*t)|0.2*sin(2*PI*660*t):s=48000",
       {"-c:a", "pcm_s16le"}},
      {"u8.avi", Tone(1000, -20), {"-c:a", "pcm_u8", "-ar", "11025"}},
      {"flac.mkv", Tone(300, -10), {"-c:v", "mpeg4", "-c:a", "flac", "-ar", "44100"}},
      {"mp3.avi", Tone(300, -10), {"-c:a", "mp3", "-ar", "44100"}},
      {"vorbis.mkv", Tone(300, -10), {"-c:v", "mpeg4", "-c:a", "libvorbis", "-ar", "44100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string movie = Movie(c.name, c.sound, 2, c.codec);
    const std::string raw = movie + ".u8";
    ASSERT_TRUE(testing::RunFfmpeg(
        {"-i", movie, "-map", "0:a:0", "-ac", "1", "-ar", "15750", "-f", "u8", raw}));
    const std::vector<uint8_t> expected = testing::ReadFile(raw);
    const std::vector<uint8_t> sound = Convert(movie, "");
    ASSERT_GE(expected.size(), sound.size() - 2000);
    const size_t n = std::min(expected.size(), sound.size());
    EXPECT_TRUE(std::equal(sound.begin(), sound.begin() + n, expected.begin()));
  }
}

}  // namespace
}  // namespace zebconv
