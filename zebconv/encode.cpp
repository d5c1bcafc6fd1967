#include "zebconv/encode.h"

#include <algorithm>
#include <cstring>

#include "zebformat/frame.h"

namespace zebconv {

const int DitherPattern[4][4] = {
    {0, 4, 0, 4},
    {6, 2, 6, 2},
    {1, 5, 1, 5},
    {7, 3, 7, 3},
};

namespace {

using zebformat::kPictureHeight;
using zebformat::kPictureWidth;

constexpr int kGroups = kPictureWidth / 4;

struct Pixel {
  int b, g, r;
};

// The four pixels of group `group` of a picture row (null row: all black);
// columns outside the picture are black. False when the whole group lies
// outside the picture.
bool FetchGroup(const uint8_t* row, int w, int x0, Pixel px[4]) {
  bool inside = false;
  for (int i = 0; i < 4; ++i) {
    int x = x0 + i;
    if (x >= 0 && x < w) {
      const uint8_t* p = row + static_cast<size_t>(x) * 3;
      px[i] = {p[0], p[1], p[2]};
      inside = true;
    } else {
      px[i] = {0, 0, 0};
    }
  }
  return inside;
}

// Calls encode(line y, group bytes, pixels) for every group inside the
// picture; everything else is zero.
template <typename EncodeGroup>
void EncodePicture(uint8_t* frame, const uint8_t* picture, int w, int h, EncodeGroup encode) {
  std::memset(frame, 0, zebformat::kPictureBytes);
  Placement place = PlacePicture(w, h);
  const size_t rowBytes = static_cast<size_t>(w) * 3;
  for (int y = place.top; y < place.bottom; ++y) {
    int t = place.first + (y - place.top);  // picture line from the top
    const uint8_t* row = picture + static_cast<size_t>(h - 1 - t) * rowBytes;
    uint8_t* out = frame + static_cast<size_t>(y) * kPictureWidth;
    for (int g = 0; g < kGroups; ++g) {
      Pixel px[4];
      if (FetchGroup(row, w, place.c0 + g * 4, px)) encode(y, out + g * 4, px);
    }
  }
}

int Clamp5(int v) { return std::clamp(v, 0, 31); }

// The YJK luminance of a pixel.
int Luma(const Pixel& p) { return p.b / 2 + p.r / 4 + p.g / 8; }

// The pixel's luminance under the group's J8 and K8: the three estimates
// (from blue, red and green) weighted by each channel's share of the pixel's
// brightness.
int WeightedLuma(const Pixel& p, int j8, int k8) {
  int l = (153 * p.g + 76 * p.r + 27 * p.b) / 256;
  int wr = 256, wg = 256, wb = 256;
  if (l > 0) {
    wr = 256 * p.r / l;
    wg = 256 * p.g / l;
    wb = 256 * p.b / l;
  }
  int s = wr + wg + wb;
  return ((4 * p.b + 2 * j8 + k8) * wb / 5 + (p.r - j8) * wr + (p.g - k8) * wg) / s;
}

void PackGroup(uint8_t* out, const int y5[4], int j8, int k8) {
  int j6 = j8 >> 3;
  int k6 = k8 >> 3;
  out[0] = static_cast<uint8_t>(y5[0] * 8 + (k6 & 7));
  out[1] = static_cast<uint8_t>(y5[1] * 8 + ((k6 >> 3) & 7));
  out[2] = static_cast<uint8_t>(y5[2] * 8 + (j6 & 7));
  out[3] = static_cast<uint8_t>(y5[3] * 8 + ((j6 >> 3) & 7));
}

}  // namespace

Placement PlacePicture(int w, int h) {
  Placement p;
  p.c0 = (w - kPictureWidth) / 2;
  p.top = std::max(0, (kPictureHeight - h) / 2);
  p.bottom = std::min(kPictureHeight, p.top + h);
  if (h > kPictureHeight) {
    int s = (h - kPictureHeight) / 2;  // lines cut at the bottom
    p.first = h - kPictureHeight - s;  // lines cut at the top
  } else {
    p.first = 0;
  }
  return p;
}

bool EncodeYJK(uint8_t* frame, const uint8_t* picture, int w, int h) {
  EncodePicture(frame, picture, w, h, [](int, uint8_t* out, const Pixel* px) {
    int sumY = 0, sumR = 0, sumG = 0;
    for (int i = 0; i < 4; ++i) {
      sumY += Luma(px[i]);
      sumR += px[i].r;
      sumG += px[i].g;
    }
    int j8 = (sumR - sumY) / 4;
    int k8 = (sumG - sumY) / 4;
    int y5[4];
    for (int i = 0; i < 4; ++i) y5[i] = Clamp5(WeightedLuma(px[i], j8, k8) / 8);
    PackGroup(out, y5, j8, k8);
  });
  return true;
}

bool EncodeYJKDither(uint8_t* frame, const uint8_t* picture, int w, int h) {
  EncodePicture(frame, picture, w, h, [](int y, uint8_t* out, const Pixel* px) {
    const int* d = DitherPattern[y % 4];
    int sumY = 0, sumR = 0, sumG = 0;
    for (int i = 0; i < 4; ++i) {
      sumY += Luma(px[i]) + d[i];
      sumR += px[i].r;
      sumG += px[i].g;
    }
    int j8 = (sumR - sumY) / 4;
    int k8 = (sumG - sumY) / 4;
    int y5[4];
    for (int i = 0; i < 4; ++i) {
      const Pixel& p = px[i];
      // The luminance with the least squared colour error for this J8, K8.
      int yf = (4 * (p.b + 2 * p.r + 4 * p.g) - 6 * j8 - 15 * k8) / 29;
      int ya = WeightedLuma(p, j8, k8);
      int t = p.r - (p.b + p.g) / 2 + 255;
      int value = yf + (ya - yf) * t / 511 + d[i];
      y5[i] = Clamp5(value / 8);
    }
    PackGroup(out, y5, j8, k8);
  });
  return true;
}

bool EncodeMono(uint8_t* frame, const uint8_t* picture, int w, int h) {
  EncodePicture(frame, picture, w, h, [](int, uint8_t* out, const Pixel* px) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(px[i].b & ~7);
  });
  return true;
}

bool EncodeMonoDither(uint8_t* frame, const uint8_t* picture, int w, int h) {
  EncodePicture(frame, picture, w, h, [](int y, uint8_t* out, const Pixel* px) {
    // Groups start on multiples of 4, so pixel i sits in column i mod 4.
    const int* d = DitherPattern[y % 4];
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(std::min(px[i].b + d[i], 255) & ~7);
  });
  return true;
}

}  // namespace zebconv
