/*
 * Makes the pictures the colour encoders are measured on, from formulas and fixed seeds, so each
 * run gets the same bytes. A painter function gives the colour of one source pixel; Make calls it
 * for the whole source picture, keeps that picture and has the converter's own scaler reduce it to
 * 128 x 106. The painters share the small colour and noise helpers at the top and hold no state.
 * The two random pictures skip painter and scaler and fill the 128 x 106 bytes directly.
 */
#include "bench/zebconv/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include "zebconv/scale.h"

namespace zebbench {

namespace {

struct Rgb {
  double r, g, b;
};

// Gives a at t = 0 and b at t = 1. t is not limited here, so callers keep it within 0..1.
Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Scale(Rgb a, double s) { return {a.r * s, a.g * s, a.b * s}; }
double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
// Eases 0..1 with zero slope at both ends (0.25 becomes 0.156), so the noise shows no creases
// along lattice lines.
double Smooth(double t) { return t * t * (3 - 2 * t); }

// Value noise on an integer lattice, smoothly interpolated; fractal sums.
double Hash(int x, int y, int seed) {
  // Unsigned arithmetic, so overflow and negative coordinates wrap in a defined way. The low 16
  // bits of the result are scaled to 0..1, both ends included.
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2147483647u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return double((h ^ (h >> 16)) & 0xffff) / 65535.0;
}
double Noise(double x, double y, int seed) {
  // floor, not a plain cast, keeps the fractions in 0..1 for negative coordinates as well.
  const int xi = int(std::floor(x)), yi = int(std::floor(y));
  const double fx = Smooth(x - xi), fy = Smooth(y - yi);
  const double a = Hash(xi, yi, seed), b = Hash(xi + 1, yi, seed), c = Hash(xi, yi + 1, seed),
               d = Hash(xi + 1, yi + 1, seed);
  // Blends the upper and lower pair of corners along x, then the two results along y. Neighbouring
  // cells share corner values, so they join without a seam.
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}
// Adds octaves of halving strength and divides by their sum (0.96875 for five), so the result
// stays in 0..1. Octave o uses seed + o; callers space their seeds ten apart so that no two
// patterns share an octave. Needs at least one octave.
double Fractal(double x, double y, int seed, int octaves = 5) {
  double sum = 0, amp = 0.5, total = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * Noise(x, y, seed + o);
    total += amp;
    // Slightly more than 2, so the lattice lines of successive octaves do not fall on each other.
    x *= 2.03;
    y *= 2.03;
    amp *= 0.5;
  }
  return sum / total;
}

// Each channel is a clipped triangle wave: h = 0 gives red, 1/3 green, 2/3 blue, and 1 is red
// again.
Rgb Hue(double h) {  // h in 0..1, full saturation
  const double r = Clamp01(std::abs(h * 6 - 3) - 1), g = Clamp01(2 - std::abs(h * 6 - 2)),
               b = Clamp01(2 - std::abs(h * 6 - 4));
  return {r, g, b};
}

using Painter = std::function<Rgb(int x, int y)>;  // 0..1 per channel

TestPicture Make(const std::string& name, const Painter& paint) {
  TestPicture p;
  p.name = name;
  p.source.resize(size_t(kSourceWidth) * kSourceHeight * 3);
  const size_t stride = zebconv::SourceStride(kSourceWidth);
  // The scaler's input: lines stride bytes apart, bottom line first, blue before red. p.source
  // holds the same picture top line first, red first and without padding.
  std::vector<uint8_t> rows(stride * kSourceHeight);
  for (int y = 0; y < kSourceHeight; ++y)
    for (int x = 0; x < kSourceWidth; ++x) {
      const Rgb c = paint(x, y);
      // Clamped before rounding, since a value outside 0..255 would wrap in the byte. 0.5 becomes
      // 128.
      const uint8_t r = uint8_t(std::lround(Clamp01(c.r) * 255)), g = uint8_t(std::lround(Clamp01(c.g) * 255)),
                    b = uint8_t(std::lround(Clamp01(c.b) * 255));
      uint8_t* s = &p.source[(size_t(y) * kSourceWidth + x) * 3];
      s[0] = r;
      s[1] = g;
      s[2] = b;
      uint8_t* d = &rows[size_t(kSourceHeight - 1 - y) * stride + size_t(x) * 3];  // bottom line first
      d[0] = b;
      d[1] = g;
      d[2] = r;
    }
  zebconv::ImageScale scale = zebconv::MakeImageScale(kSourceWidth, kSourceHeight, 128, 106);
  p.scaled.resize(size_t(128) * 106 * 3);
  zebconv::ScaleImage(scale, p.scaled.data(), rows.data());
  return p;
}

Rgb ColourBars(int x, int y) {
  static const Rgb bars[8] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
  const int bar = x * 8 / kSourceWidth;
  if (y < kSourceHeight * 2 / 3) return Scale(bars[bar], 0.75);
  if (y < kSourceHeight * 5 / 6) return bars[bar];
  // The integer division gives steps 0 to 9, and dividing by 9 makes the last one full white.
  const double v = double(x * 10 / kSourceWidth) / 9;  // grey steps
  return {v, v, v};
}

Rgb TestPattern(int x, int y) {
  const double cx = x - kSourceWidth / 2.0, cy = y - kSourceHeight / 2.0;
  const double r = std::sqrt(cx * cx + cy * cy);
  if (r < 70) {  // colour wheel: hue by angle, saturation by radius
    // Maps the angle from -pi..pi to 0..1. Both ends are red, so the wheel has no seam.
    const double h = (std::atan2(cy, cx) + M_PI) / (2 * M_PI);
    return Mix({1, 1, 1}, Hue(h), r / 70);
  }
  if (r < 78) return {0, 0, 0};
  // Zone plate rings outside, a checkerboard in the corners.
  if ((x < 48 || x >= kSourceWidth - 48) && (y < 40 || y >= kSourceHeight - 40))
    return ((x / 8 + y / 8) % 2) ? Rgb{1, 1, 1} : Rgb{0, 0, 0};
  // The phase grows with the square of the radius, so rings narrow outwards: about 7 pixels wide
  // at radius 78, under 4 at 150.
  const double v = 0.5 + 0.5 * std::cos(r * r / 180.0);
  return {v, v * 0.9, 0.3 + 0.7 * v};
}

Rgb HueGradient(int x, int y) {
  const Rgb h = Hue(double(x) / kSourceWidth);
  // Divided by the height less one, so the last line is exactly black; the middle has the pure
  // hue.
  const double t = double(y) / (kSourceHeight - 1);
  return t < 0.5 ? Mix({1, 1, 1}, h, t * 2) : Mix(h, {0, 0, 0}, (t - 0.5) * 2);
}

Rgb Ramps(int x, int y) {
  const double v = double(x) / (kSourceWidth - 1);
  switch (y * 5 / kSourceHeight) {
    case 0: return {v, v, v};
    case 1: return {v, 0, 0};
    case 2: return {0, v, 0};
    case 3: return {0, 0, v};
    default: return {v, 0.5 + 0.3 * v, 1 - v};  // a slow two-colour blend
  }
}

Rgb Landscape(int x, int y) {
  const double u = double(x) / kSourceWidth, v = double(y) / kSourceHeight;
  // Sky with a low sun and thin clouds.
  Rgb sky = Mix({0.25, 0.45, 0.85}, {0.95, 0.75, 0.55}, Clamp01(v * 1.6));
  const double sun = std::hypot(u - 0.72, v - 0.38);
  // Full sun up to a distance of about 0.02, fading out at about 0.13.
  sky = Mix(sky, {1, 0.95, 0.8}, Clamp01(1.2 - sun * 9));
  const double cloud = Clamp01((Fractal(u * 6, v * 18, 11) - 0.55) * 3);
  sky = Mix(sky, {0.97, 0.93, 0.92}, cloud * 0.7);
  // Two mountain ridges and a meadow with texture.
  const double far = 0.42 + 0.12 * Fractal(u * 4, 0.5, 21, 6);
  // At least 0.55, while the far ridge is at most 0.54, so the far ridge always shows above the
  // near one.
  const double near = 0.55 + 0.10 * Fractal(u * 3, 7.5, 31, 6);
  if (v < far) return sky;
  const double tex = Fractal(u * 40, v * 40, 41, 4);
  if (v < near) return Mix({0.35, 0.4, 0.55}, {0.5, 0.5, 0.6}, tex);  // hazy rock
  if (v > 0.82) {  // a lake mirroring the sky
    const double ripple = 0.06 * Noise(u * 30, v * 90, 51);
    return Scale(Mix({0.25, 0.45, 0.75}, {0.8, 0.7, 0.6}, Clamp01((1 - v) * 4 + ripple)), 0.85);
  }
  const Rgb grass = Mix({0.18, 0.42, 0.12}, {0.55, 0.6, 0.2}, tex);
  return Scale(grass, 0.7 + 0.5 * (v - near));
}

Rgb StillLife(int x, int y) {
  const double u = double(x) / kSourceWidth, v = double(y) / kSourceHeight;
  // Wall and a wooden table.
  Rgb c = Mix({0.55, 0.5, 0.45}, {0.3, 0.28, 0.26}, u * 0.6 + v * 0.3);
  c = Scale(c, 0.95 + 0.1 * Fractal(u * 20, v * 20, 61, 3));
  if (v > 0.68) {
    const double grain = 0.5 + 0.5 * std::sin(u * 60 + 6 * Fractal(u * 3, v * 30, 71));
    c = Mix({0.45, 0.26, 0.12}, {0.62, 0.4, 0.2}, grain);
  }
  // Three shaded balls lit from the upper left.
  struct Ball {
    double cx, cy, r;
    Rgb colour;
  } balls[] = {{0.27, 0.55, 0.15, {0.85, 0.1, 0.08}}, {0.55, 0.58, 0.13, {0.95, 0.75, 0.6}},
               {0.78, 0.52, 0.17, {0.15, 0.55, 0.25}}};
  for (const Ball& b : balls) {
    // The radius is a fraction of the width but v one of the height; the factor width / height
    // makes the ball round in pixels.
    const double dx = (u - b.cx) / b.r, dy = (v - b.cy) / (b.r * kSourceWidth / kSourceHeight);
    const double d2 = dx * dx + dy * dy;
    if (d2 >= 1) continue;
    // The surface normal's part towards the viewer. Points with d2 >= 1 were skipped, so the root
    // is real.
    const double nz = std::sqrt(1 - d2);
    const double light = Clamp01(-0.5 * dx - 0.6 * dy + 0.62 * nz);
    // The high power leaves a small highlight: 0.9 to the 30th is only about 0.04.
    const double spec = std::pow(Clamp01(-0.4 * dx - 0.5 * dy + 0.77 * nz), 30);
    // Replaces the colour so far, so where two balls overlap the later one in the list is in
    // front.
    c = Mix(Scale(b.colour, 0.15 + 0.85 * light), {1, 1, 1}, spec);
  }
  return c;
}

Rgb Sunset(int x, int y) {
  const double u = double(x) / kSourceWidth, v = double(y) / kSourceHeight;
  const double cloud = Fractal(u * 5 + 0.3 * v, v * 9, 81, 6);
  Rgb sky = Mix({0.35, 0.1, 0.45}, {1, 0.55, 0.15}, Clamp01(v * 1.4));
  // Clouds begin to tint at a noise value of 0.45 and cover the sky fully at 0.85.
  sky = Mix(sky, {0.95, 0.35, 0.35}, Clamp01((cloud - 0.45) * 2.5));
  // Dark trees on a hill.
  const double hill = 0.78 - 0.08 * std::sin(u * 5) - 0.1 * Fractal(u * 14, 3.3, 91, 4);
  if (v > hill) return Mix({0.08, 0.05, 0.1}, {0.02, 0.02, 0.03}, Clamp01((v - hill) * 5));
  return sky;
}

Rgb Screenshot(int x, int y) {
  // A desktop: teal background, a window with a title bar, text, buttons,
  // icons.
  if (x < 28 || x > 236 || y < 20 || y > 196) {
    if (x >= 6 && x < 22 && (y % 40) >= 8 && (y % 40) < 24) {
      static const Rgb icons[] = {{0.9, 0.8, 0.2}, {0.2, 0.5, 0.9}, {0.8, 0.2, 0.2}, {0.3, 0.7, 0.3}, {0.6, 0.3, 0.7}};
      return icons[(y / 40) % 5];
    }
    return {0, 0.5, 0.5};
  }
  if (y < 34) {  // title bar with its caption and buttons
    if (x > 200 && x < 232 && y > 23 && y < 31) return ((x - 200) % 11 < 9) ? Rgb{0.8, 0.8, 0.8} : Rgb{0, 0, 0.5};
    // Halved coordinates give the caption 2 x 2 pixel blocks, a little over half of them white.
    if (x > 36 && x < 110 && y > 24 && y < 31 && Hash(x / 2, y / 2, 5) > 0.45) return {1, 1, 1};
    return Mix({0, 0, 0.5}, {0.1, 0.5, 0.85}, double(x - 28) / 208);
  }
  if (y > 170) {  // buttons
    const bool inButton = ((x > 130 && x < 176) || (x > 184 && x < 230)) && y > 176 && y < 192;
    if (!inButton) return {0.75, 0.75, 0.75};
    // Light top and left edges here and dark bottom and right edges below make the button look
    // raised.
    if (y == 177 || x == 131 || x == 185) return {1, 1, 1};
    if (y == 191 || x == 175 || x == 229) return {0.3, 0.3, 0.3};
    if (y > 180 && y < 188 && (x % 48) > 10 && (x % 48) < 30 && Hash(x / 2, y / 2, 6) > 0.5) return {0, 0, 0};
    return {0.75, 0.75, 0.75};
  }
  // Text lines: glyphs 5 x 7 on a 7 x 11 grid, words of random length.
  const int line = (y - 40) / 11, row = (y - 40) % 11, col = (x - 36) / 7, cx = (x - 36) % 7;
  // The lower bounds are needed because division truncates towards zero: just above or left of the
  // text, row and cx would be negative and pass the tests.
  if (y >= 40 && x >= 36 && x < 228 && row < 7 && cx < 5) {
    const bool space = Hash(col, line, 7) < 0.18;
    // The last column with text is 16 to 26, fixed for each line by its hash.
    const bool end = col > 16 + int(Hash(line, 1, 8) * 10);
    if (!space && !end && Hash(col * 7 + cx, line * 11 + row, 9 + col) > 0.5)
      return line == 0 ? Rgb{0.1, 0.1, 0.6} : Rgb{0, 0, 0};
  }
  return {1, 1, 1};
}

Rgb Cartoon(int x, int y) {
  // Flat saturated shapes with black outlines.
  const double cx = x - 90.0, cy = y - 110.0;
  const double r = std::hypot(cx, cy);
  // Tested first, so the disc's outline, which reaches x = 152, lies over the left edge of the
  // rectangle.
  if (std::abs(r - 60) < 2.5) return {0, 0, 0};
  if (r < 60) return cy < -20 ? Rgb{1, 0.85, 0} : Rgb{1, 0.5, 0};
  if (x > 150 && x < 230 && y > 40 && y < 180) {
    if (x < 154 || x > 226 || y < 44 || y > 176) return {0, 0, 0};
    return ((y - 44) / 33) % 2 ? Rgb{0.9, 0.1, 0.5} : Rgb{0.1, 0.3, 1};
  }
  return y < 30 ? Rgb{0.4, 0.8, 1} : Rgb{0.2, 0.8, 0.2};
}

}  // namespace

