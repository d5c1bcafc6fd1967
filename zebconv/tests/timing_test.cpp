// Time as a player keeps it: movies made with the ffmpeg tool whose pictures
// carry their own number (a bar code, bit i in columns 16i..16i+15) and whose
// sound beeps at known moments, in containers whose streams start apart,
// with variable picture rates, joined from two recordings, or turned on
// their side. Each output frame must show the picture on screen at its
// time, and each beep must land where the streams' stamps put it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "zebconv/tests/shared_dir_test.h"
#include "zebconv/tests/test_support.h"
#include "zebformat/frame.h"

namespace zebconv {
namespace {

using testing::RunResult;
using zebformat::kFrameBytes;
using zebformat::kSampleRate;

constexpr int kSourceRate = 30;  // pictures a second of every source
constexpr double kSeconds = 6;
// The beeps, in the sound's own time (0.1 s of 1 kHz each).
const double kBeeps[] = {2.05, 4.05};
// A millisecond of output sound.
constexpr int kMs = kSampleRate / 1000;

std::string Pictures(int first, double seconds, const std::string& more = "") {
  return "nullsrc=s=128x96:r=30:d=" + std::to_string(seconds) +
         ",geq=lum='255*bitand(floor((N+" + std::to_string(first) +
         ")/pow(2,floor(X/16))),1)':cb=128:cr=128" + more;
}

std::string Beeps(double seconds, const std::string& at) {
  return "aevalsrc=exprs='0.9*sin(2*PI*1000*t)*(" + at + ")':c=stereo:s=48000:d=" +
         std::to_string(seconds);
}

const std::string kBeepTimes = "between(t,2.05,2.15)+between(t,4.05,4.15)";

// Where the bar code is read in the output, for the orientation asked for.
enum class Reading { kCoded, kTurned90, kTurned270, kMirrored };

struct Case {
  std::string name;  // the file, whose extension names the container
  std::vector<std::string> make;  // ffmpeg arguments before the output name
  double soundDelay = 0;  // how much later than the first picture the sound starts
  // Which source pictures the file holds (all when empty).
  std::function<bool(int)> kept;
  Reading reading = Reading::kCoded;
  std::vector<std::string> options;
  bool compareWithFfmpeg = true;  // the beeps against FFmpeg's own decoding
  // The whole sound against FFmpeg's own decoding, sample for sample.
  bool sampleExact = false;
  // A second recording whose bytes are appended to the file.
  std::vector<std::string> joined;
  // The display matrix written into an MP4's first track (a, b, c, d of
  // X = a x + c y, Y = b x + d y); empty: as made.
  std::vector<int> matrix;
};

Case Movie(const std::string& name, std::vector<std::string> make, double soundDelay = 0) {
  Case c;
  c.name = name;
  c.make = std::move(make);
  c.soundDelay = soundDelay;
  return c;
}


std::vector<std::string> Lavfi(const std::string& graph, double offset = 0) {
  std::vector<std::string> a = {"-f", "lavfi"};
  if (offset != 0) a.insert(a.end(), {"-itsoffset", std::to_string(offset)});
  a.insert(a.end(), {"-i", graph});
  return a;
}

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A movie with its pictures `late` and its sound `soundLate` seconds after 0.
std::vector<std::string> Apart(double late, double soundLate, const std::string& audioCodec) {
  return Join({Lavfi(Pictures(0, kSeconds), late), Lavfi(Beeps(kSeconds, kBeepTimes), soundLate),
               {"-vsync", "passthrough", "-c:v", "libx264", "-g", "30", "-c:a", audioCodec}});
}

class TimingTest : public testing::SharedDirTest {};

struct Zeb {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> sound;
  size_t frames() const { return bytes.size() / kFrameBytes; }
  int at(size_t frame, int line, int column) const {
    return bytes[frame * kFrameBytes + static_cast<size_t>(line) * 128 + column];
  }
};

Zeb ReadZeb(const std::string& path) {
  Zeb z{testing::ReadFile(path), {}};
  for (size_t k = 0; k < z.frames(); ++k) {
    const uint8_t* f = z.bytes.data() + k * kFrameBytes;
    z.sound.insert(z.sound.end(), f + zebformat::kSoundOffset,
                   f + zebformat::kSoundOffset + zebformat::GetSampleCount(f));
  }
  return z;
}

// The number the bar code of output frame k shows (planar frames, -MONO).
int PictureNumber(const Zeb& z, size_t k, Reading reading) {
  int n = 0;
  for (int bit = 0; bit < 8; ++bit) {
    int line = 53, column = 16 * bit + 8;
    // Turned upright and scaled to 96 lines (-VSIZE96): 72 x 96 pictures,
    // the coded columns now lines, 16 source lines giving 12.
    if (reading == Reading::kTurned90) line = 11 + 12 * bit, column = 64;
    if (reading == Reading::kTurned270) line = 94 - 12 * bit, column = 64;
    if (reading == Reading::kMirrored) column = 119 - 16 * bit;
    if (z.at(k, line, column) >= 0x80) n |= 1 << bit;
  }
  return n;
}

// The sample numbers where beeps begin.
std::vector<size_t> Onsets(const std::vector<uint8_t>& sound) {
  std::vector<size_t> at;
  for (size_t i = 0; i < sound.size(); ++i) {
    if (std::abs(int{sound[i]} - 128) > 40) {
      at.push_back(i);
      i += kSampleRate / 2;
    }
  }
  return at;
}

// The presentation time of the first frame of a stream ("v" or "a"), as
// FFmpeg's own probe reports it.
double FirstFrameTime(const std::string& movie, const std::string& stream) {
  std::string probe = ZEBCONV_TEST_FFMPEG;
  probe.replace(probe.rfind("ffmpeg"), 6, "ffprobe");
  RunResult r = testing::RunProgram({probe, "-v", "error", "-select_streams", stream + ":0",
                                     "-show_entries", "frame=best_effort_timestamp_time", "-of",
                                     "csv=p=0", movie});
  EXPECT_EQ(r.code, 0) << r.err;
  return std::atof(r.out.c_str());
}

// FFmpeg's own decoding of the sound: mono 8-bit at the output rate.
std::vector<uint8_t> FfmpegSound(const std::string& movie, const std::string& raw) {
  EXPECT_TRUE(testing::RunFfmpeg(
      {"-i", movie, "-map", "0:a:0", "-ac", "1", "-ar", "15750", "-f", "u8", raw}));
  return testing::ReadFile(raw);
}

// Writes the display matrix of the first track header ("tkhd") of an MP4
// file, with the move that keeps the picture at 0 (the tool at hand cannot
// write one).
void SetDisplayMatrix(const std::string& path, const std::vector<int>& m) {
  std::vector<uint8_t> bytes = testing::ReadFile(path);
  const std::string text(bytes.begin(), bytes.end());
  const size_t at = text.find("tkhd");
  ASSERT_NE(at, std::string::npos);
  // Version 0: flags, two times, track, reserved, duration, reserved,
  // layer, group, volume, reserved; then the matrix, width and height.
  const size_t matrix = at + 4 + 4 + 4 * 5 + 8 + 2 * 4;
  ASSERT_EQ(bytes[at + 4], 0);
  auto get = [&](size_t p) {
    return int64_t{bytes[p]} << 24 | int64_t{bytes[p + 1]} << 16 | int64_t{bytes[p + 2]} << 8 |
           int64_t{bytes[p + 3]};
  };
  const int64_t w = get(matrix + 36) >> 16, h = get(matrix + 40) >> 16;
  const int a = m[0], b = m[1], c = m[2], d = m[3];
  const int64_t values[9] = {int64_t{a} << 16, int64_t{b} << 16, 0, int64_t{c} << 16,
                             int64_t{d} << 16, 0,
                             ((c < 0 ? h : 0) + (a < 0 ? w : 0)) << 16,
                             ((b < 0 ? w : 0) + (d < 0 ? h : 0)) << 16, int64_t{1} << 30};
  for (int i = 0; i < 9; ++i) {
    const uint32_t v = static_cast<uint32_t>(values[i]);
    for (int k = 0; k < 4; ++k) bytes[matrix + 4 * i + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
  }
  testing::WriteFile(path, bytes);
}

TEST_F(TimingTest, PicturesAndSoundKeepTheTimeOfTheirStamps) {
  const std::string thinned = ",select='if(lt(n,60),not(mod(n,3)),not(eq(mod(n,7),3)))'";
  Case vfr = Movie("vfr.mp4",
                   Join({Lavfi(Pictures(0, kSeconds, thinned)),
                         Lavfi(Beeps(kSeconds, kBeepTimes)),
                         {"-vsync", "vfr", "-c:v", "libx264", "-c:a", "aac"}}));
  // 10 pictures a second for two seconds, then 30 with every seventh one
  // dropped.
  vfr.kept = [](int n) { return n < 60 ? n % 3 == 0 : n % 7 != 3; };
  // Two recordings of 3 s, each with its stamps from the start, one file
  // after the other (the second beep is in the second one). The first one's
  // sound runs on 0.2 s past its pictures: the second one's sound, placed
  // after the first one's pictures, overlaps it.
  const std::vector<std::string> mpegTs = {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpegts"};
  Case ts = Movie("joined.ts", Join({Lavfi(Pictures(0, 3)),
                                     Lavfi(Beeps(3.2, "between(t,2.05,2.15)")), mpegTs}));
  ts.joined = Join({Lavfi(Pictures(90, 3)), Lavfi(Beeps(3, "between(t,1.05,1.15)")), mpegTs});
  ts.compareWithFfmpeg = false;
  // Phone movies: coded on their side, shown upright (scaled to 96 lines),
  // or mirrored.
  const auto turned = [](const char* name, std::vector<int> matrix, Reading reading) {
    Case c = Movie(name, Apart(0, 0, "aac"));
    c.matrix = std::move(matrix);
    c.reading = reading;
    if (reading != Reading::kMirrored) c.options = {"-VSIZE96"};
    return c;
  };
  Case coded = turned("coded.mp4", {0, 1, -1, 0}, Reading::kCoded);
  coded.options = {"-NOROTATE"};
  // Vorbis in Ogg: block switches at the beeps jitter the stamps; a soft
  // tone throughout shows any silence put in.
  Case vorbis = Movie("vorbis.ogg",
                      Join({Lavfi(Pictures(0, kSeconds)),
                            Lavfi("aevalsrc=exprs='0.9*sin(2*PI*1000*t)*(" + kBeepTimes +
                                  ")+0.2*sin(2*PI*440*t)':c=stereo:s=44100:d=6"),
                            {"-c:v", "libtheora", "-c:a", "libvorbis"}}));
  vorbis.sampleExact = true;
  const Case cases[] = {
      Movie("late.mkv", Apart(0, 0.5, "libopus"), 0.5),
      Movie("early.mkv", Apart(0.5, 0, "libopus"), -0.5),
      Movie("late.mp4", Apart(0, 0.5, "aac"), 0.5),
      Movie("early.mp4", Apart(0.5, 0, "aac"), -0.5),
      Movie("late.mov", Apart(0, 0.5, "pcm_s16le"), 0.5),
      Movie("early.mov", Apart(0.5, 0, "pcm_s16le"), -0.5),
      vfr,
      vorbis,
      ts,
      turned("turned90.mp4", {0, 1, -1, 0}, Reading::kTurned90),
      turned("turned270.mp4", {0, -1, 1, 0}, Reading::kTurned270),
      turned("mirrored.mp4", {-1, 0, 0, 1}, Reading::kMirrored),
      coded,
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string movie = File(c.name);
    std::vector<std::string> make = c.make;
    make.push_back(movie);
    ASSERT_TRUE(testing::RunFfmpeg(make));
    if (!c.joined.empty()) {
      std::vector<std::string> second = c.joined;
      second.push_back(File("second-" + c.name));
      ASSERT_TRUE(testing::RunFfmpeg(second));
      std::vector<uint8_t> bytes = testing::ReadFile(movie);
      std::vector<uint8_t> more = testing::ReadFile(second.back());
      bytes.insert(bytes.end(), more.begin(), more.end());
      testing::WriteFile(movie, bytes);
    }
    if (!c.matrix.empty()) SetDisplayMatrix(movie, c.matrix);
    const std::string out = File(c.name + ".zeb");
    std::vector<std::string> args = {ZEBCONV_TEST_PROGRAM, movie, out, "-MONO"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = testing::RunProgram(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const Zeb z = ReadZeb(out);
    // 10 output frames a second, from the first picture to the last.
    EXPECT_GE(z.frames(), kSeconds * 10 - 2);
    EXPECT_LE(z.frames(), kSeconds * 10 + 1);

    // Output frame k shows the latest picture at or before k / 10 s.
    int wrong = 0;
    for (size_t k = 0; k < z.frames(); ++k) {
      const int last = static_cast<int>(kSeconds * kSourceRate) - 1;
      int expected = std::min(static_cast<int>(k) * kSourceRate / 10, last);
      while (c.kept && !c.kept(expected)) --expected;
      if (PictureNumber(z, k, c.reading) != (expected & 255) && ++wrong <= 3) {
        ADD_FAILURE() << "frame " << k << " shows " << PictureNumber(z, k, c.reading)
                      << ", not " << expected;
      }
    }
    EXPECT_EQ(wrong, 0);

    // Each beep within 35 ms of where the movie was made to have it (the
    // containers' stamps may move a stream by a few milliseconds), and
    // within a millisecond of FFmpeg's own decoding placed by the stamps.
    const std::vector<size_t> onsets = Onsets(z.sound);
    ASSERT_EQ(onsets.size(), 2u);
    for (size_t i = 0; i < onsets.size(); ++i) {
      EXPECT_NEAR(onsets[i], (kBeeps[i] + c.soundDelay) * kSampleRate, 35 * kMs) << "beep " << i;
    }
    if (c.compareWithFfmpeg) {
      const std::vector<uint8_t> own = FfmpegSound(movie, File(c.name + ".u8"));
      const std::vector<size_t> ownOnsets = Onsets(own);
      ASSERT_EQ(ownOnsets.size(), 2u);
      const double offset = FirstFrameTime(movie, "a") - FirstFrameTime(movie, "v");
      for (size_t i = 0; i < onsets.size(); ++i) {
        EXPECT_NEAR(onsets[i], ownOnsets[i] + offset * kSampleRate, kMs) << "beep " << i;
      }
      if (c.sampleExact) {
        // The streams start together here: no shift.
        ASSERT_LT(std::abs(offset), 0.5 / kSampleRate);
        size_t differing = 0, first = 0;
        const size_t n = std::min(own.size(), z.sound.size());
        for (size_t i = 0; i < n; ++i) {
          if (std::abs(int{own[i]} - int{z.sound[i]}) > 1 && differing++ == 0) first = i;
        }
        EXPECT_EQ(differing, 0u) << "first at sample " << first;
      }
    }
  }
}

// Transport stream stamps edited in place, as a damaged recording or a
// broadcast's discontinuity has them: 33-bit PTS, DTS and PCR of 90 kHz.
namespace ts {

constexpr int64_t kWrap = int64_t{1} << 33;
constexpr size_t kPacket = 188;

enum class Kind { kAll, kVideo, kAudio };

int64_t ReadStamp(const uint8_t* b) {
  return (int64_t{(b[0] >> 1) & 7} << 30) | (int64_t{b[1]} << 22) | (int64_t{b[2] >> 1} << 15) |
         (int64_t{b[3]} << 7) | (b[4] >> 1);
}

void WriteStamp(uint8_t* b, int64_t v) {
  v = ((v % kWrap) + kWrap) % kWrap;
  b[0] = static_cast<uint8_t>((b[0] & 0xF0) | (((v >> 30) & 7) << 1) | 1);
  b[1] = static_cast<uint8_t>(v >> 22);
  b[2] = static_cast<uint8_t>((((v >> 15) & 0x7F) << 1) | 1);
  b[3] = static_cast<uint8_t>(v >> 7);
  b[4] = static_cast<uint8_t>(((v & 0x7F) << 1) | 1);
}

// The stream kind of a PES header's stream id.
Kind KindOf(uint8_t id) {
  if (id >= 0xE0 && id <= 0xEF) return Kind::kVideo;
  if ((id >= 0xC0 && id <= 0xDF) || id == 0xBD) return Kind::kAudio;
  return Kind::kAll;
}

// Calls `pes(kind, header)` for every PES header with stamps and `pcr(at)`
// for every PCR, from packet `from` on.
template <typename Pes, typename Pcr>
void EachStamp(std::vector<uint8_t>& bytes, size_t from, Pes pes, Pcr pcr) {
  std::vector<Kind> kinds(8192, Kind::kAll);
  for (size_t k = 0; (k + 1) * kPacket <= bytes.size(); ++k) {
    uint8_t* p = bytes.data() + k * kPacket;
    const int pid = (p[1] & 0x1F) << 8 | p[2];
    const int control = (p[3] >> 4) & 3;
    size_t off = 4;
    if (control & 2) {
      if (k >= from && p[4] > 0 && (p[5] & 0x10)) pcr(p + 6);
      off += 1 + p[4];
    }
    if ((p[1] & 0x40) == 0 || (control & 1) == 0 || off + 14 > kPacket) continue;
    if (p[off] != 0 || p[off + 1] != 0 || p[off + 2] != 1) continue;
    kinds[pid] = KindOf(p[off + 3]);
    if (k >= from && kinds[pid] != Kind::kAll && (p[off + 7] >> 6) >= 2) pes(kinds[pid], p + off);
  }
}

void Shift(uint8_t* header, int64_t ticks) {
  const int flags = header[7] >> 6;
  if (flags & 2) WriteStamp(header + 9, ReadStamp(header + 9) + ticks);
  if (flags == 3) WriteStamp(header + 14, ReadStamp(header + 14) + ticks);
}

// Adds `seconds` to the stamps of `kind` (every stream: PCR too) from
// packet `from` on.
void Jump(std::vector<uint8_t>& bytes, size_t from, double seconds, Kind kind) {
  const int64_t ticks = std::llround(seconds * 90000);
  EachStamp(
      bytes, from,
      [&](Kind k, uint8_t* header) {
        if (kind == Kind::kAll || k == kind) Shift(header, ticks);
      },
      [&](uint8_t* b) {
        if (kind != Kind::kAll) return;
        int64_t base = int64_t{b[0]} << 25 | int64_t{b[1]} << 17 | int64_t{b[2]} << 9 |
                       int64_t{b[3]} << 1 | b[4] >> 7;
        base = ((base + ticks) % kWrap + kWrap) % kWrap;
        b[0] = static_cast<uint8_t>(base >> 25);
        b[1] = static_cast<uint8_t>(base >> 17);
        b[2] = static_cast<uint8_t>(base >> 9);
        b[3] = static_cast<uint8_t>(base >> 1);
        b[4] = static_cast<uint8_t>(((base & 1) << 7) | (b[4] & 0x7F));
      });
}

// Adds `seconds` to the stamps of the `index`-th PES of `kind` alone.
void MoveOne(std::vector<uint8_t>& bytes, Kind kind, int index, double seconds) {
  int n = 0;
  EachStamp(
      bytes, 0,
      [&](Kind k, uint8_t* header) {
        if (k == kind && n++ == index) Shift(header, std::llround(seconds * 90000));
      },
      [](uint8_t*) {});
}

}  // namespace ts

// The byte position of the `n`-th key frame (0 the first), as FFmpeg's
// probe reports it.
size_t KeyFramePosition(const std::string& movie, int n) {
  std::string probe = ZEBCONV_TEST_FFMPEG;
  probe.replace(probe.rfind("ffmpeg"), 6, "ffprobe");
  RunResult r = testing::RunProgram({probe, "-v", "error", "-select_streams", "v:0",
                                     "-show_entries", "packet=pos,flags", "-of", "csv=p=0",
                                     movie});
  EXPECT_EQ(r.code, 0) << r.err;
  size_t at = 0;
  for (size_t line = 0; at < r.out.size(); at = r.out.find('\n', at) + 1) {
    const size_t end = r.out.find('\n', at);
    const std::string text = r.out.substr(at, end - at);
    if (text.find('K') != std::string::npos && static_cast<int>(line++) == n) {
      return std::strtoull(text.c_str(), nullptr, 10);
    }
    if (end == std::string::npos) break;
  }
  ADD_FAILURE() << "no key frame " << n;
  return 0;
}

// Damaged and joined stamps in transport streams: followed as a player
// does, each frame showing its picture, the output as long as the movie.
TEST_F(TimingTest, DamagedStampsAreFollowedAsAPlayerDoes) {
  const std::vector<std::string> mpeg2 = {"-c:v", "mpeg2video", "-g", "12", "-c:a", "mp2",
                                          "-f", "mpegts"};
  const std::vector<std::string> h264 = {"-c:v", "libx264", "-bf", "2", "-g", "30",
                                         "-c:a", "aac", "-f", "mpegts"};
  const auto made = [](int first, double seconds, const std::vector<std::string>& codecs,
                       std::vector<std::string> more = {}) {
    std::vector<std::string> a =
        Join({Lavfi(Pictures(first, seconds)), Lavfi("sine=d=" + std::to_string(seconds)),
              codecs});
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  struct StampCase {
    std::string name;
    std::vector<std::string> make;
    std::function<void(const std::string&, std::vector<uint8_t>&)> damage;
    size_t frames;
    double beep = 0;  // where a beep of the sound lands (s), 0 none
  };
  const auto jumpAtKeyFrame = [](double seconds) {
    return [seconds](const std::string& movie, std::vector<uint8_t>& bytes) {
      ts::Jump(bytes, KeyFramePosition(movie, 4) / ts::kPacket, seconds, ts::Kind::kAll);
    };
  };
  const auto overlap = [&](const std::string& name, const std::vector<std::string>& codecs,
                           const std::string& secondRate) {
    return StampCase{
        name,
        Join({Lavfi(Pictures(0, 3)), Lavfi("sine=d=3.2"), codecs, {"-output_ts_offset", "10"}}),
        [&, name, codecs, secondRate](const std::string&, std::vector<uint8_t>& bytes) {
          const std::string second = File("second-" + name);
          ASSERT_TRUE(testing::RunFfmpeg(
              Join({Lavfi(Pictures(90, 3)), Lavfi(Beeps(3, "between(t,1,1.1)")), codecs,
                    {"-ar", secondRate, "-output_ts_offset", "13", second}})));
          const std::vector<uint8_t> more = testing::ReadFile(second);
          bytes.insert(bytes.end(), more.begin(), more.end());
        },
        60, 4.0};
  };
  const StampCase cases[] = {
      // Every stream's stamps jump at a key frame, as at a broadcast's
      // discontinuity.
      {"jump1000.ts", made(0, 10, mpeg2), jumpAtKeyFrame(1000), 100},
      {"jump11.ts", made(0, 10, mpeg2), jumpAtKeyFrame(11), 100},
      // Two recordings joined, the second starting shortly before its
      // stamps wrap.
      {"wrap.ts", made(0, 10, h264),
       [&](const std::string&, std::vector<uint8_t>& bytes) {
         const std::string second = File("wrap-second.ts");
         std::vector<std::string> make = made(300, 10, h264, {"-output_ts_offset", "95441.818"});
         make.push_back(second);
         ASSERT_TRUE(testing::RunFfmpeg(make));
         const std::vector<uint8_t> more = testing::ReadFile(second);
         bytes.insert(bytes.end(), more.begin(), more.end());
       },
       200},
      // The sound's stamps alone jump by 1000 s halfway.
      {"soundjump.ts", made(0, 20, mpeg2),
       [](const std::string&, std::vector<uint8_t>& bytes) {
         ts::Jump(bytes, bytes.size() / ts::kPacket / 2, 1000, ts::Kind::kAudio);
       },
       200},
      // Two recordings joined with continuous stamps, the first one's sound
      // (44.1 kHz) running 0.2 s past its pictures: the sound overlaps
      // itself, the pictures keep their stamps and so does the second one's
      // sound (a beep 1 s into it), at the first one's rate or another.
      overlap("overlap.ts", mpeg2, "44100"),
      overlap("overlap48k.ts", mpeg2, "48000"),
      overlap("overlap48k-aac.ts", h264, "48000"),
      // The pictures' stamps alone 3 s late from halfway on.
      {"picturesjump.ts", made(0, 20, mpeg2),
       [](const std::string&, std::vector<uint8_t>& bytes) {
         ts::Jump(bytes, bytes.size() / ts::kPacket / 2, 3, ts::Kind::kVideo);
       },
       200},
      // One picture's stamps 3 s late.
      {"late.ts", made(0, 20, mpeg2),
       [](const std::string&, std::vector<uint8_t>& bytes) {
         ts::MoveOne(bytes, ts::Kind::kVideo, 200, 3);
       },
       200},
      // One picture's stamps 3 s early.
      {"stray.ts", made(0, 20, mpeg2),
       [](const std::string&, std::vector<uint8_t>& bytes) {
         ts::MoveOne(bytes, ts::Kind::kVideo, 200, -3);
       },
       200},
  };
  for (const StampCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string movie = File(c.name);
    std::vector<std::string> make = c.make;
    make.push_back(movie);
    ASSERT_TRUE(testing::RunFfmpeg(make));
    std::vector<uint8_t> bytes = testing::ReadFile(movie);
    c.damage(movie, bytes);
    testing::WriteFile(movie, bytes);
    const std::string out = File(c.name + ".zeb");
    RunResult r = testing::RunProgram({ZEBCONV_TEST_PROGRAM, movie, out, "-MONO"},
                                      static_cast<long>(c.frames + 10) * kFrameBytes);
    ASSERT_EQ(r.code, 0) << r.err;
    const Zeb z = ReadZeb(out);
    EXPECT_EQ(z.frames(), c.frames);
    int wrong = 0;
    for (size_t k = 0; k < z.frames(); ++k) {
      const int expected = static_cast<int>(3 * k) & 255;
      if (PictureNumber(z, k, Reading::kCoded) != expected && ++wrong <= 3) {
        ADD_FAILURE() << "frame " << k << " shows " << PictureNumber(z, k, Reading::kCoded)
                      << ", not " << expected;
      }
    }
    EXPECT_EQ(wrong, 0);
    if (c.beep > 0) {
      const std::vector<size_t> onsets = Onsets(z.sound);
      ASSERT_EQ(onsets.size(), 1u);
      EXPECT_NEAR(onsets[0], c.beep * kSampleRate, 35 * kMs);
    }
  }
}

// MPEG-4 part 2 in AVI as DivX and XviD store B-frames "packed": a P (or
// I) picture and the first B-frame after it share a chunk, and a chunk
// with a picture that is not coded (an N-VOP) follows the B-frames, so that
// every chunk stands for one picture in display order.
namespace packed {

struct Bits {
  const std::vector<uint8_t>& b;
  size_t at;
  int Get(int n) {
    int v = 0;
    for (int i = 0; i < n; ++i, ++at) v = v << 1 | ((b[at >> 3] >> (7 - (at & 7))) & 1);
    return v;
  }
};

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void PutLe32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

size_t Find(const std::vector<uint8_t>& b, uint8_t code) {
  for (size_t i = 0; i + 4 <= b.size(); ++i) {
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && b[i + 3] == code) return i;
  }
  return std::string::npos;
}

// 0 I, 1 P, 2 B; -1 none.
int VopType(const std::vector<uint8_t>& chunk) {
  const size_t at = Find(chunk, 0xB6);
  return at == std::string::npos ? -1 : chunk[at + 4] >> 6;
}

// The bits of the time increment, from the video object layer's header.
int TimeBits(const std::vector<uint8_t>& vol) {
  Bits bs{vol, 8 * (Find(vol, 0x20) + 4)};
  bs.Get(9);
  if (bs.Get(1)) bs.Get(7);
  if (bs.Get(4) == 15) bs.Get(16);
  if (bs.Get(1)) {
    bs.Get(3);
    if (bs.Get(1)) {
      for (int i = 0; i < 79; ++i) bs.Get(1);
    }
  }
  bs.Get(3);
  const int resolution = bs.Get(16);
  int bits = 1;
  while ((1 << bits) < resolution) ++bits;
  return bits;
}

// A picture that is not coded, with the header of `like`'s picture.
std::vector<uint8_t> NotCoded(const std::vector<uint8_t>& like, int timeBits) {
  const size_t at = Find(like, 0xB6) + 4;
  Bits bs{like, 8 * at};
  bs.Get(2);
  while (bs.Get(1)) {
  }
  bs.Get(2 + timeBits);
  std::vector<int> bits;
  for (size_t i = 8 * at; i < bs.at; ++i) bits.push_back((like[i >> 3] >> (7 - (i & 7))) & 1);
  bits.push_back(0);  // not coded
  bits.push_back(0);  // stuffing
  while (bits.size() % 8 != 0) bits.push_back(1);
  std::vector<uint8_t> out = {0, 0, 1, 0xB6};
  for (size_t i = 0; i < bits.size(); i += 8) {
    int v = 0;
    for (size_t k = 0; k < 8; ++k) v = v << 1 | bits[i + k];
    out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

// The AVI file `avi` with its video chunks packed.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& avi) {
  struct Chunk {
    uint32_t id;
    std::vector<uint8_t> body;
  };
  std::vector<uint8_t> head;
  std::vector<Chunk> chunks;
  for (size_t at = 12; at + 8 <= avi.size();) {
    const uint32_t size = Le32(avi, at + 4);
    if (Le32(avi, at) == Le32({'L', 'I', 'S', 'T'}, 0) &&
        Le32(avi, at + 8) == Le32({'m', 'o', 'v', 'i'}, 0)) {
      for (size_t c = at + 12; c + 8 <= at + 8 + size;) {
        const uint32_t n = Le32(avi, c + 4);
        chunks.push_back({Le32(avi, c), std::vector<uint8_t>(avi.begin() + c + 8,
                                                             avi.begin() + c + 8 + n)});
        c += 8 + n + (n & 1);
      }
      break;
    }
    head.insert(head.end(), avi.begin() + at, avi.begin() + at + 8 + size + (size & 1));
    at += 8 + size + (size & 1);
  }
  const uint32_t video = Le32({'0', '0', 'd', 'c'}, 0);
  std::vector<std::vector<uint8_t>> pictures, packed;
  for (const Chunk& c : chunks) {
    if (c.id == video) pictures.push_back(c.body);
  }
  const int timeBits = TimeBits(pictures.at(0));
  // Decoders know a packed stream by this note.
  const std::string note = "DivX503b1393p";
  for (size_t j = 0; j < pictures.size();) {
    std::vector<uint8_t> body = pictures[j];
    if (j == 0) {
      std::vector<uint8_t> mark = {0, 0, 1, 0xB2};
      mark.insert(mark.end(), note.begin(), note.end());
      body.insert(body.begin() + static_cast<long>(Find(body, 0xB6)), mark.begin(), mark.end());
    }
    if (VopType(body) != 2 && j + 1 < pictures.size() && VopType(pictures[j + 1]) == 2) {
      std::vector<uint8_t> both = body;
      both.insert(both.end(), pictures[j + 1].begin(), pictures[j + 1].end());
      packed.push_back(both);
      for (j += 2; j < pictures.size() && VopType(pictures[j]) == 2; ++j) {
        packed.push_back(pictures[j]);
      }
      packed.push_back(NotCoded(body, timeBits));
    } else {
      packed.push_back(body);
      ++j;
    }
  }
  std::vector<uint8_t> movi = {'m', 'o', 'v', 'i'}, index;
  size_t next = 0;
  for (const Chunk& c : chunks) {
    const std::vector<uint8_t>& body = c.id == video ? packed.at(next++) : c.body;
    PutLe32(index, c.id);
    PutLe32(index, c.id != video || VopType(body) == 0 ? 0x10 : 0);
    PutLe32(index, static_cast<uint32_t>(movi.size()));
    PutLe32(index, static_cast<uint32_t>(body.size()));
    PutLe32(movi, c.id);
    PutLe32(movi, static_cast<uint32_t>(body.size()));
    movi.insert(movi.end(), body.begin(), body.end());
    if (body.size() & 1) movi.push_back(0);
  }
  std::vector<uint8_t> riff = {'A', 'V', 'I', ' '};
  riff.insert(riff.end(), head.begin(), head.end());
  riff.insert(riff.end(), {'L', 'I', 'S', 'T'});
  PutLe32(riff, static_cast<uint32_t>(movi.size()));
  riff.insert(riff.end(), movi.begin(), movi.end());
  riff.insert(riff.end(), {'i', 'd', 'x', '1'});
  PutLe32(riff, static_cast<uint32_t>(index.size()));
  riff.insert(riff.end(), index.begin(), index.end());
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  PutLe32(out, static_cast<uint32_t>(riff.size()));
  out.insert(out.end(), riff.begin(), riff.end());
  return out;
}

}  // namespace packed

// Packed B-frames: each frame shows its picture, as from the same stream
// unpacked.
TEST_F(TimingTest, PackedBFramesInAviShowEachPictureAtItsTime) {
  const std::string unpacked = File("unpacked.avi"), packedAvi = File("packed.avi");
  ASSERT_TRUE(testing::RunFfmpeg(Join({Lavfi(Pictures(0, 4)), Lavfi("sine=d=4"),
                                       {"-c:v", "mpeg4", "-vtag", "XVID", "-bf", "2", "-c:a",
                                        "mp3", unpacked}})));
  testing::WriteFile(packedAvi, packed::Pack(testing::ReadFile(unpacked)));
  std::vector<uint8_t> outputs[2];
  for (int i = 0; i < 2; ++i) {
    const std::string out = File(i == 0 ? "unpacked.zeb" : "packed.zeb");
    RunResult r =
        testing::RunProgram({ZEBCONV_TEST_PROGRAM, i == 0 ? unpacked : packedAvi, out, "-MONO"});
    ASSERT_EQ(r.code, 0) << r.err;
    const Zeb z = ReadZeb(out);
    EXPECT_EQ(z.frames(), 40u);
    for (size_t k = 0; k < z.frames(); ++k) {
      EXPECT_EQ(PictureNumber(z, k, Reading::kCoded), static_cast<int>(3 * k)) << "frame " << k;
    }
    outputs[i] = z.bytes;
  }
  EXPECT_TRUE(outputs[0] == outputs[1]);
}

// Pictures numbered as above at `rate` (an ffmpeg rate: "30", "30000/1001",
// "1/30"), with `more` filters after the numbering.
std::string NumberedAt(const std::string& rate, double seconds, const std::string& more = "") {
  return "nullsrc=s=128x96:r=" + rate + ":d=" + std::to_string(seconds) +
         ",geq=lum='255*bitand(floor(N/pow(2,floor(X/16))),1)':cb=128:cr=128" + more;
}

// Variable-rate, millisecond-stamped, slide-show and still movies: the
// number of frames they last at 10 frames a second, and the picture each
// frame shows (the latest at or before its time; in Matroska a stamp within
// its millisecond rounding of a frame time is on time).
TEST_F(TimingTest, EveryFrameShowsThePictureOnScreenAtItsTime) {
  struct PictureCase {
    std::string name;
    std::vector<std::string> make;
    size_t frames;
    std::function<int(int)> shows;
    size_t checked = 0;  // frames whose picture is checked (0: all)
  };
  const auto made = [](const std::string& graph, const std::string& codec,
                       std::vector<std::string> more = {}) {
    std::vector<std::string> a = Join({Lavfi(graph), {"-vsync", "vfr", "-c:v", codec}});
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  const PictureCase cases[] = {
      // A phone's 30 fps with every seventh picture dropped.
      {"dropped.mp4", made(NumberedAt("30", 10, ",select='not(eq(mod(n,7),3))'"), "libx264"),
       100,
       [](int k) {
         int n = 3 * k;
         while (n % 7 == 3) --n;
         return n;
       }},
      // 29.97 fps, stamped in whole milliseconds.
      {"ntsc.mkv", made(NumberedAt("30000/1001", 2), "libx264"), 21,
       [](int k) { return 3 * k; }, 10},
      // 10 fps for 4 s, then 30 fps for 10 s.
      {"tenthen30.mp4",
       made(NumberedAt("30", 14, ",select='if(lt(n,120),not(mod(n,3)),1)'"), "libx264"), 140,
       [](int k) { return 3 * k; }},
      // A slide show (a picture a second) and a still held for 30 s with its
      // sound.
      {"slides.mkv", made(NumberedAt("1", 20), "libx264"), 200, [](int k) { return k / 10; }},
      {"slides.ts", made(NumberedAt("1", 20), "libx264"), 200, [](int k) { return k / 10; }},
      {"still.mkv",
       Join({Lavfi(NumberedAt("1/30", 30)), Lavfi("sine=d=30"),
             {"-c:v", "libx264", "-c:a", "libopus"}}),
       300, [](int) { return 0; }},
      // A second without pictures.
      {"hole.mkv", made(NumberedAt("30", 6, ",select='not(between(n,60,89))'"), "libx264"), 60,
       [](int k) { return 3 * k >= 60 && 3 * k < 90 ? 59 : 3 * k; }},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string movie = File(c.name);
    std::vector<std::string> make = c.make;
    make.push_back(movie);
    ASSERT_TRUE(testing::RunFfmpeg(make));
    const std::string out = File(c.name + ".zeb");
    RunResult r = testing::RunProgram({ZEBCONV_TEST_PROGRAM, movie, out, "-MONO"});
    ASSERT_EQ(r.code, 0) << r.err;
    const Zeb z = ReadZeb(out);
    EXPECT_EQ(z.frames(), c.frames);
    const size_t checked = c.checked != 0 ? c.checked : z.frames();
    int wrong = 0;
    for (size_t k = 0; k < std::min(checked, z.frames()); ++k) {
      const int expected = c.shows(static_cast<int>(k)) & 255;
      if (PictureNumber(z, k, Reading::kCoded) != expected && ++wrong <= 3) {
        ADD_FAILURE() << "frame " << k << " shows " << PictureNumber(z, k, Reading::kCoded)
                      << ", not " << expected;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace zebconv
