// Buffers handed to FFmpeg: the guard after them, and the conversion of
// decoded pictures of every width in the usual formats without a write
// past the buffer (FFmpeg's vector code writes whole blocks past a row).
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <atomic>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "zebconv/ffmpeg/ffmpeg_buffer.h"
#include "zebconv/ffmpeg/picture_convert.h"

namespace zebconv {
namespace {

TEST(FfmpegBufferTest, GuardSeesAWriteBeyondThePaddingOnly) {
  FfmpegBuffer b;
  ASSERT_TRUE(b.Reserve(100));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) % FfmpegBuffer::kAlign, 0u);
  // The padding is FFmpeg's to write.
  for (size_t i = 0; i < b.size() + FfmpegBuffer::kPadding; ++i) b.data()[i] = 0xFF;
  EXPECT_TRUE(b.GuardIntact());
  // A smaller size keeps the memory; the guard stays where it was.
  ASSERT_TRUE(b.Reserve(10));
  EXPECT_TRUE(b.GuardIntact());
  ASSERT_TRUE(b.Reserve(100));
  uint8_t* end = b.data() + 100 + FfmpegBuffer::kPadding;
  // Past the padding: allocation rounding, then the guard.
  while (end < b.data() + 4096) {
    uint8_t keep = *end;
    *end ^= 0x5A;
    bool intact = b.GuardIntact();
    *end = keep;
    if (!intact) break;
    ++end;
  }
  EXPECT_LT(end - b.data(), static_cast<ptrdiff_t>(100 + FfmpegBuffer::kPadding + 2 * FfmpegBuffer::kAlign));
  EXPECT_EQ(FfmpegBuffer::RowStride(3), 64u);
  EXPECT_EQ(FfmpegBuffer::RowStride(192), 192u);
  EXPECT_EQ(FfmpegBuffer::RowStride(195), 256u);
}

TEST(PictureConverterTest, EveryWidthStaysInsideItsBuffer) {
  const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_NV12};
  AVFrame* frame = av_frame_alloc();
  ASSERT_NE(frame, nullptr);
  for (AVPixelFormat format : formats) {
    PictureConverter converter;
    for (int w = 16; w <= 200; ++w) {
      const int h = 18;
      av_frame_unref(frame);
      frame->format = format;
      frame->width = w;
      frame->height = h;
      ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
      // A ramp, so that the vector code has real work.
      for (int p = 0; p < 4 && frame->data[p] != nullptr; ++p) {
        for (int y = 0; y < (p == 0 ? h : h / 2); ++y) {
          for (int x = 0; x < frame->linesize[p]; ++x) {
            frame->data[p][y * frame->linesize[p] + x] = static_cast<uint8_t>(p == 0 ? 16 + x : 128);
          }
        }
      }
      SourcePicture picture;
      ASSERT_TRUE(picture.Reserve(w, h));
      ASSERT_TRUE(converter.Convert(frame, picture)) << av_get_pix_fmt_name(format) << " " << w;
      EXPECT_TRUE(picture.buffer.GuardIntact()) << av_get_pix_fmt_name(format) << " width " << w;
    }
  }
  av_frame_free(&frame);
}

