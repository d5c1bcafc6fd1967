#include "zebconv/ffmpeg/still_picture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cstring>

#include "zebconv/ffmpeg/movie_input.h"
#include "zebconv/timeline.h"

namespace zebconv {

bool DecodeCover(const AVStream* stream, AVFrame* out) {
  const AVPacket& cover = stream->attached_pic;
  if (cover.data == nullptr || cover.size <= 0) return false;
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) return false;
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  bool ok = decoder != nullptr && avcodec_parameters_to_context(decoder, stream->codecpar) >= 0;
  if (ok) {
    decoder->thread_count = 1;
    ok = avcodec_open2(decoder, codec, nullptr) >= 0;
  }
  // One packet, then the end: the decoder hands out its picture.
  ok = ok && avcodec_send_packet(decoder, &cover) >= 0;
  if (ok) avcodec_send_packet(decoder, nullptr);
  ok = ok && avcodec_receive_frame(decoder, out) >= 0 && out->width > 0 && out->height > 0;
  if (!ok) av_frame_unref(out);
  avcodec_free_context(&decoder);
  return ok;
}

bool BlackPicture(int w, int h, AVFrame* out) {
  av_frame_unref(out);
  out->format = AV_PIX_FMT_BGR24;
  out->width = w;
  out->height = h;
  if (av_frame_get_buffer(out, 0) < 0) return false;
  for (int y = 0; y < h; ++y) {
    std::memset(out->data[0] + static_cast<ptrdiff_t>(y) * out->linesize[0], 0,
                static_cast<size_t>(w) * 3);
  }
  return true;
}

int64_t SoundLength(MovieInputs& inputs, const char* path, int index,
                    std::vector<TimeJump>* jumps) {
  jumps->clear();
  MovieInput f(inputs);
  if (f.Open(path) < 0) return -1;
  if (((f->ctx_flags & AVFMTCTX_NOHEADER) != 0 ||
       static_cast<unsigned>(index) >= f->nb_streams) &&
      avformat_find_stream_info(f.get(), nullptr) < 0) {
    return -1;
  }
  if (static_cast<unsigned>(index) >= f->nb_streams ||
      f->streams[index]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
    return -1;
  }
  for (unsigned i = 0; i < f->nb_streams; ++i) {
    if (static_cast<int>(i) != index) f->streams[i]->discard = AVDISCARD_ALL;
  }
  const AVRational tb = f->streams[index]->time_base;
  // Stamps that start again (recordings joined into one file) go on as
  // the time line takes them; where they cannot be followed, the packets'
  // lengths added up give the length.
  TimelineScan scan((f->iformat->flags & AVFMT_TS_DISCONT) != 0);
  bool followed = true;
  int64_t offset = 0;
  int64_t start = kNoTime, end = kNoTime, totalTicks = 0;
  AVPacket* p = av_packet_alloc();
  while (p != nullptr && av_read_frame(f.get(), p) >= 0) {
    const bool decoding = p->dts != AV_NOPTS_VALUE;
    const int64_t ts = decoding ? p->dts : p->pts;
    if (p->stream_index == index) {
      const int64_t duration = p->duration > 0 ? av_rescale_q(p->duration, tb, AV_TIME_BASE_Q) : 0;
      // Added up in the stream's own ticks: each packet's length rounded to
      // the microsecond would add up to more than the sound (a 3 s WAV of
      // 4096-sample packets to 6 us more, and a frame after its end).
      if (p->duration > 0 && __builtin_add_overflow(totalTicks, p->duration, &totalTicks)) {
        totalTicks = 0;
      }
      const int64_t us = ts != AV_NOPTS_VALUE ? av_rescale_q(ts, tb, AV_TIME_BASE_Q) : kNoTime;
      followed = followed && scan.Add(0, p->pos, us, decoding, duration);
      if (followed && us != kNoTime) {
        offset = OffsetAt(scan.JumpsFor(0), p->pos, offset);
        // The packet's end rounded once, as its stamp is.
        int64_t ticksEnd, last;
        const int64_t span = p->duration > 0 && !__builtin_add_overflow(ts, p->duration, &ticksEnd)
                                 ? av_rescale_q(ticksEnd, tb, AV_TIME_BASE_Q) - us
                                 : duration;
        if (!__builtin_add_overflow(us, offset + span, &last)) {
          if (start == kNoTime) start = us + offset;
          end = end == kNoTime ? last : std::max(end, last);
        }
      }
    }
    av_packet_unref(p);
  }
  av_packet_free(&p);
  int64_t length = -1;
  if (followed) {
    *jumps = scan.JumpsFor(0);
    if (start != kNoTime && end > start && __builtin_sub_overflow(end, start, &length)) length = -1;
  }
  length = std::max(length, av_rescale_q(totalTicks, tb, AV_TIME_BASE_Q));
  return length > 0 ? length : -1;
}

}  // namespace zebconv
