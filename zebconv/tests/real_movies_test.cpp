// The converter on movies as people have them, run as a program: small
// pictures of awkward widths, AVI files with B-frames, damaged sound
// packets, and the threaded run against a one-thread run.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "zebconv/tests/shared_dir_test.h"
#include "zebconv/tests/test_support.h"
#include "zebformat/frame.h"

namespace zebconv {
namespace {

using testing::RunResult;
using zebformat::kFrameBytes;

class RealMoviesTest : public testing::SharedDirTest {
 protected:
  // Runs the converter, its files capped at `sizeLimit` bytes where that is
  // not negative; with `oneThread` as ZEBCONV_THREADS=1 asks.
  static RunResult Zebconv(std::vector<std::string> args, bool oneThread = false,
                           long sizeLimit = -1) {
    args.insert(args.begin(), ZEBCONV_TEST_PROGRAM);
    if (oneThread) setenv("ZEBCONV_THREADS", "1", 1);
    RunResult r = testing::RunProgram(args, sizeLimit);
    if (oneThread) unsetenv("ZEBCONV_THREADS");
    return r;
  }
  // The movie converted with the options (its files capped at `sizeLimit`
  // bytes where that is not negative) gives the bytes, messages and exit
  // code of a run on one thread.
  static void ExpectAsOnOneThread(const std::string& movie, const std::vector<std::string>& options,
                                  long sizeLimit = -1) {
    std::string label = movie;
    for (const std::string& o : options) label += " " + o;
    RunResult runs[2];
    std::vector<uint8_t> out[2];
    for (int one = 0; one < 2; ++one) {
      const std::string zeb = File("threads.zeb");
      std::vector<std::string> args = {movie, zeb};
      args.insert(args.end(), options.begin(), options.end());
      runs[one] = Zebconv(args, one == 1, sizeLimit);
      out[one] = testing::ReadFile(zeb);
    }
    EXPECT_EQ(runs[0].code, runs[1].code) << label;
    EXPECT_EQ(runs[0].out, runs[1].out) << label;
    EXPECT_EQ(runs[0].err, runs[1].err) << label;
    EXPECT_GT(out[1].size(), 0u) << label;
    EXPECT_TRUE(out[0] == out[1]) << label;
  }

