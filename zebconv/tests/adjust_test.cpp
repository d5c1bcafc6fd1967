// The picture adjustments through the program: at their neutral values
// every encoder writes the bytes it writes without them; at set values the
// encoded pictures carry the adjusted values.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zebconv/tests/shared_dir_test.h"
#include "zebconv/tests/test_support.h"
#include "zebformat/frame.h"

namespace zebconv {
namespace {

using zebformat::kFrameBytes;

class AdjustTest : public testing::SharedDirTest {
 protected:
  // Each call writes the same output name, so callers compare the returned bytes rather than
  // files. A failed run is reported with the program's error text but does not end the test here;
  // the callers' size checks do that.
  static std::vector<uint8_t> Convert(const std::string& movie, std::vector<std::string> options) {
    const std::string out = File("adjusted.zeb");
    std::vector<std::string> args = {ZEBCONV_TEST_PROGRAM, movie, out};
    args.insert(args.end(), options.begin(), options.end());
    const testing::RunResult r = testing::RunProgram(args);
    EXPECT_EQ(r.code, 0) << r.err;
    return testing::ReadFile(out);
  }
};

TEST_F(AdjustTest, NeutralValuesGiveTheBytesOfEveryEncoder) {
  const std::string movie = File("colour.mp4");
  // Half a second at 10 frames a second makes the 5 frames the size check below counts on; the
  // sine gives the sound comparison something to compare.
  ASSERT_TRUE(testing::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=0.5",
                                  "-f", "lavfi", "-i", "sine=frequency=440:duration=0.5",
                                  "-c:v", "libx264", "-c:a", "aac", movie}));
  const std::vector<std::string> neutral = {"-BRIGHT0", "-CONTRAST0", "-SATURATION0", "-GAMMA1.0"};
  for (const std::vector<std::string>& encoder :
       std::vector<std::vector<std::string>>{{}, {"-DITHER"}, {"-MONO"}, {"-QUALITY"},
                                             {"-DIFFUSE", "-MONO"}}) {
    SCOPED_TRACE(::testing::PrintToString(encoder));
    std::vector<std::string> options = {"-HSIZE128", "-ADJUST"};
    options.insert(options.end(), encoder.begin(), encoder.end());
    const std::vector<uint8_t> plain = Convert(movie, options);
    ASSERT_EQ(plain.size(), 5 * kFrameBytes);
    options.insert(options.end(), neutral.begin(), neutral.end());
    EXPECT_EQ(Convert(movie, options), plain);
    // A set value changes the pictures, and only them.
    options.push_back("-SATURATION-30");
    // The options now hold -SATURATION0 and, after it, -SATURATION-30, so a difference shows only
    // if the later value wins.
    const std::vector<uint8_t> adjusted = Convert(movie, options);
    ASSERT_EQ(adjusted.size(), plain.size());
    // Grey output carries no colour, so a saturation change need not alter its bytes; both
    // encoders with -MONO skip this check.
    if (std::find(encoder.begin(), encoder.end(), "-MONO") == encoder.end()) {
      EXPECT_FALSE(std::equal(plain.begin(), plain.begin() + zebformat::kPictureBytes, adjusted.begin()));
    }
    // Only the first frame is compared: its picture bytes above, and here its bytes from the sound
    // offset to the frame's end.
    EXPECT_TRUE(std::equal(plain.begin() + zebformat::kSoundOffset, plain.begin() + kFrameBytes,
                           adjusted.begin() + zebformat::kSoundOffset));
  }
}

TEST_F(AdjustTest, SetValuesReachTheEncodedPicture) {
  // Grey 80 everywhere; -MONO keeps the luminance's top 5 bits (Y = v / 8).
  const std::string movie = File("grey.avi");
  ASSERT_TRUE(testing::MakeRawMovie(movie, 16, 12, "10", testing::GreyFrames(16, 12, {80, 80})));
  struct Case {
    std::vector<std::string> options;
    int value;  // the adjusted grey
  } cases[] = {
      {{}, 80},
      {{"-BRIGHT20"}, 131},        // 80 + 51
      {{"-CONTRAST-50"}, 104},     // 128 - 48 / 2
      {{"-GAMMA2"}, 143},          // 255 * sqrt(80 / 255)
      {{"-BRIGHT-100"}, 0},
  };
  // The clamped case is -BRIGHT-100: 80 - 255 falls below zero and must come out as 0, not wrap
  // round.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    std::vector<std::string> options = {"-MONO", "-HSIZE128", "-VSIZE106"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const std::vector<uint8_t> zeb = Convert(movie, options);
    ASSERT_EQ(zeb.size(), 2 * kFrameBytes);
    // The first byte, one in the middle (row 53, column 64 of 128 bytes a row) and the last.
    for (size_t at : {size_t{0}, size_t{53 * 128 + 64}, size_t{zebformat::kPictureBytes - 1}}) {
      // The low 3 bits are left out, so a grey passes anywhere within its step of 8: for 131 the
      // expected value is 16, which 128 to 135 all give.
      EXPECT_EQ(zeb[at] >> 3, c.value / 8) << "byte " << at;
    }
  }
}

}  // namespace
}  // namespace zebconv
