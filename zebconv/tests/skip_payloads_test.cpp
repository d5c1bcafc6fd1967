// The bytes of packets nobody uses in an MP4 read as zeros (SkipPayloads):
// the packets of every stream keep their stamps, places and sizes, the
// streams read keep their bytes, and the skipped ones are not read.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <string>
#include <vector>

#include "zebconv/console.h"
#include "zebconv/ffmpeg/movie_input.h"
#include "zebconv/tests/test_support.h"

namespace zebconv {
namespace {

struct Packet {
  int stream;
  int64_t pos, pts, dts, duration;
  std::vector<uint8_t> data;
  bool operator==(const Packet& o) const {
    return stream == o.stream && pos == o.pos && pts == o.pts && dts == o.dts &&
           duration == o.duration && data.size() == o.data.size();
  }
};

// Every packet of `path`, read through the converter's input; with `skip`
// the sound's stream is discarded and SkipPayloads called with `also`.
std::vector<Packet> Packets(const std::string& path, bool skip, int also) {
  Console quiet;
  quiet.SetQuiet(true);
  MovieInputs inputs(quiet);
  MovieInput f(inputs);
  std::vector<Packet> out;
  if (f.Open(path.c_str()) < 0) return out;
  if (skip) {
    for (unsigned i = 0; i < f->nb_streams; ++i) {
      if (f->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        f->streams[i]->discard = AVDISCARD_ALL;
      }
    }
    SkipPayloads(f.get(), also);
  }
  AVPacket* p = av_packet_alloc();
  while (p != nullptr && av_read_frame(f.get(), p) >= 0) {
    out.push_back({p->stream_index, p->pos, p->pts, p->dts, p->duration,
                   std::vector<uint8_t>(p->data, p->data + p->size)});
    av_packet_unref(p);
  }
  av_packet_free(&p);
  return out;
}

bool AllZero(const std::vector<uint8_t>& d) {
  for (uint8_t b : d) {
    if (b != 0) return false;
  }
  return true;
}

TEST(SkipPayloadsTest, SkippedPacketsKeepTheirStampsAndReadPacketsTheirBytes) {
  testing::TempDir dir;
  const std::string movie = dir.File("m.mp4");
  ASSERT_TRUE(testing::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=96x64:r=25:d=2", "-f", "lavfi",
                                  "-i", "sine=f=440:r=44100:d=2", "-c:v", "mpeg4", "-bf", "2",
                                  "-c:a", "aac", movie}));
  const std::vector<Packet> whole = Packets(movie, false, -1);
  ASSERT_GT(whole.size(), 50u);
  // The pictures' stream comes first (the first input's).
  const int video = 0;

  // The sound's packets are discarded: the pictures' are all there, byte
  // for byte.
  std::vector<Packet> pictures;
  for (const Packet& p : whole) {
    if (p.stream == video) pictures.push_back(p);
  }
  std::vector<Packet> read = Packets(movie, true, -1);
  ASSERT_EQ(read.size(), pictures.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_TRUE(read[i] == pictures[i]) << i;
    EXPECT_EQ(read[i].data, pictures[i].data) << i;
  }

  // The pictures skipped too: the same packets, their bytes zeros after the
  // first read (its read fills the buffer past the start).
  read = Packets(movie, true, video);
  ASSERT_EQ(read.size(), pictures.size());
  size_t zeros = 0;
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_TRUE(read[i] == pictures[i]) << i;
    if (AllZero(read[i].data)) ++zeros;
  }
  EXPECT_GT(zeros, read.size() / 2);
}

struct Stamped {
  int stream;
  int64_t pos, pts, dts, duration;
  int flags, size;
  bool operator==(const Stamped& o) const {
    return stream == o.stream && pos == o.pos && pts == o.pts && dts == o.dts &&
           duration == o.duration && flags == o.flags && size == o.size;
  }
};

// Every packet of the pictures' and the sound's streams of `path` as the
// frame count's pass reads them; with `skip`, the sound's bytes and all
// of the pictures' but what H.264's header parser reads skipped from the
// start. `zeros`: how many picture packets came out with zeros at their end.
std::vector<Stamped> PassPackets(const std::string& path, bool skip, int* zeros) {
  Console quiet;
  quiet.SetQuiet(true);
  MovieInputs inputs(quiet);
  MovieInput f(inputs);
  std::vector<Stamped> out;
  if (f.Open(path.c_str()) < 0) return out;
  int video = -1, audio = -1;
  for (unsigned i = 0; i < f->nb_streams; ++i) {
    const AVMediaType type = f->streams[i]->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO && video < 0) {
      video = static_cast<int>(i);
    } else if (type == AVMEDIA_TYPE_AUDIO && audio < 0) {
      audio = static_cast<int>(i);
    } else {
      f->streams[i]->discard = AVDISCARD_ALL;
    }
  }
  if (skip) SkipPayloads(f.get(), audio >= 0 ? std::vector<int>{audio} : std::vector<int>{}, video);
  AVPacket* p = av_packet_alloc();
  while (p != nullptr && av_read_frame(f.get(), p) >= 0) {
    out.push_back({p->stream_index, p->pos, p->pts, p->dts, p->duration, p->flags, p->size});
    if (p->stream_index == video && p->size > 64 &&
        std::all_of(p->data + p->size - 32, p->data + p->size, [](uint8_t b) { return b == 0; })) {
      ++*zeros;
    }
    av_packet_unref(p);
  }
  av_packet_free(&p);
  return out;
}

