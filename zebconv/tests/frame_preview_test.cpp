// A frame made on its own (FramePreview) is that frame of the converted
// file: its picture area byte for byte, for a table of option sets, in
// whatever order the frames are asked for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zebconv/convert.h"
#include "zebconv/converter.h"
#include "zebconv/frame_preview.h"
#include "zebconv/options.h"
#include "zebconv/tests/test_support.h"
#include "zebformat/frame.h"

namespace zebconv {
namespace {

using testing::TempDir;

// A moving test picture with sound, 2 s at 25 pictures a second.
std::string MakeMovie(const TempDir& dir, const std::string& name, const std::string& codec) {
  const std::string path = dir.File(name);
  // A key picture comes at most every 12 pictures, with up to two B pictures in between, so a
  // frame asked for out of order can depend on pictures decoded before and after it.
  const bool ok = testing::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25:duration=2",
                                      "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                                      "-c:v", codec, "-g", "12", "-bf", "2", "-c:a", "pcm_s16le",
                                      "-shortest", path});
  // EXPECT and not ASSERT, since ASSERT_ macros can't be used in a function that returns a value.
  // The caller goes on with the path even if the tool failed.
  EXPECT_TRUE(ok);
  return path;
}

// The picture area of frame k of a file in the layout of `fps`.
std::vector<uint8_t> PictureOf(const std::vector<uint8_t>& file, int64_t k, int fps) {
  // Nothing checks k here: it must be a frame the file holds, from 0 to the file's size /
  // kFrameBytes - 1.
  const uint8_t* stored = file.data() + k * zebformat::kFrameBytes;
  // The plain copy is already the result for a planar file. For an interleaved one it is
  // overwritten from the stored bytes.
  std::vector<uint8_t> planar(stored, stored + zebformat::kFrameBytes);
  if (UsesInterleavedLayout(fps)) {
    zebformat::InterleavedToPlanar(planar.data(), stored, zebformat::GetSampleCount(stored));
  }
  // Cuts off what follows the picture area, so that the sound takes no part in the comparison.
  planar.resize(zebformat::kPictureBytes);
  return planar;
}

// There is no layout step here: the preview's frame has to be planar at every frame rate for the
// comparison to hold.
std::vector<uint8_t> PictureOf(const PreviewPicture& p) {
  return std::vector<uint8_t>(p.frame.begin(), p.frame.begin() + zebformat::kPictureBytes);
}

ConvertOptions Parse(const std::vector<std::string>& args) {
  const ParseResult r = ParseCommandLine(args);
  EXPECT_EQ(r.outcome, ParseOutcome::kConvert);
  return r.options;
}

TEST(FramePreviewTest, EqualsTheConvertedFramesPicture) {
  TempDir dir;
  const std::string movie = MakeMovie(dir, "m.avi", "mpeg4");
  const std::string zeb = dir.File("out.zeb");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-DITHER"},
      {"-QUALITY", "-FPS12"},
      {"-DIFFUSE", "-ADJUST"},
      {"-MONO", "-HSIZE100"},
      {"-FROM0.5", "-TO1.7", "-BRIGHT20", "-CONTRAST-10"},
      {"-CROP120:100:20:10", "-SATURATION50", "-GAMMA1.5"},
      {"-FPS9", "-START3"},
      {"-AUTOCROP", "-FRAME9"},
      {"-LOUD", "-NOROTATE", "-VSIZE90", "-LENGTH1"},
  };
  // One preview serves all the option sets, so anything it keeps from one set must not show in the
  // next. The converter is new for each.
  FramePreview preview;
  for (const auto& extra : cases) {
    std::vector<std::string> args = {movie, zeb};
    args.insert(args.end(), extra.begin(), extra.end());
    const ConvertOptions o = Parse(args);
    std::string what;
    for (const auto& a : extra) what += a + " ";
    SCOPED_TRACE(what);
    Converter converter;
    converter.console().SetQuiet(true);
    ASSERT_TRUE(converter.ConvertFile(o));
    const std::vector<uint8_t> file = testing::ReadFile(zeb);
    const int64_t frames = static_cast<int64_t>(file.size()) / zebformat::kFrameBytes;
    // Frame 2 must exist and not be the last one, and the clamp below needs at least one frame.
    ASSERT_GT(frames, 3);
    // Forward, back and the last frame (and one past it, which is the last).
    for (int64_t k : {int64_t{2}, int64_t{0}, frames - 1, frames / 2, frames + 5}) {
      PreviewPicture p;
      std::string error;
      ASSERT_TRUE(preview.Make(o, k, &p, &error)) << error;
      // In a file of 20 frames the loop asks for 2, 0, 19, 10 and 25, and 25 must give frame 19.
      const int64_t at = std::min(k, frames - 1);
      EXPECT_EQ(p.frameNumber, at);
      EXPECT_EQ(preview.FrameCount(o), frames);
      EXPECT_EQ(PictureOf(p), PictureOf(file, at, o.fps))
          << "frame " << k;
    }
  }
}

