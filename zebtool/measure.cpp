/*
 * Scores decoded pictures against their source, either one picture at a time or as the change
 * between two frames. Both scorers ask PlacePicture where the source sits in the frame and count
 * only the rectangle where the two overlap. They differ in what they gather: ScorePicture sums
 * squared channel errors and then compares blurred luma planes, while ScoreMotion compares raw
 * frame bytes and differences of differences. Both turn their mean squared error into decibels
 * through PsnrOf.
 */
#include "zebtool/measure.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "zebconv/encode.h"
#include "zebformat/frame.h"

namespace zebtool {

using zebformat::kPictureHeight;
using zebformat::kPictureWidth;

namespace {

// Blurs a w x h plane with a normalised Gaussian (sigma 1.5, radius 5),
// weights cut at the edges and renormalised.
std::vector<double> Blur(const std::vector<double>& in, int w, int h) {
  // The Gaussian is separable, so one pass blurs along rows into `across` and a second blurs that
  // along columns, at 11 + 11 steps a pixel instead of 121.
  constexpr int kRadius = 5;
  double kernel[2 * kRadius + 1];
  for (int i = -kRadius; i <= kRadius; ++i) kernel[i + kRadius] = std::exp(-(i * i) / (2 * 1.5 * 1.5));
  std::vector<double> across(in.size()), out(in.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double sum = 0, weight = 0;
      for (int d = -kRadius; d <= kRadius; ++d) {
        int xx = x + d;
        if (xx < 0 || xx >= w) continue;
        sum += kernel[d + kRadius] * in[size_t(y) * w + xx];
        weight += kernel[d + kRadius];
      }
      // Dividing by the weight actually used keeps a flat area flat at the border: at x = 0 only
      // offsets 0 to 5 contribute.
      across[size_t(y) * w + x] = sum / weight;
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double sum = 0, weight = 0;
      for (int d = -kRadius; d <= kRadius; ++d) {
        int yy = y + d;
        if (yy < 0 || yy >= h) continue;
        sum += kernel[d + kRadius] * across[size_t(yy) * w + x];
        weight += kernel[d + kRadius];
      }
      out[size_t(y) * w + x] = sum / weight;
    }
  return out;
}

double Luma(int r, int g, int b) { return 0.299 * r + 0.587 * g + 0.114 * b; }

}  // namespace

// An mse of 1 gives about 48.13 dB. Zero is caught first because it would divide by zero.
double PsnrOf(double mse) {
  if (mse <= 0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

PictureScore ScorePicture(const uint32_t* decoded, const uint8_t* picture, int w, int h) {
  const zebconv::Placement place = zebconv::PlacePicture(w, h);
  // The shown rectangle: output lines top..bottom - 1, output columns whose
  // picture column lies inside the picture.
  const int x0 = std::max(0, -place.c0), x1 = std::min(kPictureWidth, w - place.c0);
  // c0 is the picture column shown at output column 0 and may be negative. With c0 = -4 and w =
  // 120, x runs from 4 to 123 and rw is 120.
  const int rw = x1 - x0, rh = place.bottom - place.top;
  PictureScore score;
  // With nothing shown the default score goes back; its `pixels` of 0 tells it apart from a real
  // match, as its ssim is 1.
  if (rw <= 0 || rh <= 0) return score;
  std::vector<double> a(size_t(rw) * rh), b(a.size());
  int64_t sq = 0;
  for (int y = place.top; y < place.bottom; ++y) {
    const int t = place.first + (y - place.top);  // picture line from the top
    // Both buffers are stored bottom line first, but t and y count from the top, so each is
    // flipped by its own height.
    const uint8_t* row = picture + size_t(h - 1 - t) * size_t(w) * 3;
    const uint32_t* out = decoded + size_t(kPictureHeight - 1 - y) * kPictureWidth;
    for (int x = x0; x < x1; ++x) {
      const uint8_t* s = row + size_t(place.c0 + x) * 3;
      const uint32_t p = out[x];
      const int r = (p >> 16) & 255, g = (p >> 8) & 255, bl = p & 255;
      // Source bytes run blue, green, red, hence s[2] is paired with r and s[0] with bl.
      sq += int64_t(r - s[2]) * (r - s[2]) + int64_t(g - s[1]) * (g - s[1]) +
            int64_t(bl - s[0]) * (bl - s[0]);
      const size_t i = size_t(y - place.top) * rw + (x - x0);
      a[i] = Luma(s[2], s[1], s[0]);
      b[i] = Luma(r, g, bl);
    }
  }
  score.pixels = int64_t(rw) * rh;
  score.mse = double(sq) / double(score.pixels * 3);
  score.psnr = PsnrOf(score.mse);

  // SSIM with the usual constants for 8-bit values.
  const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
  std::vector<double> aa(a.size()), bb(a.size()), ab(a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    aa[i] = a[i] * a[i];
    bb[i] = b[i] * b[i];
    ab[i] = a[i] * b[i];
  }
  const std::vector<double> ma = Blur(a, rw, rh), mb = Blur(b, rw, rh), maa = Blur(aa, rw, rh),
                            mbb = Blur(bb, rw, rh), mab = Blur(ab, rw, rh);
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // Variance and covariance come from blurred products: the local mean of the squares less the
    // square of the local mean.
    const double va = maa[i] - ma[i] * ma[i], vb = mbb[i] - mb[i] * mb[i], cov = mab[i] - ma[i] * mb[i];
    sum += ((2 * ma[i] * mb[i] + c1) * (2 * cov + c2)) /
           ((ma[i] * ma[i] + mb[i] * mb[i] + c1) * (va + vb + c2));
  }
  score.ssim = sum / double(a.size());
  return score;
}

MotionScore ScoreMotion(const uint8_t* frame, const uint8_t* before, const uint32_t* decoded,
                        const uint32_t* decodedBefore, const uint8_t* picture,
                        const uint8_t* pictureBefore, int w, int h) {
  const zebconv::Placement place = zebconv::PlacePicture(w, h);
  const int x0 = std::max(0, -place.c0), x1 = std::min(kPictureWidth, w - place.c0);
  MotionScore score;
  // This return also keeps the divisors below above zero, since a non-empty column range touches
  // at least one group.
  if (x1 <= x0 || place.bottom <= place.top) return score;
  // Groups carrying picture: those with a shown column.
  const int g0 = x0 / 4, g1 = (x1 + 3) / 4;
  // g0 rounds down and g1 rounds up, so a partly shown group counts whole: columns 5 to 122 (x1 =
  // 123) give groups 1 to 30.
  int64_t groups = 0, changed = 0, sq = 0, values = 0;
  for (int y = place.top; y < place.bottom; ++y) {
    for (int g = g0; g < g1; ++g) {
      // The frame's own bytes are addressed with y straight from the top, unlike the decoded
      // pixels below, which need the flip.
      const size_t at = size_t(y) * kPictureWidth + size_t(g) * 4;
      ++groups;
      if (std::memcmp(frame + at, before + at, 4) != 0) ++changed;
    }
    const int t = place.first + (y - place.top);
    const size_t rowAt = size_t(h - 1 - t) * size_t(w) * 3;
    const size_t outAt = size_t(kPictureHeight - 1 - y) * kPictureWidth;
    for (int x = x0; x < x1; ++x) {
      const uint8_t* s = picture + rowAt + size_t(place.c0 + x) * 3;
      const uint8_t* p = pictureBefore + rowAt + size_t(place.c0 + x) * 3;
      const uint32_t d = decoded[outAt + x], e = decodedBefore[outAt + x];
      // Channels blue, green, red: bits 0, 8, 16 of the decoded pixel.
      for (int c = 0; c < 3; ++c) {
        const int screen = int((d >> (8 * c)) & 255) - int((e >> (8 * c)) & 255);
        // If the screen value rises by 10 while the source rises by 4, the difference is 6. A
        // constant coding error cancels out and costs nothing here.
        const int diff = screen - (int(s[c]) - int(p[c]));
        sq += int64_t(diff) * diff;
      }
      values += 3;
    }
  }
  score.changedShare = double(changed) / double(groups);
  score.temporalMse = double(sq) / double(values);
  score.temporalPsnr = PsnrOf(score.temporalMse);
  return score;
}

}  // namespace zebtool
