// The FFmpeg movie source, in process: exact pictures, their orientation,
// frame positions, rates and lengths of several containers, and the
// stepping and seeking of GetImage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "zebconv/avi_source.h"
#include "zebconv/scale.h"
#include "zebconv/tests/test_support.h"

namespace zebconv {
namespace {

using testing::AviPicture;
using testing::AviRecipe;
using testing::BuildAvi;
using testing::TempDir;

uint32_t Pattern(int x, int y) {
  return static_cast<uint32_t>(x * 16 + 1) | static_cast<uint32_t>(y * 16 + 2) << 8 | 0x330000u;
}
uint32_t Dark(int, int) { return 0x102030; }
uint32_t Light(int, int) { return 0xC0B0A0; }

// The pixel (x, y from the top) of the last fetched source frame.
uint32_t SourcePixel(int x, int y) {
  const uint8_t* p = LastSourcePicture().Row(y) + x * 3;
  return p[0] | p[1] << 8 | p[2] << 16;
}

class AviSourceTest : public ::testing::Test {
 protected:
  void TearDown() override { CloseAviFile(); }
  std::string Write(const AviRecipe& recipe, const std::string& name = "a.avi") {
    std::string path = dir_.File(name);
    testing::WriteFile(path, BuildAvi(recipe));
    return path;
  }
  // Fetches frame n at the source size.
  bool Fetch(int n) {
    const SourceValues& v = GetSourceValues();
    picture_.assign(static_cast<size_t>(v.width) * v.height * 3, 0);
    return GetImage(picture_.data(), n);
  }
  TempDir dir_;
  std::vector<uint8_t> picture_;
};

TEST_F(AviSourceTest, PicturesComeOutUprightWhateverTheStoredOrder) {
  // Width 6: rows of 18 bytes padded to 20.
  for (int height : {4, -4}) {
    AviRecipe recipe;
    recipe.width = 6;
    recipe.height = height;
    recipe.frames = {AviPicture(6, height, Pattern)};
    ASSERT_TRUE(OpenAviFile(Write(recipe).c_str())) << height;
    const SourceValues& v = GetSourceValues();
    EXPECT_EQ(v.width, 6);
    EXPECT_EQ(v.height, 4);
    SetImageSize(6, 4);
    ASSERT_TRUE(Fetch(0));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) ASSERT_EQ(SourcePixel(x, y), Pattern(x, y)) << height;
    // The scaled picture at the same size is the same picture, packed.
    for (int y = 0; y < 4; ++y) {
      const uint8_t* p = picture_.data() + ((3 - y) * 6) * 3;
      EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16, static_cast<int>(Pattern(0, y)));
    }
    CloseAviFile();
  }
}

TEST_F(AviSourceTest, EmptyChunksCountAndShowThePreviousPicture) {
  AviRecipe recipe;
  recipe.frames = {AviPicture(8, 8, Dark), {}, {}, AviPicture(8, 8, Light), {}, AviPicture(8, 8, Dark)};
  ASSERT_TRUE(OpenAviFile(Write(recipe).c_str()));
  EXPECT_EQ(GetSourceValues().end, 6);
  SetImageSize(8, 8);
  const uint32_t expect[] = {0x102030, 0x102030, 0x102030, 0xC0B0A0, 0xC0B0A0, 0x102030};
  for (int n = 0; n < 6; ++n) {
    ASSERT_TRUE(Fetch(n)) << n;
    EXPECT_EQ(SourcePixel(3, 3), expect[n]) << n;
  }
  EXPECT_FALSE(Fetch(6));
}

TEST_F(AviSourceTest, DeclaredLengthBeyondTheDataEndsAtTheRealFrames) {
  AviRecipe recipe;
  recipe.frames = {AviPicture(8, 8, Dark), AviPicture(8, 8, Light)};
  recipe.length = 1000000;
  ASSERT_TRUE(OpenAviFile(Write(recipe).c_str()));
  EXPECT_EQ(GetSourceValues().end, 1000000);
  SetImageSize(8, 8);
  EXPECT_TRUE(Fetch(0));
  EXPECT_TRUE(Fetch(1));
  EXPECT_FALSE(Fetch(2));
  EXPECT_FALSE(Fetch(999999));
}

TEST_F(AviSourceTest, NegativeFrameNumbersDoNotExist) {
  AviRecipe recipe;
  recipe.frames = {AviPicture(8, 8, Dark)};
  ASSERT_TRUE(OpenAviFile(Write(recipe).c_str()));
  SetImageSize(8, 8);
  EXPECT_FALSE(Fetch(-1));
  EXPECT_TRUE(Fetch(0));
}

