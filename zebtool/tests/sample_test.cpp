/*
 * Checks the sample generator from one group of four pixels up to a whole file on disk. The group
 * and picture tests encode colours as YJK, decode them again and bound the error per colour
 * component. The file tests write a sample, reopen it with OpenZeb and compare the picture bytes
 * of each frame with a fresh encoding of the same frame number, so they rely on MakeSamplePicture
 * giving the same pixels for the same number.
 */
#include "zebtool/sample.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "zebformat/frame.h"
#include "zebtool/zeb_input.h"
#include "zebview/engine/frame_reader.h"
#include "zebview/engine/tests/zeb_fixture.h"
#include "zebview/engine/yjk.h"

namespace {

using namespace zebformat;
using namespace zebtool;
using zeb::testing::TempDir;

int Red(uint32_t p) { return (p >> 16) & 0xff; }
int Green(uint32_t p) { return (p >> 8) & 0xff; }
int Blue(uint32_t p) { return p & 0xff; }

// The largest per-component difference between two colours.
int Difference(uint32_t a, uint32_t b) {
  return std::max({std::abs(Red(a) - Red(b)), std::abs(Green(a) - Green(b)), std::abs(Blue(a) - Blue(b))});
}

// Each byte's upper five bits are one pixel's own level. The low three bits of bytes 0 and 1 make
// up k and those of bytes 2 and 3 make up j, low part first: low bits 5 in g[0] and 2 in g[1] give
// k = 2 * 8 + 5 = 21.
std::vector<uint32_t> DecodeGroup(const uint8_t* g) {
  int k = (g[1] & 7) * 8 + (g[0] & 7);
  int j = (g[3] & 7) * 8 + (g[2] & 7);
  std::vector<uint32_t> out;
  for (int i = 0; i < 4; ++i) out.push_back(YJK24(g[i] >> 3, j, k));
  return out;
}

TEST(EncodeYJKGroup, PlainColoursComeBackClose) {
  struct Case {
    uint32_t colour;
    int tolerance;
  };
  // Black, white and greys fit YJK exactly up to the 5-bit steps; bright
  // saturated colours lose some (J and K are limited to -32..31).
  const Case cases[] = {
      {0x000000, 0},  {0xffffff, 0},  {0x848484, 0},  {0x404040, 8},  {0xffff00, 40}, {0x00ffff, 40},
      {0x00ff00, 40}, {0xff00ff, 40}, {0xff0000, 40}, {0x0000ff, 40}, {0x806040, 16},
  };
  for (const Case& c : cases) {
    // Four equal pixels agree on j and k, so no error here comes from neighbours sharing them.
    uint32_t rgb[4] = {c.colour, c.colour, c.colour, c.colour};
    uint8_t group[4];
    EncodeYJKGroup(rgb, group);
    for (uint32_t got : DecodeGroup(group))
      EXPECT_LE(Difference(got, c.colour), c.tolerance) << std::hex << c.colour << " -> " << got;
  }
}

TEST(EncodeYJKGroup, GreyPixelsKeepTheirOwnLuminance) {
  // Opposite extremes side by side share one j and k, so this fails if the brightness were shared
  // across the group too.
  uint32_t rgb[4] = {0x000000, 0xffffff, 0x000000, 0xffffff};
  uint8_t group[4];
  EncodeYJKGroup(rgb, group);
  std::vector<uint32_t> got = DecodeGroup(group);
  for (int i = 0; i < 4; ++i) EXPECT_LE(Difference(got[i], rgb[i]), 16) << i;
}

TEST(SamplePicture, EncodesCloseToWhatWasDrawn) {
  std::vector<uint32_t> rgb(kPixelCount), decoded(kPixelCount);
  std::vector<uint8_t> yjk(kPictureBytes);
  for (int n : {0, 7}) {
    MakeSamplePicture(n, rgb.data());
    EncodeYJKPicture(rgb.data(), yjk.data());
    DecodeYJK32(decoded.data(), yjk.data());
    // The bars' middle column and the ramp decode close; the decoded
    // picture is bottom row first.
    for (int bar = 0; bar < 8; ++bar) {
      int x = bar * 16 + 8;
      // Drawn row 5 is decoded row 105 - 5 = 100, as the rows count from 0 to 105; below, drawn
      // row 100 is decoded row 5.
      EXPECT_LE(Difference(decoded[(105 - 5) * 128 + x], rgb[5 * 128 + x]), 40) << "bar " << bar;
    }
    for (int x = 0; x < 128; ++x) EXPECT_LE(Difference(decoded[5 * 128 + x], rgb[100 * 128 + x]), 16) << x;
  }
  // The pattern moves.
  std::vector<uint32_t> other(kPixelCount);
  MakeSamplePicture(1, other.data());
  MakeSamplePicture(0, rgb.data());
  EXPECT_NE(rgb, other);
}

TEST(WriteSample, BothLayoutsReadBackThroughTheEngine) {
  struct Case {
    bool interleaved;
    int frames;
    int rate;
  };
  // The one-frame case expects 15750000 / 1312 = 12004 by integer division, not the 12000 of
  // sixteen interleaved frames.
  for (const Case c : {Case{false, 16, 10000}, Case{true, 16, 12000}, Case{true, 1, 15750000 / 1312}}) {
    TempDir dir;
    std::string path = dir.File("s.zeb");
    std::string error;
    ASSERT_TRUE(WriteSample(path, c.interleaved, c.frames, &error)) << error;
    auto zeb = zebtool::OpenZeb(path, &error);
    ASSERT_TRUE(zeb) << error;
    EXPECT_EQ(zeb->length, c.frames);
    EXPECT_EQ(zeb->interleaved, c.interleaved);
    EXPECT_EQ(zeb->rate, c.rate);

    std::vector<uint32_t> rgb(kPixelCount);
    std::vector<uint8_t> yjk(kPictureBytes);
    std::vector<uint8_t> frame(kFrameBytes);
    uint8_t last = 0;
    for (int n = 0; n < c.frames; ++n) {
      int count = 0;
      ASSERT_TRUE(zebtool::ReadFrameAt(zeb.get(), n, frame.data(), &count));
      EXPECT_EQ(unsigned(count), SampleCountOf(n, c.interleaved));
      MakeSamplePicture(n, rgb.data());
      EncodeYJKPicture(rgb.data(), yjk.data());
      EXPECT_TRUE(std::equal(yjk.begin(), yjk.end(), frame.begin())) << "frame " << n;
      // A 500 Hz tone: no jump between neighbouring samples, across frames too.
      for (int s = 0; s < count; ++s) {
        uint8_t v = frame[kSoundOffset + s];
        // `last` outlives the frame loop, so a frame's first sample is compared with the final one
        // of the frame before; just the very first sample has no neighbour.
        if (n > 0 || s > 0) {
          ASSERT_LE(std::abs(int(v) - int(last)), 13) << n << ":" << s;
        }
        last = v;
      }
    }
  }
}

TEST(WriteSample, ReportsAnUnwritablePath) {
  TempDir dir;
  std::string error;
  // The folder `missing` was not created in the fresh directory, so the file cannot be opened for
  // writing.
  EXPECT_FALSE(WriteSample(dir.File("missing/s.zeb"), false, 1, &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

}  // namespace