  // A movie made by the ffmpeg tool from its test pictures (and a tone).
  static std::string Movie(const std::string& name, const std::string& size, double seconds,
                           int rate, const std::vector<std::string>& codec, bool sound) {
    std::string path = File(name);
    std::string d = std::to_string(seconds);
    std::vector<std::string> args = {
        "-f", "lavfi", "-i",
        "testsrc2=size=" + size + ":rate=" + std::to_string(rate) + ":duration=" + d};
    if (sound) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=500:duration=" + d});
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back(path);
    EXPECT_TRUE(testing::RunFfmpeg(args)) << name;
    return path;
  }

};

TEST_F(RealMoviesTest, SmallPicturesOfEveryKindOfWidthConvert) {
  // Widths 8 more than a multiple of 16, where FFmpeg's converters write
  // past the end of a row, and a wider one.
  for (const char* size : {"24x16", "40x30", "56x42", "72x54", "104x78", "120x90", "168x126",
                           "360x240"}) {
    std::string movie = Movie(std::string("small-") + size + ".avi", size, 1, 10,
                              {"-c:v", "mpeg4"}, false);
    std::string out = File(std::string("small-") + size + ".zeb");
    RunResult r = Zebconv({movie, out});
    EXPECT_EQ(r.code, 0) << size << "\n" << r.err;
    EXPECT_EQ(testing::ReadFile(out).size(), 10 * kFrameBytes) << size;
  }
}

TEST_F(RealMoviesTest, BFrameAvisShowThePicturesOfTheSameStreamsInMatroska) {
  // MPEG-4 part 2 with two B-frames: the AVI and its Matroska remux.
  std::string mpeg4 = Movie("bf-mpeg4.avi", "160x120", 3, 25,
                            {"-c:v", "mpeg4", "-g", "12", "-bf", "2", "-c:a", "libmp3lame"}, true);
  std::string mpeg4Mkv = File("bf-mpeg4.mkv");
  ASSERT_TRUE(testing::RunFfmpeg({"-fflags", "+genpts", "-i", mpeg4, "-c", "copy", mpeg4Mkv}));
  // H.264 with three B-frames (pyramid): a remux cannot rebuild its
  // presentation stamps, so the same encoding is made into both containers.
  const std::vector<std::string> h264 = {"-c:v", "libx264", "-bf", "3", "-g", "25",
                                         "-threads", "1", "-c:a", "libmp3lame"};
  std::string avc = Movie("bf-h264.avi", "160x120", 3, 25, h264, true);
  std::string avcMkv = Movie("bf-h264.mkv", "160x120", 3, 25, h264, true);
  struct Pair {
    std::string avi, mkv;
  } pairs[] = {{mpeg4, mpeg4Mkv}, {avc, avcMkv}};
  const std::vector<std::vector<std::string>> options = {
      {}, {"-START3"}, {"-START3", "-FPS25"}, {"-START40", "-FPS12"}};
  for (const Pair& p : pairs) {
    for (const auto& opts : options) {
      std::string label = p.avi;
      for (const std::string& o : opts) label += " " + o;
      std::vector<std::string> a = {p.avi, File("avi.zeb")}, m = {p.mkv, File("mkv.zeb")};
      a.insert(a.end(), opts.begin(), opts.end());
      m.insert(m.end(), opts.begin(), opts.end());
      RunResult ra = Zebconv(a), rm = Zebconv(m);
      ASSERT_EQ(ra.code, 0) << label << "\n" << ra.err;
      ASSERT_EQ(rm.code, 0) << label << "\n" << rm.err;
      // The pictures and the frames' sample counts are the same; the
      // sound is not: Matroska stamps the first picture a few frames after
      // the first sound (the codec's delay), and its sound is placed by
      // those stamps, where AVI starts both streams together.
      std::vector<uint8_t> za = testing::ReadFile(File("avi.zeb"));
      std::vector<uint8_t> zm = testing::ReadFile(File("mkv.zeb"));
      EXPECT_GT(za.size(), 0u) << label;
      ASSERT_EQ(za.size(), zm.size()) << label;
      EXPECT_TRUE(testing::PictureAreas(za) == testing::PictureAreas(zm)) << label;
      for (size_t n = 0; n < za.size() / kFrameBytes; ++n) {
        EXPECT_EQ(testing::FrameCount(za, n), testing::FrameCount(zm, n)) << label;
      }
    }
  }
}

// The offsets of the chunks with this id in the movie list of an AVI file.
std::vector<size_t> Chunks(const std::vector<uint8_t>& avi, const std::string& id) {
  std::vector<size_t> found;
  std::string text(avi.begin(), avi.end());
  size_t movi = text.find("movi"), idx = text.find("idx1");
  for (size_t p = text.find(id, movi); p != std::string::npos && p < idx; p = text.find(id, p + 1)) {
    found.push_back(p);
  }
  return found;
}

TEST_F(RealMoviesTest, ADamagedSoundPacketCostsOnlyItsOwnMoment) {
  std::string good = Movie("sound.avi", "64x48", 4, 10, {"-c:v", "mpeg4", "-c:a", "libmp3lame"},
                           true);
  std::vector<uint8_t> bytes = testing::ReadFile(good);
  std::vector<size_t> chunks = Chunks(bytes, "01wb");
  ASSERT_GT(chunks.size(), 20u);
  const size_t at = chunks[chunks.size() / 2];
  const size_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16;
  ASSERT_GT(size, 8u);
  // A packet that the decoder refuses (a frame header, then noise), and one
  // that it drops without a word (all zeros).
  struct Case {
    const char* name;
    bool zeros;
  } cases[] = {{"noise", false}, {"zeros", true}};
  const std::vector<uint8_t> expected = [&] {
    EXPECT_EQ(Zebconv({good, File("good.zeb")}).code, 0);
    return testing::ReadFile(File("good.zeb"));
  }();
  const size_t frames = expected.size() / kFrameBytes;
  ASSERT_GE(frames, 40u);
  for (const Case& c : cases) {
    std::vector<uint8_t> damaged = bytes;
    uint32_t noise = 12345;
    for (size_t i = 0; i < size; ++i) {
      noise = noise * 1103515245 + 12345;
      damaged[at + 8 + i] = c.zeros ? 0 : static_cast<uint8_t>(noise >> 16);
    }
    if (!c.zeros) {
      const uint8_t header[] = {0xFF, 0xFB, 0x90, 0x64};
      std::copy(header, header + 4, damaged.begin() + at + 8);
    }
    std::string bad = File(std::string("damaged-") + c.name + ".avi");
    testing::WriteFile(bad, damaged);
    RunResult r = Zebconv({bad, File("damaged.zeb")});
    ASSERT_EQ(r.code, 0) << c.name << "\n" << r.err;
    std::vector<uint8_t> got = testing::ReadFile(File("damaged.zeb"));
    ASSERT_EQ(got.size(), expected.size()) << c.name;
    size_t soundFramesDiffering = 0;
    for (size_t k = 0; k < frames; ++k) {
      const uint8_t* e = expected.data() + k * kFrameBytes;
      const uint8_t* g = got.data() + k * kFrameBytes;
      EXPECT_TRUE(std::equal(e, e + zebformat::kPictureBytes, g)) << c.name << " picture " << k;
      if (!std::equal(e + zebformat::kPictureBytes, e + kFrameBytes, g + zebformat::kPictureBytes)) {
        ++soundFramesDiffering;
      }
    }
    // One packet is about 1/15 s: it touches at most two frames, and the
    // sound after it is where it was.
    EXPECT_GE(soundFramesDiffering, 1u) << c.name;
    EXPECT_LE(soundFramesDiffering, 2u) << c.name;
  }
}

TEST_F(RealMoviesTest, JpegPicturesOnTwoDecodersAreThoseOfOne) {
  // The shown pictures of an MJPEG stream decoded on two decoders in turn
  // (ZEBCONV_JPEG_DECODERS=2): pictures the decoder refuses (noise, all
  // zeros, two in a row), a file cut short in a picture and MJPEG in MOV
  // give the bytes, messages and exit code of one decoder on one thread.
  // (A picture damaged after its headers is decoded in part, the rest left
  // as the decoder's memory was, which differs from run to run with
  // either.)
  const testing::ScopedEnv two("ZEBCONV_JPEG_DECODERS", "2");
  const std::string good =
      Movie("jpeg.avi", "96x72", 2, 30, {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}, true);
  std::vector<uint8_t> bytes = testing::ReadFile(good);
  const std::vector<size_t> chunks = Chunks(bytes, "00dc");
  ASSERT_GE(chunks.size(), 40u);
  std::vector<uint8_t> damaged = bytes;
  uint32_t noise = 777;
  for (size_t k : {size_t{6}, size_t{9}, size_t{10}, size_t{21}}) {
    const size_t at = chunks[k];
    const size_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16;
    for (size_t i = 0; i < size; ++i) {
      noise = noise * 1103515245 + 12345;
      damaged[at + 8 + i] = k == 21 ? 0 : static_cast<uint8_t>(noise >> 16);
    }
  }
  const std::string bad = File("jpeg-damaged.avi"), cut = File("jpeg-cut.avi");
  testing::WriteFile(bad, damaged);
  bytes.resize(chunks[30] + 200);
  testing::WriteFile(cut, bytes);
  const std::string mov =
      Movie("jpeg.mov", "96x72", 1, 25, {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}, true);
  for (const std::string& movie : {good, bad, cut, mov}) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"-FPS10"}, {"-FPS45"}, {"-FPS12", "-START7"},
          {"-START20", "-FPS20"}, {"-AUTOCROP", "-FPS15"}}) {
      ExpectAsOnOneThread(movie, options);
    }
  }
}