// Grey movies made by the ffmpeg tool: frame i is grey 5 * i.
class GreyMovieTest : public AviSourceTest {
 protected:
  std::string MakeGrey(const std::string& name, int frames, const std::string& rate,
                       const std::vector<std::string>& codec) {
    std::vector<int> levels;
    for (int i = 0; i < frames; ++i) levels.push_back(5 * i);
    std::string path = dir_.File(name);
    EXPECT_TRUE(testing::MakeRawMovie(path, 16, 16, rate, testing::GreyFrames(16, 16, levels), {},
                                      codec));
    return path;
  }
  // Which frame the last fetch delivered, from its grey level.
  int ShownFrame() {
    int blue = static_cast<int>(SourcePixel(8, 8) & 0xff);
    int frame = (blue + 2) / 5;
    EXPECT_LE(std::abs(blue - frame * 5), 2) << "grey " << blue;
    return frame;
  }
};

TEST_F(GreyMovieTest, RatesAndLengthsOfSeveralContainers) {
  struct Case {
    std::string name;
    std::string rate;
    std::vector<std::string> codec;
    int expectRate, expectScale;
  } cases[] = {
      {"raw.avi", "30000/1001", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"}, 30000, 1001},
      {"mjpeg.avi", "15", {"-c:v", "mjpeg", "-q:v", "2"}, 15, 1},
      {"h264.mp4", "30000/1001", {"-c:v", "libx264", "-preset", "ultrafast", "-qp", "0"}, 30000, 1001},
      {"mjpeg.mkv", "25", {"-c:v", "mjpeg", "-q:v", "2"}, 25, 1},
      {"anim.gif", "10", {"-pix_fmt", "gray"}, 10, 1},
      {"ffv1.mov", "12", {"-c:v", "ffv1"}, 12, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = MakeGrey(c.name, 7, c.rate, c.codec);
    ASSERT_TRUE(OpenAviFile(path.c_str()));
    const SourceValues& v = GetSourceValues();
    EXPECT_EQ(v.rate, c.expectRate);
    EXPECT_EQ(v.scale, c.expectScale);
    EXPECT_EQ(v.end, 7);
    EXPECT_EQ(v.width, 16);
    EXPECT_EQ(v.height, 16);
    SetImageSize(16, 16);
    for (int n = 0; n < 7; ++n) {
      ASSERT_TRUE(Fetch(n)) << n;
      EXPECT_EQ(ShownFrame(), n);
    }
    EXPECT_FALSE(Fetch(7));
    CloseAviFile();
  }
}

TEST_F(GreyMovieTest, StepsForwardRepeatsJumpsAndGoesBack) {
  for (const char* codec : {"mjpeg", "libx264"}) {
    SCOPED_TRACE(codec);
    std::vector<std::string> args = {"-c:v", codec};
    if (std::string(codec) == "libx264") {
      // Key frames only every 10 frames, so jumps must decode from them.
      args.insert(args.end(), {"-preset", "ultrafast", "-qp", "0", "-g", "10", "-bf", "2"});
    } else {
      args.insert(args.end(), {"-q:v", "2"});
    }
    std::string path = MakeGrey(std::string("steps-") + codec + ".avi", 50, "30", args);
    ASSERT_TRUE(OpenAviFile(path.c_str()));
    SetImageSize(16, 16);
    // Every third frame, a repeat, a jump far ahead (a seek), then back.
    for (int n : {0, 3, 3, 6, 9, 12, 33, 34, 47, 49, 2, 25}) {
      ASSERT_TRUE(Fetch(n)) << n;
      EXPECT_EQ(ShownFrame(), n);
    }
    CloseAviFile();
  }
}

TEST_F(GreyMovieTest, StartFarIntoTheMovie) {
  std::string path = MakeGrey("start.avi", 50, "10", {"-c:v", "mjpeg", "-q:v", "2"});
  ASSERT_TRUE(OpenAviFile(path.c_str()));
  SetImageSize(16, 16);
  for (int n : {40, 41, 49}) {
    ASSERT_TRUE(Fetch(n));
    EXPECT_EQ(ShownFrame(), n);
  }
  EXPECT_FALSE(Fetch(50));
}

TEST_F(AviSourceTest, FilesThatAreNoMovieFailToOpen) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty.avi", {}},
      {"text.avi", std::vector<uint8_t>(1000, 'a')},
      {"random.avi",
       [] {
         std::vector<uint8_t> r(20000);
         uint32_t x = 12345;
         for (auto& b : r) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
         return r;
       }()},
  };
  for (const Case& c : cases) {
    std::string path = dir_.File(c.name);
    testing::WriteFile(path, c.bytes);
    EXPECT_FALSE(OpenAviFile(path.c_str())) << c.name;
  }
  EXPECT_FALSE(OpenAviFile(dir_.File("missing.avi").c_str()));
  // Closing what is closed is harmless.
  CloseAviFile();
  CloseAviFile();
}

