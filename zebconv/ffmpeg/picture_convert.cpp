/*
 * Scales a decoded frame to the size the caller reserved and writes it as blue, green, red rows,
 * top line first. SourcePicture::Reserve must have succeeded before Convert, which takes the
 * output size, stride and memory from it. The scaler context is kept between frames, beside the
 * frame properties it was last set up for, so colour settings are applied again only when one of
 * those changes.
 */
#include "zebconv/ffmpeg/picture_convert.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace zebconv {

namespace {

// Grey formats have fewer than three components and so give false, as does a format without a
// descriptor.
bool IsYuvFormat(int format) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
  return d != nullptr && (d->flags & AV_PIX_FMT_FLAG_RGB) == 0 && d->nb_components >= 3;
}

}  // namespace

bool SourcePicture::Reserve(int w, int h) {
  // Checked before the casts below, where a negative size would turn into a huge unsigned one.
  if (w <= 0 || h <= 0) return false;
  width = w;
  height = h;
  stride = FfmpegBuffer::RowStride(static_cast<size_t>(w) * 3);
  return buffer.Reserve(stride * static_cast<size_t>(h));
}

PictureConverter::~PictureConverter() { Release(); }

// Takes over only the context. The remembered properties stay at -1, so the next Convert sets the
// colours again.
PictureConverter& PictureConverter::operator=(PictureConverter&& other) noexcept {
  if (this != &other) {
    Release();
    context_ = other.context_;
    other.context_ = nullptr;
    other.Release();
  }
  return *this;
}

void PictureConverter::Release() {
  sws_freeContext(context_);
  context_ = nullptr;
  width_ = height_ = format_ = range_ = space_ = outWidth_ = outHeight_ = -1;
}

bool PictureConverter::Convert(const AVFrame* f, SourcePicture& out) {
  // Returns the same context while sizes and formats match, else frees it and makes another, so
  // the old pointer must not be used afterwards.
  context_ = sws_getCachedContext(context_, f->width, f->height,
                                  static_cast<AVPixelFormat>(f->format), out.width, out.height,
                                  AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (context_ == nullptr) return false;
  // Colour range and space are not among the arguments above, so a change in them alone has to be
  // noticed here.
  if (f->width != width_ || f->height != height_ || f->format != format_ ||
      f->color_range != range_ || f->colorspace != space_ || out.width != outWidth_ ||
      out.height != outHeight_) {
    width_ = f->width;
    height_ = f->height;
    format_ = f->format;
    range_ = f->color_range;
    space_ = f->colorspace;
    outWidth_ = out.width;
    outHeight_ = out.height;
    if (IsYuvFormat(f->format)) {
      int *invTable, *table, srcRange, dstRange, brightness, contrast, saturation;
      if (sws_getColorspaceDetails(context_, &invTable, &srcRange, &table, &dstRange, &brightness,
                                   &contrast, &saturation) >= 0) {
        if (f->color_range == AVCOL_RANGE_JPEG) srcRange = 1;
        const int* coefficients = invTable;
        // A frame that names no colour space keeps the table the context already has.
        if (f->colorspace != AVCOL_SPC_UNSPECIFIED && f->colorspace != AVCOL_SPC_RGB) {
          coefficients = sws_getCoefficients(f->colorspace);
        }
        sws_setColorspaceDetails(context_, coefficients, srcRange, table, dstRange, brightness,
                                 contrast, saturation);
      }
    }
  }
  uint8_t* dst[4] = {out.buffer.data(), nullptr, nullptr, nullptr};
  int dstStride[4] = {static_cast<int>(out.stride), 0, 0, 0};
  // A scaler that wrote past the padding has damaged memory: the picture
  // counts as failed.
  return sws_scale(context_, f->data, f->linesize, 0, f->height, dst, dstStride) > 0 &&
         out.buffer.GuardIntact();
}

}  // namespace zebconv
