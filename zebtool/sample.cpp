/*
 * Builds a synthetic movie frame by frame and writes it as a ZEB file. WriteSample draws a
 * picture, encodes it in groups of four pixels at the start of a planar frame, adds a sine tone at
 * kSoundOffset, and weaves the frame into the interleaved layout if asked. Picture and sample
 * count depend only on the frame number and layout, while the tone's phase runs on from frame to
 * frame.
 */
#include "zebtool/sample.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "safewrite/safe_write.h"
#include "zebformat/frame.h"
#include "zebtool/output_files.h"
#include "zebview/engine/yjk.h"

namespace zebtool {

using namespace zebformat;

namespace {

int Red(uint32_t p) { return (p >> 16) & 0xff; }
int Green(uint32_t p) { return (p >> 8) & 0xff; }
int Blue(uint32_t p) { return p & 0xff; }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Squared distance between two 0x00RRGGBB colours.
int Distance(uint32_t a, uint32_t b) {
  int dr = Red(a) - Red(b), dg = Green(a) - Green(b), db = Blue(a) - Blue(b);
  return dr * dr + dg * dg + db * db;
}

// Rounded division of a (possibly negative) sum by 4.
int RoundedQuarter(int sum) { return sum >= 0 ? (sum + 2) / 4 : -((-sum + 2) / 4); }

constexpr uint32_t kBars[8] = {0xffffff, 0xffff00, 0x00ffff, 0x00ff00,
                               0xff00ff, 0xff0000, 0x0000ff, 0x000000};
constexpr int kBarLines = 70;
constexpr int kSquareSize = 12;
// Centres the square in the bars: (70 - 12) / 2 = 29.
constexpr int kSquareTop = 29;
constexpr int kToneHz = 500;
constexpr double kTwoPi = 6.283185307179586;

}  // namespace

void EncodeYJKGroup(const uint32_t* rgb, uint8_t* group) {
  // First guess, in 5-bit units: Y = B/2 + R/4 + G/8 per pixel, and the
  // group's J = R - Y and K = G - Y averaged over the four pixels.
  int y0[4];
  int sumJ = 0, sumK = 0;
  for (int i = 0; i < 4; ++i) {
    int r = Red(rgb[i]) >> 3, g = Green(rgb[i]) >> 3, b = Blue(rgb[i]) >> 3;
    // White (31, 31, 31) gives (124 + 62 + 31 + 4) / 8 = 27, which leaves J = K = 4.
    y0[i] = Clamp((4 * b + 2 * r + g + 4) / 8, 0, 31);
    sumJ += r - y0[i];
    sumK += g - y0[i];
  }
  const int j0 = RoundedQuarter(sumJ), k0 = RoundedQuarter(sumK);

  // Then search near the guess for what decodes closest.
  int bestError = -1, bestJ = 0, bestK = 0;
  int bestY[4] = {};
  for (int j = Clamp(j0 - 1, -32, 31); j <= Clamp(j0 + 1, -32, 31); ++j) {
    for (int k = Clamp(k0 - 1, -32, 31); k <= Clamp(k0 + 1, -32, 31); ++k) {
      int error = 0;
      int ys[4];
      // With J and K fixed the four pixels no longer affect each other, so each gets its own best
      // Y: at most 9 * 4 * 5 = 180 decodes a group.
      for (int i = 0; i < 4; ++i) {
        int best = -1;
        for (int y = Clamp(y0[i] - 2, 0, 31); y <= Clamp(y0[i] + 2, 0, 31); ++y) {
          int d = Distance(YJK24(y, j & 63, k & 63), rgb[i]);
          if (best < 0 || d < best) {
            best = d;
            ys[i] = y;
          }
        }
        error += best;
      }
      if (bestError < 0 || error < bestError) {
        bestError = error;
        bestJ = j;
        bestK = k;
        std::copy(ys, ys + 4, bestY);
      }
    }
  }
  // Negative values become 6-bit two's complement: J = -3 turns into 61, so b2 carries 5 and b3
  // carries 7 in their low three bits.
  const int j = bestJ & 63, k = bestK & 63;
  group[0] = static_cast<uint8_t>(bestY[0] << 3 | (k & 7));
  group[1] = static_cast<uint8_t>(bestY[1] << 3 | (k >> 3));
  group[2] = static_cast<uint8_t>(bestY[2] << 3 | (j & 7));
  group[3] = static_cast<uint8_t>(bestY[3] << 3 | (j >> 3));
}

void EncodeYJKPicture(const uint32_t* rgbTopFirst, uint8_t* yjk) {
  // Four pixels make four bytes, so `i` serves as both pixel index and byte offset.
  for (int i = 0; i < kPixelCount; i += 4) EncodeYJKGroup(rgbTopFirst + i, yjk + i);
}

void MakeSamplePicture(int n, uint32_t* rgb) {
  // Wraps before the square would cross the right edge: the left column stays below 116, so frame
  // 23 has 115 and frame 24 has 4.
  const int squareLeft = (n * 5) % (kPictureWidth - kSquareSize);
  for (int line = 0; line < kPictureHeight; ++line) {
    for (int x = 0; x < kPictureWidth; ++x) {
      uint32_t p;
      if (line < kBarLines) {
        p = kBars[x / (kPictureWidth / 8)];
        int sx = x - squareLeft, sy = line - kSquareTop;
        if (sx >= 0 && sx < kSquareSize && sy >= 0 && sy < kSquareSize)
          p = ((sx / 4 + sy / 4) & 1) ? 0xffffff : 0x000000;
      } else {
        // A grey ramp, two steps per column, scrolling left by 3 columns a frame.
        uint32_t v = static_cast<uint32_t>(((x + 3 * n) % kPictureWidth) * 2);
        p = v << 16 | v << 8 | v;
      }
      rgb[line * kPictureWidth + x] = p;
    }
  }
}

unsigned SampleCountOf(int n, bool interleaved) {
  if (!interleaved) return 1575;
  // Averages 1312.5 samples, which is 15750 / 12.
  return (n & 1) ? 1313 : 1312;
}

bool WriteSample(const std::string& path, bool interleaved, int frames, std::string* error) {
  // A file is written through safewrite (an old one stays until the new one
  // is whole); a device or pipe directly.
  safewrite::Options options;
  options.writeDevices = true;
  safewrite::Writer out;
  bool ok = out.Open(path, options);
  std::vector<uint32_t> rgb(kPixelCount);
  std::array<uint8_t, kFrameBytes> planar, woven;
  // Counts across frames and is never reset, so the sine goes on without a jump where one frame
  // meets the next.
  uint64_t sample = 0;
  for (int n = 0; n < frames && ok; ++n) {
    planar.fill(0);
    MakeSamplePicture(n, rgb.data());
    EncodeYJKPicture(rgb.data(), planar.data());
    const unsigned count = SampleCountOf(n, interleaved);
    for (unsigned s = 0; s < count; ++s, ++sample) {
      double phase = kTwoPi * kToneHz * double(sample) / kSampleRate;
      planar[kSoundOffset + s] = static_cast<uint8_t>(std::lround(128 + 60 * std::sin(phase)));
    }
    uint8_t* disk = planar.data();
    if (interleaved) {
      woven.fill(0);
      PlanarToInterleaved(woven.data(), planar.data(), count);
      disk = woven.data();
    }
    // Set on the block that goes to disk, so it comes after the weaving, which fills a separate
    // buffer.
    SetSampleCount(disk, static_cast<uint16_t>(count));
    ok = out.Write(disk, kFrameBytes);
  }
  // After a failed Open or Write `ok` is false here, and Commit is skipped.
  if (ok) ok = out.Commit();
  if (!ok) *error = "cannot write '" + path + "': " + std::strerror(out.Error());
  return ok;
}

}  // namespace zebtool
