// Buffers handed to FFmpeg: the guard after them, and the conversion of
// decoded pictures of every width in the usual formats without a write
// past the buffer (FFmpeg's vector code writes whole blocks past a row).
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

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

}  // namespace
// The loose guard after the resampler's output, and the count of damaged
// guards that fuzz targets check.
TEST(FfmpegBuffer, LooseGuardsAreCheckedAndBreachesCounted) {
  uint8_t bytes[8 + FfmpegBuffer::kGuard] = {};
  FfmpegBuffer::SetGuard(bytes + 8);
  const int before = FfmpegBuffer::GuardBreaches();
  EXPECT_TRUE(FfmpegBuffer::CheckGuard(bytes + 8));
  EXPECT_EQ(FfmpegBuffer::GuardBreaches(), before);
  bytes[8 + FfmpegBuffer::kGuard - 1] ^= 1;
  EXPECT_FALSE(FfmpegBuffer::CheckGuard(bytes + 8));
  EXPECT_EQ(FfmpegBuffer::GuardBreaches(), before + 1);
}

}  // namespace zebconv