// Converting a band of rows at a time gives the rows of converting the
// whole picture, in every kind of format a decoder hands out (planar with
// each chroma subsampling, semi-planar, deeper than 8 bits, packed, grey,
// with a palette, stored bottom line first), at heights that end in a part
// of a band.
TEST(PictureConverterTest, RowsInBandsAreThoseOfTheWholePicture) {
  const AVPixelFormat formats[] = {
      AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV422P,   AV_PIX_FMT_YUVJ422P,
      AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV410P,  AV_PIX_FMT_YUV411P,   AV_PIX_FMT_YUV440P,
      AV_PIX_FMT_NV12,    AV_PIX_FMT_NV21,     AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV422P10LE,
      AV_PIX_FMT_YUVA420P, AV_PIX_FMT_GRAY8,   AV_PIX_FMT_GRAY16LE,  AV_PIX_FMT_PAL8,
      AV_PIX_FMT_RGB24,   AV_PIX_FMT_BGR0,     AV_PIX_FMT_RGB565LE,  AV_PIX_FMT_YUYV422,
      AV_PIX_FMT_UYVY422, AV_PIX_FMT_P010LE,   AV_PIX_FMT_GBRP,      AV_PIX_FMT_MONOWHITE,
  };
  const std::pair<int, int> sizes[] = {{64, 48}, {100, 75}, {37, 17}, {176, 144}, {8, 2}, {48, 1}};
  AVFrame* frame = av_frame_alloc();
  ASSERT_NE(frame, nullptr);
  for (AVPixelFormat format : formats) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    for (auto [w, h] : sizes) {
      const std::string name = std::string(d->name) + " " + std::to_string(w) + "x" +
                               std::to_string(h);
      if (h % (1 << d->log2_chroma_h) != 0) continue;
      for (bool upsideDown : {false, true}) {
        av_frame_unref(frame);
        frame->format = format;
        frame->width = w;
        frame->height = h;
        frame->color_range = format == AV_PIX_FMT_YUVJ420P ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        ASSERT_GE(av_frame_get_buffer(frame, 0), 0) << name;
        // Values a decoder could give: a mix of ramps, deep samples within
        // their depth.
        uint32_t x = 1234567;
        for (int p = 0; p < 4 && frame->buf[p] != nullptr; ++p) {
          uint8_t* bytes = frame->buf[p]->data;
          for (size_t i = 0; i < frame->buf[p]->size; ++i) {
            x = x * 1103515245 + 12345;
            bytes[i] = static_cast<uint8_t>((x >> 16) + i);
          }
          if (d->comp[0].depth > 8 && d->comp[0].depth < 16) {
            const int shift = d->comp[0].shift;
            uint16_t* words = reinterpret_cast<uint16_t*>(bytes);
            for (size_t i = 0; i < frame->buf[p]->size / 2; ++i) {
              words[i] = static_cast<uint16_t>(
                  (words[i] & ((1 << d->comp[0].depth) - 1)) << shift);
            }
          }
        }
        if (upsideDown && (d->flags & AV_PIX_FMT_FLAG_PAL) == 0) {
          for (int p = 0; p < 4 && frame->data[p] != nullptr; ++p) {
            const int sub = (p == 1 || p == 2) ? d->log2_chroma_h : 0;
            const int rows = -((-h) >> sub);
            frame->data[p] += static_cast<ptrdiff_t>(rows - 1) * frame->linesize[p];
            frame->linesize[p] = -frame->linesize[p];
          }
        }
        PictureConverter whole, bands;
        SourcePicture picture;
        ASSERT_TRUE(picture.Reserve(w, h));
        ASSERT_TRUE(whole.Convert(frame, picture)) << name;
        int next = 0;
        bool same = true;
        ASSERT_TRUE(bands.ConvertRows(frame, [&](const uint8_t* row, int fromTop) {
          same = same && fromTop == next++ &&
                 std::memcmp(row, picture.Row(fromTop), static_cast<size_t>(w) * 3) == 0;
        })) << name;
        EXPECT_TRUE(same) << name << (upsideDown ? " upside down" : "");
        EXPECT_EQ(next, h) << name;
      }
    }
  }
  av_frame_free(&frame);
}

// A stream may declare any colour matrix (eight bits in an MPEG header) and
// the decoder passes the number on: one the scaler does not know converts
// as an unspecified one, a known one as itself.
TEST(PictureConverterTest, UnknownColourMatricesConvertAsUnspecified) {
  auto convert = [](int space) {
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 32;
    frame->height = 16;
    std::memcpy(&frame->colorspace, &space, sizeof space);  // as the decoder stores it
    std::vector<uint8_t> pixels;
    if (av_frame_get_buffer(frame, 0) >= 0) {
      for (int p = 0; p < 3; ++p) {
        const int rows = p == 0 ? 16 : 8;
        for (int i = 0; i < rows * frame->linesize[p]; ++i)
          frame->data[p][i] = static_cast<uint8_t>(p == 0 ? i * 5 : 40 + p * 70 + i % 9);
      }
      PictureConverter converter;
      SourcePicture picture;
      if (picture.Reserve(32, 16) && converter.Convert(frame, picture)) {
        for (int y = 0; y < 16; ++y) pixels.insert(pixels.end(), picture.Row(y), picture.Row(y) + 32 * 3);
      }
    }
    av_frame_free(&frame);
    return pixels;
  };
  const std::vector<uint8_t> unspecified = convert(AVCOL_SPC_UNSPECIFIED);
  ASSERT_EQ(unspecified.size(), 32u * 16u * 3u);
  EXPECT_NE(convert(AVCOL_SPC_BT709), unspecified);
  for (int space : {static_cast<int>(AVCOL_SPC_NB), 128, 255, -1}) EXPECT_EQ(convert(space), unspecified) << space;
}

}  // namespace
// The loose guard after the resampler's output, and the count of damaged
// guards that fuzz targets check.
TEST(FfmpegBuffer, LooseGuardsAreCheckedAndBreachesCounted) {
  uint8_t bytes[8 + FfmpegBuffer::kGuard] = {};
  FfmpegBuffer::SetGuard(bytes + 8);
  std::atomic<int> breaches{0};
  GuardCount count(&breaches);
  EXPECT_TRUE(count.Check(bytes + 8));
  EXPECT_EQ(breaches.load(), 0);
  bytes[8 + FfmpegBuffer::kGuard - 1] ^= 1;
  EXPECT_FALSE(FfmpegBuffer::CheckGuard(bytes + 8));
  EXPECT_FALSE(count.Check(bytes + 8));
  EXPECT_EQ(breaches.load(), 1);
}

}  // namespace zebconv