// Each picture's quantisation table segments, and, with `first` (counted
// from 0), the stream with those of the pictures from there on made into
// comments of the same length: those pictures decode with the tables of
// the picture before them.
std::vector<std::vector<uint8_t>> QuantisationTables(std::vector<uint8_t>& bytes, int first = INT_MAX) {
  std::vector<std::vector<uint8_t>> tables;
  for (size_t i = 0; i + 3 < bytes.size(); ++i) {
    if (bytes[i] != 0xff || bytes[i + 1] != 0xd8 || bytes[i + 2] != 0xff) continue;
    tables.emplace_back();
    size_t j = i + 2;
    while (j + 4 <= bytes.size() && bytes[j] == 0xff && bytes[j + 1] != 0xda) {
      const size_t end = std::min(bytes.size(), j + 2 + (size_t{bytes[j + 2]} << 8 | bytes[j + 3]));
      if (bytes[j + 1] == 0xdb) {
        tables.back().insert(tables.back().end(), bytes.begin() + static_cast<ptrdiff_t>(j),
                             bytes.begin() + static_cast<ptrdiff_t>(end));
        if (static_cast<int>(tables.size()) - 1 >= first) bytes[j + 1] = 0xfe;
      }
      j = end;
    }
    i = j;
  }
  return tables;
}