// H.264 in MP4 and MOV: the header parser that runs over every picture
// sees the same with the pictures read only as far as it looks, so every
// packet keeps its place, stamps, duration (from the parser where the
// container gives none), flags and size; a table of the encoder's and
// muxer's ways. (In fragments without an index at the start, the
// durations are the parser's: pictures read as zeros from their start
// would lose them.)
TEST(SkipPayloadsTest, PicturesReadAsFarAsTheHeaderParserLooksKeepEveryPacket) {
  testing::TempDir dir;
  const std::string source = dir.File("source.mkv");
  ASSERT_TRUE(testing::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=3", "-f",
                                  "lavfi", "-i", "sine=f=440:r=44100:d=3", "-c:v", "ffv1",
                                  "-c:a", "pcm_s16le", source}));
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"bframes.mp4", {"-c:v", "libx264", "-bf", "3", "-c:a", "aac"}},
      {"opengop.mov", {"-c:v", "libx264", "-x264-params", "open-gop=1:keyint=20", "-c:a",
                       "pcm_s16le"}},
      {"mbaff.mp4", {"-c:v", "libx264", "-x264-params", "interlaced=1:tff=1", "-c:a", "aac"}},
      {"pulldown.mp4", {"-c:v", "libx264", "-x264-params", "pulldown=32:fake-interlaced=1",
                        "-c:a", "aac"}},
      {"weighted.mp4", {"-c:v", "libx264", "-bf", "2", "-x264-params",
                        "weightp=2:weightb=1:slices=3:ref=4", "-c:a", "aac"}},
      {"vfr.mp4", {"-vf", "setpts='N/(30*TB)+if(gt(N,40),N*N/(9000*TB),0)'", "-fps_mode",
                   "passthrough", "-c:v", "libx264", "-bf", "2", "-c:a", "aac"}},
      {"phone.mov", {"-c:v", "libx264", "-profile:v", "high", "-bf", "0", "-metadata:s:v",
                     "rotate=90", "-c:a", "aac"}},
      {"fragments.mp4", {"-c:v", "libx264", "-bf", "2", "-c:a", "aac", "-movflags",
                         "frag_keyframe+empty_moov"}},
      {"pulldown-fragments.mp4", {"-c:v", "libx264", "-x264-params",
                                  "pulldown=32:fake-interlaced=1:keyint=30", "-c:a", "aac",
                                  "-movflags", "frag_keyframe+empty_moov"}},
      // Timing messages (buffering period, picture timing with the picture
      // structure) before every picture's slices.
      {"timing-fragments.mp4", {"-c:v", "libx264", "-b:v", "400k", "-bf", "2", "-x264-params",
                                "nal-hrd=vbr:vbv-maxrate=500:vbv-bufsize=1000:pic-struct=1",
                                "-c:a", "aac", "-movflags", "frag_keyframe+empty_moov"}},
  };
  for (const Case& c : cases) {
    const std::string movie = dir.File(c.name);
    std::vector<std::string> args = {"-i", source};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(movie);
    ASSERT_TRUE(testing::RunFfmpeg(args)) << c.name;
    int zeros = 0, none = 0;
    const std::vector<Stamped> whole = PassPackets(movie, false, &none);
    const std::vector<Stamped> heads = PassPackets(movie, true, &zeros);
    ASSERT_GT(whole.size(), 100u) << c.name;
    ASSERT_EQ(heads.size(), whole.size()) << c.name;
    for (size_t i = 0; i < whole.size(); ++i) {
      EXPECT_TRUE(heads[i] == whole[i]) << c.name << " " << i << ": duration "
                                        << heads[i].duration << " against " << whole[i].duration;
    }
    // The pictures' ends were skipped.
    EXPECT_GT(zeros, 30) << c.name;
  }
  // An edit list that starts after the first picture: the same packets.
  const std::string cut = dir.File("cut.mp4");
  ASSERT_TRUE(testing::RunFfmpeg({"-ss", "0.5", "-i", dir.File("bframes.mp4"), "-c", "copy", cut}));
  int zeros = 0, none = 0;
  const std::vector<Stamped> whole = PassPackets(cut, false, &none);
  const std::vector<Stamped> heads = PassPackets(cut, true, &zeros);
  ASSERT_EQ(heads.size(), whole.size());
  for (size_t i = 0; i < whole.size(); ++i) EXPECT_TRUE(heads[i] == whole[i]) << i;
  EXPECT_GT(zeros, 30);
}

TEST(SkipPayloadsTest, OtherContainersAreReadAsTheyAre) {
  testing::TempDir dir;
  const std::string movie = dir.File("m.mkv");
  ASSERT_TRUE(testing::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=96x64:r=25:d=1", "-c:v",
                                  "mpeg4", movie}));
  const std::vector<Packet> whole = Packets(movie, false, -1);
  const std::vector<Packet> read = Packets(movie, true, 0);
  ASSERT_EQ(read.size(), whole.size());
  for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i].data, whole[i].data) << i;
}

}  // namespace
}  // namespace zebconv
