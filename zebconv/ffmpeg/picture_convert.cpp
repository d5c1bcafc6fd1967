#include "zebconv/ffmpeg/picture_convert.h"

#include <algorithm>
#include <cstring>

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

// The frame's colour matrix and range as numbers. A stream may declare any
// value (an MPEG header has eight bits for the matrix) and the decoder
// passes it on: reading it as its enum type would load a value the type
// does not hold, so the bytes are copied into an int. An unknown matrix
// counts as unspecified, an unknown range as the limited one.
int ColourSpace(const AVFrame* f) {
  int space = AVCOL_SPC_UNSPECIFIED;
  static_assert(sizeof(f->colorspace) == sizeof(int));
  std::memcpy(&space, &f->colorspace, sizeof space);
  return space >= 0 && space < AVCOL_SPC_NB ? space : AVCOL_SPC_UNSPECIFIED;
}

int ColourRange(const AVFrame* f) {
  int range = AVCOL_RANGE_UNSPECIFIED;
  static_assert(sizeof(f->color_range) == sizeof(int));
  std::memcpy(&range, &f->color_range, sizeof range);
  return range >= 0 && range < AVCOL_RANGE_NB ? range : AVCOL_RANGE_UNSPECIFIED;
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

bool PictureConverter::Prepare(const AVFrame* f, int w, int h) {
  context_ = sws_getCachedContext(context_, f->width, f->height,
                                  static_cast<AVPixelFormat>(f->format), w, h,
                                  AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (context_ == nullptr) return false;
  const int range = ColourRange(f);
  const int space = ColourSpace(f);
  if (f->width != width_ || f->height != height_ || f->format != format_ || range != range_ ||
      space != space_ || w != outWidth_ || h != outHeight_) {
    width_ = f->width;
    height_ = f->height;
    format_ = f->format;
    range_ = range;
    space_ = space;
    outWidth_ = w;
    outHeight_ = h;
    if (IsYuvFormat(f->format)) {
      int *invTable, *table, srcRange, dstRange, brightness, contrast, saturation;
      if (sws_getColorspaceDetails(context_, &invTable, &srcRange, &table, &dstRange, &brightness,
                                   &contrast, &saturation) >= 0) {
        if (range == AVCOL_RANGE_JPEG) srcRange = 1;
        const int* coefficients = invTable;
        if (space != AVCOL_SPC_UNSPECIFIED && space != AVCOL_SPC_RGB) {
          coefficients = sws_getCoefficients(space);
        }
        sws_setColorspaceDetails(context_, coefficients, srcRange, table, dstRange, brightness,
                                 contrast, saturation);
      }
    }
  }
  return true;
}

bool PictureConverter::Convert(const AVFrame* f, SourcePicture& out) {
  if (!Prepare(f, out.width, out.height)) return false;
  uint8_t* dst[4] = {out.buffer.data(), nullptr, nullptr, nullptr};
  int dstStride[4] = {static_cast<int>(out.stride), 0, 0, 0};
  // A scaler that wrote past the padding has damaged memory: the picture
  // counts as failed.
  return sws_scale(context_, f->data, f->linesize, 0, f->height, dst, dstStride) > 0 &&
         guards_.Intact(out.buffer);
}

}  // namespace zebconv

namespace zebconv {

namespace {

// Source rows per band: a multiple of every chroma subsampling's height.
constexpr int kBandRows = 16;
// Rows the band holds: the converter may hold rows back from one band (its
// vertical chroma filter) and hand them out with the next.
constexpr int kBandCapacity = 4 * kBandRows;

}  // namespace

bool PictureConverter::ConvertRows(const AVFrame* f, const RowSink& row) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
  if (d == nullptr || f->width <= 0 || f->height <= 0 || !Prepare(f, f->width, f->height)) {
    return false;
  }
  const size_t stride = FfmpegBuffer::RowStride(static_cast<size_t>(f->width) * 3);
  if (!band_.Reserve(stride * kBandCapacity)) return false;
  const bool palette = (d->flags & AV_PIX_FMT_FLAG_PAL) != 0;
  int in = 0, out = 0;  // source rows given, 24-bit rows made
  while (in < f->height) {
    const int rows = std::min(kBandRows, f->height - in);
    // Each call makes rows from the first one not yet made, at most the
    // rows given so far (the picture keeps its size): the band is placed
    // so that they land at its start.
    if (in + rows - out > kBandCapacity) return false;
    const uint8_t* src[4] = {};
    for (int p = 0; p < 4; ++p) {
      if (f->data[p] == nullptr) continue;
      // The chroma planes (1 and 2) are subsampled; a palette is whole.
      const int sub = (p == 1 || p == 2) ? d->log2_chroma_h : 0;
      src[p] = palette && p == 1 ? f->data[p]
                                 : f->data[p] + static_cast<ptrdiff_t>(in >> sub) * f->linesize[p];
    }
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(band_.data()) -
                                                  static_cast<uintptr_t>(out) * stride),
                       nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(stride), 0, 0, 0};
    const int made = sws_scale(context_, src, f->linesize, in, rows, dst, dstStride);
    if (made < 0 || out + made > in + rows || !guards_.Intact(band_)) return false;
    for (int i = 0; i < made; ++i) row(band_.data() + static_cast<size_t>(i) * stride, out + i);
    in += rows;
    out += made;
  }
  return out == f->height;
}

}  // namespace zebconv
