// The bytes of packets nobody uses in an MP4 read as zeros (SkipPayloads):
// the packets of every stream keep their stamps, places and sizes, the
// streams read keep their bytes, and the skipped ones are not read.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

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
