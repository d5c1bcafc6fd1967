// Pictures that no output frame shows are left undecoded: the output must be
// byte for byte that of a run decoding every picture (ZEBCONV_DECODE_ALL=1)
// on movies with B-frames at the usual rates, with -START and -FPS, on one
// thread and on two.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "zebconv/tests/shared_dir_test.h"
#include "zebconv/tests/test_support.h"

namespace zebconv {
namespace {

using testing::RunResult;

class UndecodedPicturesTest : public testing::SharedDirTest {
 protected:
  // The output bytes of a run, with the environment variable `env` set to 1
  // (none when empty).
  static std::vector<uint8_t> Convert(const std::string& movie, std::vector<std::string> options,
                                      const char* env) {
    const std::string out = File("out.zeb");
    std::vector<std::string> args = {ZEBCONV_TEST_PROGRAM, movie, out};
    args.insert(args.end(), options.begin(), options.end());
    if (env != nullptr) setenv(env, "1", 1);
    RunResult r = testing::RunProgram(args);
    if (env != nullptr) unsetenv(env);
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<uint8_t> bytes = testing::ReadFile(out);
    std::remove(out.c_str());
    return bytes;
  }

};

TEST_F(UndecodedPicturesTest, OutputEqualsDecodingEveryPicture) {
  struct Case {
    std::string name;
    int rate;
    std::vector<std::string> codec;
  } cases[] = {
      {"h264-24.mkv", 24, {"-c:v", "libx264", "-bf", "3", "-g", "48"}},
      {"h264-25.mp4", 25, {"-c:v", "libx264", "-bf", "3", "-g", "50"}},
      {"h264-30.mkv", 30, {"-c:v", "libx264", "-bf", "3", "-b-pyramid", "none", "-g", "60"}},
      {"h264-60.mp4", 60, {"-c:v", "libx264", "-bf", "4", "-g", "120"}},
      {"mpeg4-30.mkv", 30, {"-c:v", "mpeg4", "-bf", "2", "-g", "30"}},
      {"mpeg2-25.mkv", 25, {"-c:v", "mpeg2video", "-bf", "2", "-g", "25"}},
      // Cut by a parser: every picture decoded, the same bytes.
      {"h264-30.ts", 30, {"-c:v", "libx264", "-bf", "3", "-g", "60"}},
  };
  const std::vector<std::vector<std::string>> options = {
      {"-FPS10"}, {"-FPS12", "-START7"}, {"-FPS25", "-START5"},
  };
  for (const Case& c : cases) {
    const std::string movie = File(c.name);
    std::vector<std::string> make = {
        "-f", "lavfi", "-i",
        "testsrc2=size=96x64:rate=" + std::to_string(c.rate) + ":duration=3", "-threads", "1"};
    make.insert(make.end(), c.codec.begin(), c.codec.end());
    make.push_back(movie);
    ASSERT_TRUE(testing::RunFfmpeg(make)) << c.name;
    for (size_t i = 0; i < options.size(); ++i) {
      const std::vector<std::string>& o = options[i];
      std::string trace = c.name;
      for (const std::string& a : o) trace += " " + a;
      SCOPED_TRACE(trace);
      const std::vector<uint8_t> all = Convert(movie, o, "ZEBCONV_DECODE_ALL");
      ASSERT_FALSE(all.empty());
      EXPECT_TRUE(Convert(movie, o, nullptr) == all);
      if (i == 0) {
        EXPECT_TRUE(Convert(movie, o, "ZEBCONV_THREADS") == all);
      }
    }
  }
}

}  // namespace
}  // namespace zebconv
