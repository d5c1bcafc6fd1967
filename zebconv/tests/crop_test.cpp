// Crop rectangles and black bars through the program: movies made with the
// ffmpeg tool with bars above and below or at the sides, a fade-in or a
// black frame among their pictures, one of them stored on its side.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "zebconv/tests/shared_dir_test.h"
#include "zebconv/tests/test_support.h"
#include "zebformat/frame.h"

namespace zebconv {
namespace {

using testing::RunResult;

class CropTest : public testing::SharedDirTest {
 protected:
  static RunResult Convert(const std::string& movie, const std::string& out,
                           const std::vector<std::string>& options) {
    std::vector<std::string> args = {ZEBCONV_TEST_PROGRAM, movie, out};
    args.insert(args.end(), options.begin(), options.end());
    return testing::RunProgram(args);
  }
};

// Turns an MP4 file's first track a quarter turn (its track header's
// display matrix; the tool at hand cannot write one).
void TurnQuarter(const std::string& path) {
  std::vector<uint8_t> bytes = testing::ReadFile(path);
  const std::string text(bytes.begin(), bytes.end());
  const size_t at = text.find("tkhd");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(bytes[at + 4], 0);  // version 0
  const size_t matrix = at + 4 + 4 + 4 * 5 + 8 + 2 * 4;
  const uint32_t h = uint32_t{bytes[matrix + 40]} << 8 | bytes[matrix + 41];
  // a b u / c d v / x y w = 0 1 0 / -1 0 0 / h 0 1.
  const uint32_t values[9] = {0, 1u << 16, 0, static_cast<uint32_t>(-(1 << 16)), 0, 0, h << 16, 0,
                              1u << 30};
  for (int i = 0; i < 9; ++i) {
    for (int k = 0; k < 4; ++k) bytes[matrix + 4 * i + k] = static_cast<uint8_t>(values[i] >> (24 - 8 * k));
  }
  testing::WriteFile(path, bytes);
}

// w:h:x:y from the information line.
std::vector<int> Chosen(const std::string& out) {
  const size_t at = out.find("autocrop : -CROP");
  if (at == std::string::npos) return {};
  std::vector<int> v(4);
  if (std::sscanf(out.c_str() + at, "autocrop : -CROP%d:%d:%d:%d\n", &v[0], &v[1], &v[2], &v[3]) != 4) return {};
  return v;
}

TEST_F(CropTest, BlackBarsAreFoundOnTheUprightPicture) {
  struct Case {
    std::string name;
    std::string filter;  // after a 6 s testsrc2 picture of the content's size
    std::string content;
    bool turn;
    std::vector<int> bars;  // w:h:x:y of the picture between the bars, upright
    std::string scaled;     // the size line of -HSIZE128
  } cases[] = {
      // A 2.35:1 film in 4:3, fading in over its first two seconds.
      {"letterbox.mp4", "fade=in:0:50,pad=320:240:0:52:black", "320x136", false, {320, 136, 0, 52},
       "128x54"},
      // A 4:3 show in 16:9, black for a moment in the middle.
      {"pillarbox.mkv",
       "pad=320:180:40:0:black,drawbox=0:0:320:180:black:t=fill:enable='between(t,2.9,3.3)'",
       "240x180", false, {240, 180, 40, 0}, "128x96"},
      // A phone movie with bars at its sides, stored on its side: upright,
      // the bars are above and below.
      {"turned.mp4", "pad=160:120:30:0:black", "100x120", true, {120, 100, 0, 30}, "128x106"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string movie = File(c.name);
    ASSERT_TRUE(testing::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=" + c.content + ":r=25:d=6",
                                    "-vf", c.filter, "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                    movie}));
    if (c.turn) TurnQuarter(movie);
    const std::string out = File(c.name + ".zeb");
    RunResult r = Convert(movie, out, {"-AUTOCROP", "-HSIZE128"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<int> chosen = Chosen(r.out);
    ASSERT_EQ(chosen.size(), 4u) << r.out;
    // Within 2 pixels of the bars: each side of the rectangle.
    EXPECT_NEAR(chosen[2], c.bars[2], 2);
    EXPECT_NEAR(chosen[3], c.bars[3], 2);
    EXPECT_NEAR(chosen[2] + chosen[0], c.bars[2] + c.bars[0], 2);
    EXPECT_NEAR(chosen[3] + chosen[1], c.bars[3] + c.bars[1], 2);
    EXPECT_NE(r.out.find(out + " : " + c.scaled + " / 10[Fps]\n"), std::string::npos) << r.out;
    // The rectangle given as -CROP converts to the same bytes.
    const std::string given = File(c.name + ".given.zeb");
    const std::string rect = "-CROP" + std::to_string(chosen[0]) + ":" + std::to_string(chosen[1]) +
                             ":" + std::to_string(chosen[2]) + ":" + std::to_string(chosen[3]);
    r = Convert(movie, given, {rect, "-HSIZE128"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find("autocrop"), std::string::npos);
    EXPECT_EQ(testing::ReadFile(given), testing::ReadFile(out));
  }
}

TEST_F(CropTest, AWholeRectangleChangesNothingAndOneOutsideIsRefused) {
  const std::string movie = File("plain.mp4");
  ASSERT_TRUE(testing::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=10:d=1", "-c:v",
                                  "libx264", movie}));
  const std::string plain = File("plain.zeb"), whole = File("whole.zeb"), none = File("none.zeb");
  ASSERT_EQ(Convert(movie, plain, {"-HSIZE128"}).code, 0);
  ASSERT_EQ(Convert(movie, whole, {"-HSIZE128", "-CROP160:120:0:0"}).code, 0);
  EXPECT_EQ(testing::ReadFile(whole), testing::ReadFile(plain));
  // A picture without bars: the whole picture, the same bytes.
  RunResult r = Convert(movie, whole, {"-HSIZE128", "-AUTOCROP"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("autocrop : -CROP160:120:0:0\n"), std::string::npos) << r.out;
  EXPECT_EQ(testing::ReadFile(whole), testing::ReadFile(plain));
  for (const std::string rect : {"-CROP161:120:0:0", "-CROP100:100:61:0", "-CROP10:10:0:111"}) {
    SCOPED_TRACE(rect);
    r = Convert(movie, none, {rect});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("the crop rectangle " + rect.substr(5) + " lies outside the 160x120 picture\n"),
              std::string::npos) << r.err;
    EXPECT_NE(access(none.c_str(), F_OK), 0) << "no output is made";
  }
}

}  // namespace
}  // namespace zebconv
