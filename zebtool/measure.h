// How close a decoded ZEB picture lies to the picture it was made from:
// PSNR over 8-bit RGB and SSIM of the luma, over the pixels that carry the
// picture (lines and columns outside it are not counted).
#pragma once

#include <cstdint>

namespace zebtool {

struct PictureScore {
  double mse = 0;   // mean squared error per channel value
  double psnr = 0;  // dB; infinite when mse is 0
  double ssim = 1;  // mean luma SSIM (Gaussian window, sigma 1.5)
  int64_t pixels = 0;
};

// `decoded`: 128 x 106 pixels 0x00RRGGBB, bottom row first (as DecodeYJK32
// writes them). `picture`: the w x h scaled picture as the converter encodes
// it (blue, green, red; bottom line first; packed rows), placed in the frame
// as the encoders place it.
PictureScore ScorePicture(const uint32_t* decoded, const uint8_t* picture, int w, int h);

// PSNR in dB of a mean squared error (infinite for 0).
double PsnrOf(double mse);

// How a picture moves against the frame before it (flicker and dirty
// windows). `changedShare`: the share of the groups of four pixels that
// carry picture whose four bytes differ from the frame before's.
// `temporalMse`: the mean squared difference, per channel value, between
// the decoded pictures' change from the frame before and the source
// pictures' change (0 when the screen changes exactly as the source does;
// flicker and codes that stay while the source moves both raise it).
struct MotionScore {
  double changedShare = 0;
  double temporalMse = 0;
  double temporalPsnr = 0;  // PsnrOf(temporalMse)
};
// `frame`, `before`: picture areas (13568 bytes) of the two ZEB frames;
// `decoded`, `decodedBefore`: their decoded pictures as for ScorePicture;
// `picture`, `pictureBefore`: the two source pictures (w x h, as there).
MotionScore ScoreMotion(const uint8_t* frame, const uint8_t* before, const uint32_t* decoded,
                        const uint32_t* decodedBefore, const uint8_t* picture,
                        const uint8_t* pictureBefore, int w, int h);

}  // namespace zebtool