TEST_F(AviSourceTest, AbsurdPictureSizesAreRefused) {
  for (auto [w, h] : {std::pair{0, 8}, {8, 0}, {100000, 100000}, {40000, 2}, {30000, 30000}}) {
    AviRecipe recipe;
    recipe.width = w;
    recipe.height = h;
    recipe.frames = {std::vector<uint8_t>(64, 1)};
    EXPECT_FALSE(OpenAviFile(Write(recipe).c_str())) << w << "x" << h;
  }
}

TEST_F(AviSourceTest, TruncatedFilesNeverCrash) {
  AviRecipe recipe;
  recipe.frames = {AviPicture(8, 8, Dark), AviPicture(8, 8, Light), AviPicture(8, 8, Dark)};
  recipe.soundChannels = 1;
  recipe.soundRate = 11025;
  recipe.soundChunks = {std::vector<uint8_t>(1102, 200), std::vector<uint8_t>(1102, 60)};
  std::vector<uint8_t> whole = BuildAvi(recipe);
  std::string path = dir_.File("cut.avi");
  for (size_t cut = 0; cut < whole.size(); cut += 37) {
    testing::WriteFile(path, std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
    if (!OpenAviFile(path.c_str())) continue;
    const SourceValues& v = GetSourceValues();
    ASSERT_GT(v.width, 0);
    SetImageSize(v.width, v.height);
    for (int n = 0; n < v.end && n < 10; ++n) Fetch(n);
    CloseAviFile();
  }
}

}  // namespace
}  // namespace zebconv

namespace zebconv {
namespace {

// A jump ahead lands on a key frame early enough and decodes forward: every
// picture fetched after a jump is the one a fetch from the start gives, in
// containers with presentation stamps and in AVI (which decodes forward),
// with B-frames that the decoder hands out late.
TEST_F(AviSourceTest, JumpsAheadGiveThePicturesOfDecodingFromTheStart) {
  const std::vector<std::string> codec = {"-c:v", "libx264", "-bf", "3", "-g", "25",
                                          "-threads", "1"};
  for (const char* name : {"jump.mp4", "jump.mkv", "jump.avi"}) {
    std::string path = dir_.File(name);
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "testsrc2=size=48x32:rate=10:duration=8"};
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back(path);
    ASSERT_TRUE(testing::RunFfmpeg(args)) << name;
    ASSERT_TRUE(OpenAviFile(path.c_str())) << name;
    ASSERT_EQ(GetSourceValues().end, 80) << name;
    SetImageSize(48, 32);
    std::vector<std::vector<uint8_t>> pictures;
    for (int n = 0; n < 80; ++n) {
      ASSERT_TRUE(Fetch(n)) << name << " " << n;
      pictures.push_back(picture_);
    }
    CloseAviFile();
    // Around the key frames at 25 and 50, and between them.
    for (int start : {20, 24, 25, 26, 37, 48, 49, 50, 51, 75}) {
      ASSERT_TRUE(OpenAviFile(path.c_str()));
      SetImageSize(48, 32);
      for (int n = start; n < std::min(start + 3, 80); ++n) {
        ASSERT_TRUE(Fetch(n)) << name << " from " << start << ": " << n;
        EXPECT_TRUE(picture_ == pictures[n]) << name << " from " << start << ": " << n;
      }
      CloseAviFile();
    }
  }
}

}  // namespace
}  // namespace zebconv

namespace zebconv {
namespace {

// With the output frames set, pictures none of them shows are left
// undecoded, and every frame shows what decoding every picture shows; a
// fetch out of that order still gets its picture.
TEST_F(AviSourceTest, PicturesNoFrameShowsAreLeftUndecoded) {
  const std::string path = dir_.File("bframes.mkv");
  ASSERT_TRUE(testing::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=48x32:rate=30:duration=4",
                                  "-c:v", "libx264", "-bf", "3", "-g", "60", "-threads", "1",
                                  path}));
  // 30 to 10 frames a second from frame 2: every third picture is shown.
  const FrameSequence frames{2, 120, 30, 10, 0};
  std::vector<std::vector<uint8_t>> shown[2];
  int64_t decoded[2] = {};
  for (int decodeAll : {0, 1}) {
    if (decodeAll) setenv("ZEBCONV_DECODE_ALL", "1", 1);
    ASSERT_TRUE(OpenAviFile(path.c_str()));
    unsetenv("ZEBCONV_DECODE_ALL");
    SetImageSize(48, 32);
    SetShownFrames(frames);
    for (int n = 2; n < 120; n += 3) {
      ASSERT_TRUE(Fetch(n)) << n;
      shown[decodeAll].push_back(picture_);
    }
    decoded[decodeAll] = DecodedPictureCount();
    // Out of order: back to the start.
    ASSERT_TRUE(Fetch(0));
    shown[decodeAll].push_back(picture_);
    CloseAviFile();
  }
  EXPECT_TRUE(shown[0] == shown[1]);
  EXPECT_EQ(decoded[1], 120);
  EXPECT_LT(decoded[0], 100) << decoded[0];
}

}  // namespace
}  // namespace zebconv
