// Clips cut by time (-FROM, -TO, -LENGTH) from movies made with the ffmpeg
// tool in MP4, Matroska and AVI, whose pictures carry their own number (a
// bar code, bit i in columns 16i..16i+15) and whose sound beeps at known
// moments: the first output frame shows the picture on screen at the start
// time, the sound starts at that instant, and the clip lasts its length.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zebconv/tests/shared_dir_test.h"
#include "zebconv/tests/test_support.h"
#include "zebformat/frame.h"

namespace zebconv {
namespace {

using testing::RunResult;
using zebformat::kFrameBytes;
using zebformat::kSampleRate;

constexpr int kSourceRate = 30;  // pictures a second
constexpr int kSeconds = 32;
constexpr double kFirstBeep = 2.05;  // 0.1 s of 1 kHz, and another at 20.05 s
constexpr int kMs = kSampleRate / 1000;
constexpr size_t kPictureBytes = 128 * 106;

struct Zeb {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> sound;
  size_t frames() const { return bytes.size() / kFrameBytes; }
  const uint8_t* picture(size_t k) const { return bytes.data() + k * kFrameBytes; }
  // The number the bar code of frame k shows (planar frames, -MONO).
  int number(size_t k) const {
    int n = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (picture(k)[53 * 128 + 16 * bit + 8] >= 0x80) n |= 1 << bit;
    }
    return n;
  }
};

Zeb ReadZeb(const std::string& path) {
  Zeb z{testing::ReadFile(path), {}};
  for (size_t k = 0; k < z.frames(); ++k) {
    const uint8_t* f = z.picture(k);
    z.sound.insert(z.sound.end(), f + zebformat::kSoundOffset,
                   f + zebformat::kSoundOffset + zebformat::GetSampleCount(f));
  }
  return z;
}

// The first sample of the first beep.
size_t FirstOnset(const std::vector<uint8_t>& sound) {
  for (size_t i = 0; i < sound.size(); ++i) {
    if (std::abs(int{sound[i]} - 128) > 40) return i;
  }
  return sound.size();
}

class ClipCutTest : public testing::SharedDirTest {
 protected:
  static std::string Movie(const std::string& name, const std::vector<std::string>& codecs) {
    const std::string path = File(name);
    std::vector<std::string> args = {
        "-f", "lavfi", "-i",
        "nullsrc=s=128x96:r=30:d=" + std::to_string(kSeconds) +
            ",geq=lum='255*bitand(floor(N/pow(2,floor(X/16))),1)':cb=128:cr=128",
        "-f", "lavfi", "-i",
        "aevalsrc=exprs='0.9*sin(2*PI*1000*t)*(between(t,2.05,2.15)+between(t,20.05,20.15))':"
        "c=stereo:s=48000:d=" + std::to_string(kSeconds)};
    args.insert(args.end(), codecs.begin(), codecs.end());
    args.push_back(path);
    EXPECT_TRUE(testing::RunFfmpeg(args));
    return path;
  }
  static RunResult Convert(const std::string& movie, const std::string& out,
                           const std::vector<std::string>& options) {
    std::vector<std::string> args = {ZEBCONV_TEST_PROGRAM, movie, out, "-MONO"};
    args.insert(args.end(), options.begin(), options.end());
    return testing::RunProgram(args);
  }
};

TEST_F(ClipCutTest, FirstAndLastPicturesAndTheSoundAtTheirTimes) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> movies = {
      {"clip.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
      {"clip.mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libopus"}},
      {"clip.avi", {"-c:v", "mpeg4", "-q:v", "2", "-c:a", "pcm_s16le"}},
  };
  for (const auto& [name, codecs] : movies) {
    SCOPED_TRACE(name);
    const std::string movie = Movie(name, codecs);
    RunResult r = Convert(movie, File(name + ".zeb"), {});
    ASSERT_EQ(r.code, 0) << r.err;
    const Zeb whole = ReadZeb(File(name + ".zeb"));
    ASSERT_EQ(whole.frames(), size_t{kSeconds * 10});

    struct Cut {
      std::vector<std::string> options;
      double from;   // seconds
      size_t frames;
      int first, last;  // the pictures shown by the first and last frame
    };
    const Cut cuts[] = {
        // 30 s at 10 frames a second: 300 frames, pictures 45, 48, ...
        {{"-FROM1.5", "-LENGTH30"}, 1.5, 300, 45, 45 + 299 * 3},
        // 1.25 s lies between pictures 37 and 38; 2.25 s make 23 frames.
        {{"-FROM0:01.250", "-TO0:00:03.5"}, 1.25, 23, 37, 103},
        {{"-TO2"}, 0, 20, 0, 57},
    };
    for (const Cut& cut : cuts) {
      SCOPED_TRACE(::testing::PrintToString(cut.options));
      const std::string out = File(name + ".cut.zeb");
      r = Convert(movie, out, cut.options);
      ASSERT_EQ(r.code, 0) << r.err;
      const Zeb z = ReadZeb(out);
      ASSERT_EQ(z.frames(), cut.frames);
      EXPECT_EQ(z.number(0), cut.first & 255);
      EXPECT_EQ(z.number(z.frames() - 1), cut.last & 255);
      // Each frame shows what the whole conversion shows at that time
      // where that falls on its frames.
      const size_t shift = static_cast<size_t>(cut.from * 10);
      if (cut.from * 10 == static_cast<double>(shift)) {
        for (size_t k = 0; k < z.frames(); ++k) {
          ASSERT_EQ(0, std::memcmp(z.picture(k), whole.picture(k + shift), kPictureBytes))
              << "frame " << k;
        }
      }
      // The sound from the start time on, sample for sample, and its first
      // beep where the movie has it.
      const size_t skip = static_cast<size_t>(cut.from * 1000) * kSampleRate / 1000;
      ASSERT_LE(skip + z.sound.size(), whole.sound.size());
      EXPECT_TRUE(std::equal(z.sound.begin(), z.sound.end(), whole.sound.begin() + skip));
      if (cut.frames > 10 * (kFirstBeep - cut.from)) {
        EXPECT_NEAR(FirstOnset(z.sound), (kFirstBeep - cut.from) * kSampleRate, 35 * kMs);
      }
    }
  }
}

TEST_F(ClipCutTest, TimesPastTheEndAndAStartFrameAreRefused) {
  const std::string movie = Movie("refuse.mp4", {"-t", "4", "-c:v", "libx264", "-c:a", "aac"});
  struct Case {
    std::vector<std::string> options;
    std::string err;
  };
  const Case cases[] = {
      // After the source's own "ok" line.
      {{"-FROM4"}, "ok\nthe start time 4.000 s is past the end of the movie (4.000 s)\n"},
      {{"-FROM1", "-TO0:05"}, "ok\nthe end time 5.000 s is past the end of the movie (4.000 s)\n"},
      {{"-START3", "-FROM1"}, "-START can not be combined with -FROM, -TO or -LENGTH\n"},
      {{"-FROM1:2:3:4"}, "invalid time '-FROM1:2:3:4' (seconds such as 12.5, or [HH:]MM:SS[.mmm])\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    const std::string out = File("refused.zeb");
    RunResult r = Convert(movie, out, c.options);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_NE(access(out.c_str(), F_OK), 0) << "no output is made";
  }
}

}  // namespace
}  // namespace zebconv
