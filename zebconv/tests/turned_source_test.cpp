// Movies stored turned or mirrored, through the movie source: each picture
// scaled from its coded rows as they are converted is the picture turned
// upright whole and scaled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zebconv/console.h"
#include "zebconv/ffmpeg/avi_source.h"
#include "zebconv/scale.h"
#include "zebconv/tests/test_support.h"

namespace zebconv {
namespace {

// Sets an MP4 file's first track's display matrix (its track header) to
// a b / c d.
void SetMatrix(const std::string& path, int a, int b, int c, int d) {
  std::vector<uint8_t> bytes = testing::ReadFile(path);
  const std::string text(bytes.begin(), bytes.end());
  const size_t at = text.find("tkhd");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(bytes[at + 4], 0);  // version 0
  const size_t matrix = at + 4 + 4 + 4 * 5 + 8 + 2 * 4;
  const uint32_t values[9] = {static_cast<uint32_t>(a * 65536), static_cast<uint32_t>(b * 65536), 0,
                              static_cast<uint32_t>(c * 65536), static_cast<uint32_t>(d * 65536), 0,
                              0, 0, 1u << 30};
  for (int i = 0; i < 9; ++i) {
    for (int k = 0; k < 4; ++k) bytes[matrix + 4 * i + k] = static_cast<uint8_t>(values[i] >> (24 - 8 * k));
  }
  testing::WriteFile(path, bytes);
}

TEST(TurnedSourceTest, ScaledFromCodedRowsAsFromTheWholeUprightPicture) {
  testing::TempDir dir;
  // 4:2:0 and 4:4:4 (the chroma filter holds rows back across bands).
  struct Movie {
    const char* name;
    const char* format;
  } movies[] = {{"a420.mp4", "yuv420p"}, {"a444.mp4", "yuv444p"}};
  const int turns[][4] = {{0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0},
                          {-1, 0, 0, 1}, {0, 1, 1, 0}};
  for (const Movie& m : movies) {
    const std::string path = dir.File(m.name);
    ASSERT_TRUE(testing::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=176x100:rate=10:duration=0.3",
                                    "-f", "lavfi", "-i", "sine=duration=0.3", "-c:v", "libx264",
                                    "-pix_fmt", m.format, "-c:a", "aac", path}));
    for (const auto& t : turns) {
      SCOPED_TRACE(::testing::Message() << m.name << " turn " << t[0] << " " << t[1] << " " << t[2]
                                      << " " << t[3]);
      SetMatrix(path, t[0], t[1], t[2], t[3]);
      Console console;
      MovieSource source(console);
      ASSERT_TRUE(source.OpenAviFile(path.c_str()));
      const SourceValues& v = source.GetSourceValues();
      EXPECT_EQ(v.width, t[0] != 0 ? 176 : 100);
      // A size that is no whole factor of the shown one, and a cut of it.
      for (const bool crop : {false, true}) {
        const int sw = crop ? 61 : v.width, sh = crop ? 43 : v.height, left = crop ? 7 : 0,
                  top = crop ? 11 : 0;
        if (crop) source.SetCrop(left, top, sw, sh);
        const int w = 53, h = 37;
        source.SetImageSize(w, h);
        for (int frame = 0; frame < 3; ++frame) {
          std::vector<uint8_t> got(static_cast<size_t>(w) * h * 3, 0x11);
          ASSERT_TRUE(source.GetImage(got.data(), frame, 0));
          const SourcePicture& upright = source.LastSourcePicture();
          ASSERT_EQ(upright.width, v.width);
          ImageScale scale = MakeImageScale(sw, sh, w, h, true);
          std::vector<uint8_t> expected(got.size(), 0x11);
          ASSERT_TRUE(ScaleImage(scale, expected.data(), upright.Row(top + sh - 1) + left * 3,
                                 upright.UpStep()));
          ASSERT_EQ(got, expected) << "frame " << frame << (crop ? ", cut" : "");
        }
      }
      source.CloseAviFile();
    }
  }
}

}  // namespace
}  // namespace zebconv