TEST_F(RealMoviesTest, JpegPicturesThatKeepEarlierTablesDecodeAsOnOneDecoder) {
  // A stream that gives its tables once, or stops giving them half-way
  // (after a picture of either decoder), with quantisers that change from
  // picture to picture: the pictures are those of one decoder.
  const testing::ScopedEnv two("ZEBCONV_JPEG_DECODERS", "2");
  const std::string source = Movie("jpeg-rate.avi", "96x72", 2, 30,
                                   {"-c:v", "mjpeg", "-b:v", "300k", "-c:a", "pcm_s16le"}, true);
  std::vector<uint8_t> bytes = testing::ReadFile(source);
  const std::vector<std::vector<uint8_t>> tables = QuantisationTables(bytes);
  // Shown at 30 frames a second, the pictures go to the two decoders in
  // turn, the odd ones to the second: the tables stop after an odd picture
  // whose tables differ from the picture's before it, so that the source's
  // decoder holds other tables than one decoder would.
  int afterSecond = 0;
  for (size_t k = 3; k + 1 < tables.size() && afterSecond == 0; k += 2) {
    if (tables[k] != tables[k - 1]) afterSecond = static_cast<int>(k) + 1;
  }
  ASSERT_GT(afterSecond, 0) << "the quantisers do not change";
  for (int first : {1, afterSecond}) {
    const std::string movie = File("jpeg-tables-" + std::to_string(first) + ".avi");
    std::vector<uint8_t> changed = bytes;
    QuantisationTables(changed, first);
    ASSERT_NE(changed, bytes);
    testing::WriteFile(movie, changed);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-FPS30"}, {"-FPS10"}, {"-FPS12", "-START20"}}) {
      ExpectAsOnOneThread(movie, options);
    }
  }
}

TEST_F(RealMoviesTest, ThreadedRunsWriteWhatOneThreadWrites) {
  // The movie kinds and options of the converter's other tests, and runs
  // that fail in the middle (a declared length beyond the frames; a full
  // disk): the same bytes, messages and exit code either way.
  testing::AviRecipe liar;
  liar.width = 16;
  liar.height = 12;
  liar.frames = {testing::AviPicture(16, 12, [](int, int) { return 0x404040u; }), {},
                 testing::AviPicture(16, 12, [](int, int) { return 0x808080u; })};
  liar.length = 2000000000;
  std::string liarMovie = File("liar.avi");
  testing::WriteFile(liarMovie, testing::BuildAvi(liar));
  struct Case {
    std::string movie;
    std::vector<std::string> options;
    long sizeLimit = -1;
  } cases[] = {
      {Movie("t-mjpeg.avi", "200x150", 2, 30, {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}, true), {}},
      {File("t-mjpeg.avi"), {"-HSIZE128", "-VSIZE106", "-START7"}},
      {File("t-mjpeg.avi"), {"-FPS12", "-MONO", "-DITHER", "-ADJUST", "-HSIZE150"}},
      {File("t-mjpeg.avi"), {"-FPS25", "-FRAME9", "-VSIZE40"}},
      // Scaled ahead on the feeding thread, with repeated pictures.
      {File("t-mjpeg.avi"), {"-QUALITY", "-FPS45", "-START7", "-HSIZE150", "-VSIZE90"}},
      // Scaled in the loop, which lets go of the decoded picture before
      // the frames that repeat it.
      {File("t-mjpeg.avi"), {"-FPS45", "-START3", "-HSIZE150"}},
      {File("t-mjpeg.avi"), {"-HSIZE128"}, static_cast<long>(5 * kFrameBytes + 100)},
      // Encoded by the pool of threads, several frames in flight when the
      // disk fills up or the pictures run out.
      {File("t-mjpeg.avi"), {"-DIFFUSE", "-HSIZE128"}, static_cast<long>(5 * kFrameBytes + 100)},
      {File("t-mjpeg.avi"), {"-QUALITY", "-MONO", "-FPS30", "-FRAME2"}},
      {Movie("t-h264.mp4", "160x120", 2, 25,
             {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}, true),
       {"-FPS15", "-START5"}},
      {File("t-h264.mp4"), {"-DIFFUSE", "-STABLE", "-BRIGHT10", "-CONTRAST5", "-FPS10"}},
      {Movie("t-vp8.mkv", "96x64", 1, 10, {"-c:v", "libvpx", "-c:a", "libvorbis"}, true), {}},
      {Movie("t-gif.gif", "48x32", 1, 10, {"-pix_fmt", "gray"}, false), {"-MONO"}},
      {Movie("t-mpeg4.mpg", "64x48", 1, 10, {"-c:v", "mpeg4", "-c:a", "mp2"}, true), {"-FPS11"}},
      {Movie("t-bf.avi", "64x48", 2, 25, {"-c:v", "mpeg4", "-bf", "2", "-c:a", "libmp3lame"}, true),
       {"-START3"}},
      {liarMovie, {"-MONO"}},
      {liarMovie, {"-FPS30", "-FRAME-1"}},
      {liarMovie, {"-DIFFUSE", "-FPS30"}},
  };
  for (const Case& c : cases) ExpectAsOnOneThread(c.movie, c.options, c.sizeLimit);
}

}  // namespace
}  // namespace zebconv