TEST(FramePreviewTest, ReorderedPicturesOfMatroska) {
  TempDir dir;
  const std::string movie = MakeMovie(dir, "m.mkv", "libx264");
  const std::string zeb = dir.File("out.zeb");
  const ConvertOptions o = Parse({movie, zeb, "-QUALITY", "-FPS15"});
  Converter converter;
  converter.console().SetQuiet(true);
  ASSERT_TRUE(converter.ConvertFile(o));
  const std::vector<uint8_t> file = testing::ReadFile(zeb);
  const int64_t frames = static_cast<int64_t>(file.size()) / zebformat::kFrameBytes;
  FramePreview preview;
  // Two jumps back and one forward. Nothing is clamped here, so the file must hold frame 17: 2 s
  // at 15 frames a second make 30.
  for (int64_t k : {frames - 2, int64_t{1}, int64_t{17}, int64_t{3}}) {
    PreviewPicture p;
    std::string error;
    ASSERT_TRUE(preview.Make(o, k, &p, &error)) << error;
    EXPECT_EQ(PictureOf(p), PictureOf(file, k, o.fps))
        << "frame " << k;
  }
}

TEST(FramePreviewTest, GivesTheConvertersMessages) {
  TempDir dir;
  FramePreview preview;
  PreviewPicture p;
  std::string error;
  EXPECT_FALSE(preview.Make(Parse({dir.File("none.avi"), dir.File("o.zeb")}), 0, &p, &error));
  EXPECT_NE(error.find("none.avi"), std::string::npos) << error;
  const std::string movie = MakeMovie(dir, "m.avi", "mpeg4");
  EXPECT_FALSE(preview.Make(Parse({movie, dir.File("o.zeb"), "-FROM9"}), 0, &p, &error));
  // The message alone, without the line break that ends it on the console.
  EXPECT_EQ(error, "the start time 9.000 s is past the end of the movie (2.000 s)");
  // The same preview must still work after two failures.
  EXPECT_TRUE(preview.Make(Parse({movie, dir.File("o.zeb")}), 0, &p, &error)) << error;
}

TEST(FramePreviewTest, OutputFrameAtTime) {
  ConvertOptions o;
  o.fps = 10;
  EXPECT_EQ(OutputFrameAt(o, 0), 0);
  EXPECT_EQ(OutputFrameAt(o, 99), 0);
  EXPECT_EQ(OutputFrameAt(o, 100), 1);
  o.fromMs = 500;
  EXPECT_EQ(OutputFrameAt(o, 300), 0);
  // Times count from the start of the movie: 1250 - 500 = 750 ms into the clip, which at 100 ms a
  // frame is frame 7. The 300 ms above lies before the clip and gives its first frame.
  EXPECT_EQ(OutputFrameAt(o, 1250), 7);
}

}  // namespace
}  // namespace zebconv
