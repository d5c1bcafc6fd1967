// The least-error encoders against the default one (not a test; run by
// hand, see quality.sh and side_by_side.sh).
//
//   zebconv_quality table
//       PSNR (8-bit RGB) and luma SSIM of the decoded pictures against the
//       scaled pictures, for the default encoder, -QUALITY and -DIFFUSE, on
//       the picture set of pictures.cpp.
//   zebconv_quality pictures DIR
//       writes the set's 256 x 212 source pictures to DIR as PPM files.
//   zebconv_quality compare OUT.ppm MOVIE FRAME... [ZEBCONV OPTIONS]
//       for each source frame: the scaled picture | default | -QUALITY |
//       -DIFFUSE, side by side, each doubled, one row per frame.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/zebconv/pictures.h"
#include "zebconv/console.h"
#include "zebconv/convert.h"
#include "zebconv/converter.h"
#include "zebconv/encode.h"
#include "zebconv/options.h"
#include "zebconv/quality.h"
#include "zebformat/frame.h"
#include "zebtool/measure.h"
#include "zebview/engine/yjk.h"

namespace {

using zebformat::kPictureHeight;
using zebformat::kPictureWidth;

// The values index the score arrays in Table and, shifted by one, the panels in Compare, so
// kEncoders has to stay last to serve as the count.
enum { kDefault, kQuality, kDiffuse, kEncoders };
const char* const kEncoderNames[kEncoders] = {"default", "-QUALITY", "-DIFFUSE"};

// The decoded picture (0x00RRGGBB, bottom row first) of one encoder.
std::vector<uint32_t> EncodeAndDecode(int encoder, const uint8_t* picture, int w, int h) {
  std::vector<uint8_t> yjk(zebformat::kPictureBytes);
  // The two least-error encoders are one function told apart by its last argument, so anything
  // that is not kDefault goes through EncodeQuality.
  if (encoder == kDefault) {
    zebconv::EncodeYJK(yjk.data(), picture, w, h);
  } else {
    zebconv::EncodeQuality(yjk.data(), picture, w, h, false, false, encoder == kDiffuse);
  }
  std::vector<uint32_t> rgb(zebformat::kPixelCount);
  DecodeYJK32(rgb.data(), yjk.data());
  return rgb;
}

// The stress pictures are appended behind the quality set, so an index below `measured` tells the
// two groups apart: every picture gets a row, but only the first group enters the means.
int Table() {
  std::vector<zebbench::TestPicture> pictures = zebbench::QualityPictures();
  const size_t measured = pictures.size();
  pictures.push_back(zebbench::NoisePicture());
  pictures.push_back(zebbench::SaturatedMixPicture());
  std::printf("| picture | PSNR default | -QUALITY | gain | -DIFFUSE | SSIM default | -QUALITY | -DIFFUSE |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  double psnr[kEncoders] = {}, ssim[kEncoders] = {};
  int worse = 0;
  for (size_t n = 0; n < pictures.size(); ++n) {
    const zebbench::TestPicture& p = pictures[n];
    if (n == measured) std::printf("| *stress pictures, not in the mean:* | | | | | | | |\n");
    zebtool::PictureScore s[kEncoders];
    for (int e = 0; e < kEncoders; ++e) {
      const std::vector<uint32_t> rgb = EncodeAndDecode(e, p.scaled.data(), 128, 106);
      // Both sides hold the bottom line first, so the score needs no flip. The reference is the
      // scaled picture, not the 256 x 212 source, which keeps scaling loss out of the figures.
      s[e] = zebtool::ScorePicture(rgb.data(), p.scaled.data(), 128, 106);
    }
    // A tie does not count as worse. The count runs over all rows, the stress pictures included,
    // unlike the means.
    if (s[kQuality].psnr < s[kDefault].psnr) ++worse;
    std::printf("| %s | %.2f dB | %.2f dB | %+.2f dB | %.2f dB | %.4f | %.4f | %.4f |\n", p.name.c_str(),
                s[kDefault].psnr, s[kQuality].psnr, s[kQuality].psnr - s[kDefault].psnr, s[kDiffuse].psnr,
                s[kDefault].ssim, s[kQuality].ssim, s[kDiffuse].ssim);
    if (n < measured) {
      for (int e = 0; e < kEncoders; ++e) {
        // Each score is divided before it is added, so the sums are finished means after the loop:
        // with 4 measured pictures, one of 40 dB adds 10. This averages the decibel values
        // themselves, not the underlying errors.
        psnr[e] += s[e].psnr / double(measured);
        ssim[e] += s[e].ssim / double(measured);
      }
    }
  }
  std::printf("| **mean of %zu** | %.2f dB | %.2f dB | **%+.2f dB** | %.2f dB | %.4f | %.4f | %.4f |\n", measured,
              psnr[kDefault], psnr[kQuality], psnr[kQuality] - psnr[kDefault], psnr[kDiffuse], ssim[kDefault],
              ssim[kQuality], ssim[kDiffuse]);
  std::printf("\n-QUALITY: mean gain %+.2f dB (target +2.20 dB or more); pictures worse than the default: %d "
              "(target 0); mean luma SSIM %.4f against %.4f (target: not below)\n",
              psnr[kQuality] - psnr[kDefault], worse, ssim[kQuality], ssim[kDefault]);
  return 0;
}

// Writes a binary PPM, whose rows run from the top and whose pixels are red, green, blue. The
// caller must pass exactly w * h * 3 bytes, as the size is not checked against the header.
bool WritePpm(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
  // fclose comes first in the condition so that the file is closed even after a short write. It
  // also flushes buffered data, so a full disk may show up only here.
  return std::fclose(f) == 0 && ok;
}

// The folder must already exist, since fopen does not create it. The running number keeps the
// set's order in a sorted listing: a third picture called "a b" becomes 02-a-b.ppm.
int Pictures(const std::string& dir) {
  int n = 0;
  for (const zebbench::TestPicture& p : zebbench::QualityPictures()) {
    std::string name = p.name;
    for (char& c : name)
      if (c == ' ') c = '-';
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", n++);
    const std::string path = dir + "/" + prefix + name + ".ppm";
    if (!WritePpm(path, zebbench::kSourceWidth, zebbench::kSourceHeight, p.source)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

int Compare(const std::string& out, const std::string& movie, const std::vector<int>& frames,
            const std::vector<std::string>& options) {
  // The arguments are laid out as a normal converter command line so that its own parser can read
  // the options. Of the result, only the size and adjust settings are used below; the panels
  // always show the same three encoders.
  std::vector<std::string> args = {movie, out};
  args.insert(args.end(), options.begin(), options.end());
  const zebconv::ParseResult parsed = zebconv::ParseCommandLine(args);
  if (parsed.outcome != zebconv::ParseOutcome::kConvert) {
    std::fprintf(stderr, "bad zebconv options\n");
    return 1;
  }
  const zebconv::ConvertOptions& o = parsed.options;
  zebconv::Converter converter;
  converter.console().SetQuiet(true);  // the movie reader's own lines
  zebconv::MovieSource& source = converter.source();
  if (!source.OpenAviFile(movie.c_str())) {
    std::fprintf(stderr, "cannot open %s\n", movie.c_str());
    return 1;
  }
  const zebconv::SourceValues& values = source.GetSourceValues();
  // The size depends on the movie's own dimensions, so the movie must be open by now. SetImageSize
  // has to come before the first GetImage, and `picture` is sized for the same w and h.
  const zebconv::ImageSize size = zebconv::DeriveImageSize(o.hsize, o.vsize, values.width, values.height, o.adjust);
  const int w = int(size.w), h = int(size.h);
  source.SetImageSize(w, h);
  std::vector<uint8_t> picture(size_t(w) * h * 3);

  // Panels of 128 x 106 doubled, 8 pixels apart, on a dark grey ground.
  constexpr int kZoom = 2, kGap = 8, kPanelW = kPictureWidth * kZoom, kPanelH = kPictureHeight * kZoom;
  // Four panels need five gaps, counting both edges: 4 * 256 + 5 * 8 = 1064 pixels wide. Each
  // frame adds 212 + 8 rows, so two frames give 2 * 220 + 8 = 448.
  const int width = 4 * kPanelW + 5 * kGap, height = int(frames.size()) * (kPanelH + kGap) + kGap;
  std::vector<uint8_t> sheet(size_t(width) * height * 3, 48);
  for (size_t row = 0; row < frames.size(); ++row) {
    if (!source.GetImage(picture.data(), frames[row])) {
      std::fprintf(stderr, "cannot read frame %d\n", frames[row]);
      return 1;
    }
    // The scaled picture as the encoders see it, placed in 128 x 106.
    std::vector<uint32_t> panels[4];
    // Pixels the scaled picture does not cover stay black.
    panels[0].assign(zebformat::kPixelCount, 0);
    const zebconv::Placement place = zebconv::PlacePicture(w, h);
    for (int y = place.top; y < place.bottom; ++y) {
      const int t = place.first + (y - place.top);
      for (int x = 0; x < kPictureWidth; ++x) {
        // A picture narrower than the panel leaves columns free at the sides: with c0 = -14 and w
        // = 100, x = 14 to 113 reads columns 0 to 99 and the rest is skipped.
        const int px = place.c0 + x;
        if (px < 0 || px >= w) continue;
        const uint8_t* s = &picture[(size_t(h - 1 - t) * w + px) * 3];
        panels[0][size_t(kPictureHeight - 1 - y) * kPictureWidth + x] = uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
      }
    }
    for (int e = 0; e < kEncoders; ++e) panels[e + 1] = EncodeAndDecode(e, picture.data(), w, h);
    for (int p = 0; p < 4; ++p)
      for (int y = 0; y < kPanelH; ++y)
        for (int x = 0; x < kPanelW; ++x) {
          // Integer division repeats each pixel in both directions, and the subtraction turns the
          // picture top row first: sheet rows 0 and 1 of a panel both read stored row 105.
          const uint32_t c = panels[p][size_t(kPictureHeight - 1 - y / kZoom) * kPictureWidth + x / kZoom];
          uint8_t* d = &sheet[(size_t(kGap + row * (kPanelH + kGap) + y) * width + kGap + p * (kPanelW + kGap) + x) * 3];
          d[0] = uint8_t(c >> 16);
          d[1] = uint8_t(c >> 8);
          d[2] = uint8_t(c);
        }
  }
  source.CloseAviFile();
  if (!WritePpm(out, width, height, sheet)) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "table") return Table();
  if (command == "pictures" && argc == 3) return Pictures(argv[2]);
  // Five arguments are the program, the command, the output, the movie and at least one more.
  if (command == "compare" && argc >= 5) {
    std::vector<int> frames;
    std::vector<std::string> options;
    for (int i = 4; i < argc; ++i) {
      // Frames and options may be mixed, as only a leading '-' tells them apart. An option's value
      // must therefore be part of the same argument; a separate one would be taken as a frame
      // number, and atoi reads text without digits as 0.
      if (argv[i][0] == '-') {
        options.push_back(argv[i]);
      } else {
        frames.push_back(std::atoi(argv[i]));
      }
    }
    return Compare(argv[2], argv[3], frames, options);
  }
  std::fprintf(stderr,
               "usage: zebconv_quality table\n"
               "       zebconv_quality pictures DIR\n"
               "       zebconv_quality compare OUT.ppm MOVIE FRAME... [ZEBCONV OPTIONS]\n");
  return 1;
}
