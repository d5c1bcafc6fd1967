// Sound whose rate or layout changes in the middle: two recordings joined
// into one transport stream, the second's stamps going on where the
// first's sound ends. The converted sound is FFmpeg's own decoding of the
// whole file (the ffmpeg tool's, resampled to 15750 Hz mono), in step
// throughout: no part of it moved, dropped or replaced by silence.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdlib>
#include <string>
#include <vector>

#include "zebconv/converter.h"
#include "zebconv/tests/test_support.h"
#include "zebformat/frame.h"

namespace zebconv {
namespace {

using testing::TempDir;
using zebformat::kFrameBytes;

// The first stamp of the sound of a transport stream and the end of its
// last packet, in 90 kHz ticks.
struct SoundSpan {
  int64_t first = AV_NOPTS_VALUE, end = AV_NOPTS_VALUE;
};
SoundSpan SpanOf(const std::string& path) {
  SoundSpan s;
  AVFormatContext* f = nullptr;
  if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0) return s;
  if (avformat_find_stream_info(f, nullptr) >= 0) {
    const int audio = av_find_best_stream(f, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVPacket* p = av_packet_alloc();
    while (audio >= 0 && p != nullptr && av_read_frame(f, p) >= 0) {
      if (p->stream_index == audio && p->pts != AV_NOPTS_VALUE) {
        if (s.first == AV_NOPTS_VALUE) s.first = p->pts;
        s.end = p->pts + p->duration;
      }
      av_packet_unref(p);
    }
    av_packet_free(&p);
  }
  avformat_close_input(&f);
  return s;
}

// Three seconds of noise (a seed of its own) with a picture, as MPEG-2 and
// `codec` sound at `rate` with `channels`, its stamps moved by `offset`
// seconds.
bool Recording(const std::string& path, const std::string& codec, int rate, int channels,
               int seed, double offset) {
  return testing::RunFfmpeg(
      {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=25:d=3", "-f", "lavfi", "-i",
       "anoisesrc=d=3:c=pink:a=0.3:r=" + std::to_string(rate) + ":seed=" + std::to_string(seed),
       "-c:v", "mpeg2video", "-c:a", codec, "-ar", std::to_string(rate), "-ac",
       std::to_string(channels), "-output_ts_offset", std::to_string(offset), path});
}

std::vector<uint8_t> Samples(const std::vector<uint8_t>& zeb) {
  std::vector<uint8_t> s;
  for (size_t n = 0; n + kFrameBytes <= zeb.size(); n += kFrameBytes) {
    const uint8_t* f = zeb.data() + n;
    s.insert(s.end(), f + zebformat::kSoundOffset,
             f + zebformat::kSoundOffset + zebformat::GetSampleCount(f));
  }
  return s;
}

// Mean difference of `w` samples of `a` from `at` and of `b` from at + off;
// a large number where b has none there.
double Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t at,
                  long off, size_t w) {
  if (static_cast<long>(at) + off < 0 || at + off + w > b.size() || at + w > a.size()) return 1e9;
  long sum = 0;
  for (size_t i = 0; i < w; ++i) sum += std::labs(long{a[at + i]} - b[at + off + i]);
  return static_cast<double>(sum) / w;
}

// The offset within [lo, hi] at which `b` matches `a` best over `w` samples
// from `at`, and how well.
struct Match {
  long off = 0;
  double difference = 1e9;
};
Match Best(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t at, long lo,
           long hi, size_t w) {
  Match m;
  for (long o = lo; o <= hi; ++o) {
    double d = Difference(a, b, at, o, w);
    if (d < m.difference) m = {o, d};
  }
  return m;
}

TEST(RateChangeTest, JoinedRecordingsOfAnotherRateOrLayoutKeepTheirSoundInStep) {
  struct Case {
    const char* codec;
    int rate1, channels1, rate2, channels2;
  } cases[] = {
      {"aac", 44100, 2, 48000, 2},
      {"aac", 48000, 2, 32000, 1},
      {"mp2", 44100, 2, 48000, 2},
      {"ac3", 48000, 6, 48000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.rate1) + " -> " +
                 std::to_string(c.rate2));
    TempDir dir;
    const std::string first = dir.File("1.ts"), second = dir.File("2.ts");
    ASSERT_TRUE(Recording(first, c.codec, c.rate1, c.channels1, 1, 0));
    // The second recording's sound starts where the first's ends: the
    // muxer's own delay is measured once and taken out.
    const SoundSpan one = SpanOf(first);
    ASSERT_NE(one.end, AV_NOPTS_VALUE);
    double offset = 3;
    ASSERT_TRUE(Recording(second, c.codec, c.rate2, c.channels2, 2, offset));
    offset += static_cast<double>(one.end - SpanOf(second).first) / 90000;
    ASSERT_TRUE(Recording(second, c.codec, c.rate2, c.channels2, 2, offset));
    ASSERT_EQ(SpanOf(second).first, one.end);
    std::vector<uint8_t> joined = testing::ReadFile(first), tail = testing::ReadFile(second);
    joined.insert(joined.end(), tail.begin(), tail.end());
    const std::string movie = dir.File("joined.ts"), zeb = dir.File("joined.zeb");
    testing::WriteFile(movie, joined);

    Converter converter;
    converter.console().SetQuiet(true);
    ConvertOptions options;
    options.aviPath = movie;
    options.zebPath = zeb;
    ASSERT_TRUE(converter.ConvertFile(options));
    const std::vector<uint8_t> got = Samples(testing::ReadFile(zeb));
    const std::string raw = dir.File("ffmpeg.u8");
    ASSERT_TRUE(testing::RunFfmpeg({"-i", movie, "-ac", "1", "-ar", "15750", "-f", "u8", raw}));
    const std::vector<uint8_t> want = testing::ReadFile(raw);
    ASSERT_GT(got.size(), 15750u * 5);

    // Where the converter's sound (from the first picture) lies in
    // FFmpeg's (from the first sound), then every half second that it is
    // still there: within a millisecond (15 samples), no silence, the
    // same samples (to the rounding).
    constexpr size_t kWindow = 1000;
    const Match start = Best(got, want, 2000, -2000, 2000, kWindow);
    ASSERT_LT(start.difference, 3);
    for (size_t at = 2000; at + kWindow < got.size() - 1575; at += 7875) {
      const Match here = Best(got, want, at, start.off - 40, start.off + 40, kWindow);
      EXPECT_LE(std::labs(here.off - start.off), 15) << "at " << at / 15750.0 << " s";
      EXPECT_LT(here.difference, 3) << "at " << at / 15750.0 << " s";
    }
  }
}

}  // namespace
}  // namespace zebconv