// The encoder benchmark picks "landscape" and "screenshot" by these names and then indexes its
// list by position, so renaming either would leave that list short. Each call paints and scales
// all the pictures anew.
std::vector<TestPicture> QualityPictures() {
  return {Make("colour bars", ColourBars), Make("test pattern", TestPattern),
          Make("hue gradient", HueGradient), Make("ramps", Ramps),
          Make("landscape", Landscape),     Make("still life", StillLife),
          Make("sunset", Sunset),           Make("screenshot", Screenshot),
          Make("cartoon", Cartoon)};
}

TestPicture NoisePicture() {
  TestPicture p;
  p.name = "noise";
  p.scaled.resize(size_t(128) * 106 * 3);
  std::mt19937 rng(1);
  // Filled at the final size, since scaling down would average the noise away. The low 8 bits of
  // each random number are kept.
  for (uint8_t& v : p.scaled) v = uint8_t(rng());
  return p;
}

TestPicture SaturatedMixPicture() {
  TestPicture p;
  p.name = "saturated mix";
  p.scaled.resize(size_t(128) * 106 * 3);
  std::mt19937 rng(2);
  // Each channel is fully on or off, so each pixel is one of eight extreme colours, unrelated to
  // its neighbours.
  for (uint8_t& v : p.scaled) v = (rng() & 1) ? 255 : 0;
  return p;
}

}  // namespace zebbench
