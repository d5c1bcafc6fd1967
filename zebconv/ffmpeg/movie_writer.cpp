/*
 * Encodes pictures and mono sound through FFmpeg and muxes them into one movie file. Open builds
 * the encoders, their streams and the reusable frames in a State, then creates the file and writes
 * its header. Pictures are converted and sent to their encoder at once, while sound gathers in a
 * pending list that is cut into encoder-sized frames. Both paths end in Encode, which hands
 * finished packets to the muxer. AddPicture, AddSound and Finish use the State unchecked, so Open
 * must have succeeded first, and a successful Finish drops it again.
 */
#include "zebconv/ffmpeg/movie_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace zebconv {

namespace {

constexpr int kSoundRate = 15750;

enum class Kind { kNone, kMkv, kMp4, kGif };

// Compares without regard to case, and the name must be longer than the extension: "a.MKV" is
// kMkv, but a bare ".mkv" is kNone.
Kind KindOf(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto ends = [&](const char* tail) {
    const size_t n = std::strlen(tail);
    return lower.size() > n && lower.compare(lower.size() - n, n, tail) == 0;
  };
  if (ends(".mkv")) return Kind::kMkv;
  if (ends(".mp4")) return Kind::kMp4;
  if (ends(".gif")) return Kind::kGif;
  return Kind::kNone;
}

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

// Owns every FFmpeg object of one movie. All pointers start as null and the free functions accept
// null, so Open may fail at any step and leave the clean-up to the destructor.
struct MovieWriter::State {
  Kind kind = Kind::kNone;
  AVFormatContext* out = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  int w = 0, h = 0;
  int64_t pictures = 0;
  int64_t soundPts = 0;             // in the encoder's samples
  // The scale depends on the encoder: whole 16-bit values for PCM, about -1 to 1 for AAC.
  std::vector<float> pending;       // resampled sound not yet in a frame
  bool headerWritten = false;

  // The file is closed before the format context is freed, because avformat_free_context does not
  // close it. No trailer is written here, so a movie dropped before Finish stays incomplete.
  ~State() {
    if (out != nullptr) {
      if (!(out->oformat->flags & AVFMT_NOFILE)) avio_closep(&out->pb);
      avformat_free_context(out);
    }
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    sws_freeContext(sws);
    swr_free(&swr);
    av_frame_free(&picture);
    av_frame_free(&sound);
    av_packet_free(&packet);
  }

  // Sends a frame (or the end, null) to an encoder and writes its packets.
  bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string* error) {
    int r = avcodec_send_frame(codec, frame);
    if (r < 0) {
      *error = "can not encode: " + ErrorText(r);
      return false;
    }
    // An encoder may hold frames back and later give several packets, so it is drained after each
    // frame. EAGAIN means it wants more input, AVERROR_EOF that it is empty after the null frame;
    // both are normal ends.
    while ((r = avcodec_receive_packet(codec, packet)) >= 0) {
      // The muxer may have chosen another time base when the header was written. At 30 pictures a
      // second, pts 45 becomes 1500 in a stream that counts milliseconds.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // The muxer takes over the packet's reference and leaves the packet blank, so it can be used
      // again without an unref.
      r = av_interleaved_write_frame(out, packet);
      if (r < 0) {
        *error = "can not write: " + ErrorText(r);
        return false;
      }
    }
    if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) {
      *error = "can not encode: " + ErrorText(r);
      return false;
    }
    return true;
  }

  // Encodes whole frames of the pending sound (all of it at the end).
  bool EncodeSound(bool end, std::string* error) {
    // A frame_size of 0 means that the encoder takes any number of samples, as PCM does. Open
    // allocates the sound frame by the same rule; the two must agree or the copy below would
    // overrun it.
    const int size = audio->frame_size > 0 ? audio->frame_size : 1024;
    // With 2500 samples pending and a size of 1024, two frames go out and 452 samples wait. At the
    // end these make a PCM frame of 452, or an AAC frame filled up with 572 zeros.
    while (pending.size() >= static_cast<size_t>(size) || (end && !pending.empty())) {
      const int n = std::min<int>(size, static_cast<int>(pending.size()));
      // The encoder may still hold a reference to the last frame's data; in that case this gives
      // the frame a buffer of its own before it is overwritten.
      if (av_frame_make_writable(sound) < 0) {
        *error = "out of memory";
        return false;
      }
      sound->nb_samples = audio->frame_size > 0 ? size : n;
      if (audio->sample_fmt == AV_SAMPLE_FMT_FLTP) {
        auto* dst = reinterpret_cast<float*>(sound->data[0]);
        std::fill(dst, dst + sound->nb_samples, 0.0f);
        std::copy(pending.begin(), pending.begin() + n, dst);
      } else {
        auto* dst = reinterpret_cast<int16_t*>(sound->data[0]);
        std::fill(dst, dst + sound->nb_samples, int16_t{0});
        // The cast loses nothing: AddSound stores whole numbers from -32768 to 32512 for this
        // format.
        for (int i = 0; i < n; ++i) dst[i] = static_cast<int16_t>(pending[i]);
      }
      pending.erase(pending.begin(), pending.begin() + n);
      sound->pts = soundPts;
      soundPts += sound->nb_samples;
      if (!Encode(audio, audioStream, sound, error)) return false;
    }
    return true;
  }
};

// Defined here, where State is complete, as the unique_ptr needs to destroy it.
MovieWriter::MovieWriter() = default;
MovieWriter::~MovieWriter() = default;

bool MovieWriter::Writes(const std::string& path) { return KindOf(path) != Kind::kNone; }

// The file is created only near the end, so a failure in the encoder setup leaves an existing file
// untouched. Calling it again drops the State of an earlier movie.
bool MovieWriter::Open(const std::string& file, const std::string& kindName, int w, int h,
                       int rateNum, int rateDen, bool withSound, std::string* error) {
  // FFmpeg's own lines stay out of the program's output, as in the movie
  // source: failures come back as the error line.
  av_log_set_level(AV_LOG_QUIET);
  s_ = std::make_unique<State>();
  State& s = *s_;
  s.kind = KindOf(kindName);
  s.w = w;
  s.h = h;
  // kNone also falls through to "gif" here, but is refused just below before the name is used.
  const char* format = s.kind == Kind::kMkv ? "matroska" : s.kind == Kind::kMp4 ? "mp4" : "gif";
  if (s.kind == Kind::kNone || w <= 0 || h <= 0 || rateNum <= 0 || rateDen <= 0) {
    *error = "'" + kindName + "' must end in .mp4, .mkv or .gif";
    return false;
  }
  // The format is passed by name, so the extension of `file` itself plays no part.
  if (avformat_alloc_output_context2(&s.out, nullptr, format, file.c_str()) < 0 || !s.out) {
    *error = "can not make a movie of the kind " + std::string(format);
    return false;
  }
  // The picture encoder.
  const AVCodecID videoId = s.kind == Kind::kMkv   ? AV_CODEC_ID_FFV1
                            : s.kind == Kind::kMp4 ? AV_CODEC_ID_H264
                                                   : AV_CODEC_ID_GIF;
  const AVCodec* videoCodec = avcodec_find_encoder(videoId);
  if (videoCodec == nullptr) {
    *error = std::string("no encoder for ") + avcodec_get_name(videoId);
    return false;
  }
  s.video = avcodec_alloc_context3(videoCodec);
  s.video->width = w;
  s.video->height = h;
  // The time base is the inverse of the rate, so that a pts simply counts pictures: at 30000/1001
  // one step lasts 1001/30000 of a second.
  s.video->time_base = AVRational{rateDen, rateNum};
  s.video->framerate = AVRational{rateNum, rateDen};
  // BGR0 keeps the RGB values exact for FFV1, YUV420P halves the colour resolution both ways, and
  // RGB8 packs a pixel into one byte, hence 256 colours.
  s.video->pix_fmt = s.kind == Kind::kMkv   ? AV_PIX_FMT_BGR0
                     : s.kind == Kind::kMp4 ? AV_PIX_FMT_YUV420P
                                            : AV_PIX_FMT_RGB8;
  s.video->gop_size = 30;
  if (s.kind == Kind::kMp4) {
    av_opt_set(s.video->priv_data, "crf", "18", 0);
    av_opt_set(s.video->priv_data, "preset", "medium", 0);
  }
  // Such containers keep the codec's setup data in their header. The flag must be set before the
  // encoder is opened, which produces that data for the stream parameters copied afterwards.
  if (s.out->oformat->flags & AVFMT_GLOBALHEADER) s.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int r = avcodec_open2(s.video, videoCodec, nullptr);
  if (r < 0) {
    *error = std::string("can not open the encoder ") + videoCodec->name + ": " + ErrorText(r);
    return false;
  }
  s.videoStream = avformat_new_stream(s.out, nullptr);
  avcodec_parameters_from_context(s.videoStream->codecpar, s.video);
  s.videoStream->time_base = s.video->time_base;
  s.videoStream->avg_frame_rate = s.video->framerate;
  // Both sizes are equal, so only the pixel format changes.
  s.sws = sws_getContext(w, h, AV_PIX_FMT_BGR0, w, h, s.video->pix_fmt, SWS_POINT, nullptr,
                         nullptr, nullptr);
  s.picture = av_frame_alloc();
  s.packet = av_packet_alloc();
  if (s.sws == nullptr || s.picture == nullptr || s.packet == nullptr) {
    *error = "out of memory";
    return false;
  }
  s.picture->format = s.video->pix_fmt;
  s.picture->width = w;
  s.picture->height = h;
  if (av_frame_get_buffer(s.picture, 0) < 0) {
    *error = "out of memory";
    return false;
  }

  // The sound encoder: 16-bit PCM at the ZEB rate in Matroska, AAC at 48 kHz in MP4.
  if (withSound && s.kind != Kind::kGif) {
    const AVCodecID audioId = s.kind == Kind::kMkv ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_AAC;
    const AVCodec* audioCodec = avcodec_find_encoder(audioId);
    if (audioCodec == nullptr) {
      *error = std::string("no encoder for ") + avcodec_get_name(audioId);
      return false;
    }
    s.audio = avcodec_alloc_context3(audioCodec);
    s.audio->sample_fmt = s.kind == Kind::kMkv ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
    s.audio->sample_rate = s.kind == Kind::kMkv ? kSoundRate : 48000;
    av_channel_layout_default(&s.audio->ch_layout, 1);
    s.audio->time_base = AVRational{1, s.audio->sample_rate};
    s.audio->bit_rate = s.kind == Kind::kMp4 ? 96000 : 0;
    if (s.out->oformat->flags & AVFMT_GLOBALHEADER) s.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = avcodec_open2(s.audio, audioCodec, nullptr);
    if (r < 0) {
      *error = std::string("can not open the encoder ") + audioCodec->name + ": " + ErrorText(r);
      return false;
    }
    s.audioStream = avformat_new_stream(s.out, nullptr);
    avcodec_parameters_from_context(s.audioStream->codecpar, s.audio);
    s.audioStream->time_base = s.audio->time_base;
    s.sound = av_frame_alloc();
    s.sound->format = s.audio->sample_fmt;
    s.sound->sample_rate = s.audio->sample_rate;
    av_channel_layout_copy(&s.sound->ch_layout, &s.audio->ch_layout);
    s.sound->nb_samples = s.audio->frame_size > 0 ? s.audio->frame_size : 1024;
    if (av_frame_get_buffer(s.sound, 0) < 0) {
      *error = "out of memory";
      return false;
    }
    // Only MP4 gets a resampler; AddSound and Finish take a null swr to mean that samples pass at
    // their own rate.
    if (s.kind == Kind::kMp4) {
      AVChannelLayout mono;
      av_channel_layout_default(&mono, 1);
      if (swr_alloc_set_opts2(&s.swr, &mono, AV_SAMPLE_FMT_FLT, 48000, &mono, AV_SAMPLE_FMT_FLT,
                              kSoundRate, 0, nullptr) < 0 ||
          swr_init(s.swr) < 0) {
        *error = "can not resample the sound";
        return false;
      }
    }
  }

  if (!(s.out->oformat->flags & AVFMT_NOFILE)) {
    r = avio_open(&s.out->pb, file.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) {
      *error = "can not write '" + file + "': " + ErrorText(r);
      return false;
    }
  }
  // All streams must exist by now. This call may replace their time bases, which is why Encode
  // rescales each packet.
  r = avformat_write_header(s.out, nullptr);
  if (r < 0) {
    *error = "can not write '" + file + "': " + ErrorText(r);
    return false;
  }
  s.headerWritten = true;
  return true;
}

bool MovieWriter::AddPicture(const uint32_t* pixels, std::string* error) {
  State& s = *s_;
  if (av_frame_make_writable(s.picture) < 0) {
    *error = "out of memory";
    return false;
  }
  // 0x00RRGGBB in memory order is B, G, R, 0 on a little-endian machine: BGR0.
  const uint8_t* src[4] = {reinterpret_cast<const uint8_t*>(pixels), nullptr, nullptr, nullptr};
  const int stride[4] = {s.w * 4, 0, 0, 0};
  sws_scale(s.sws, src, stride, 0, s.h, s.picture->data, s.picture->linesize);
  // Numbered from 0 without gaps, so each picture lasts exactly one step of the time base.
  s.picture->pts = s.pictures++;
  return s.Encode(s.video, s.videoStream, s.picture, error);
}

// Sound for a movie without a sound encoder is dropped and counts as success. Samples short of a
// whole frame stay pending until the next call or Finish.
bool MovieWriter::AddSound(const uint8_t* samples, int count, std::string* error) {
  State& s = *s_;
  if (s.audio == nullptr || count <= 0) return true;
  if (s.swr == nullptr) {
    // Back to 16 bits exactly: (u8 - 128) * 256.
    for (int i = 0; i < count; ++i) s.pending.push_back(static_cast<float>((samples[i] - 128) * 256));
  } else {
    // Room for the resampled count and a margin: 1575 samples give 4800 + 64. The size_t cast
    // comes first so that the product is not computed in int.
    std::vector<float> in(count), out(static_cast<size_t>(count) * 48000 / kSoundRate + 64);
    // Maps 0 to -1, 128 to 0 and 255 to just under 1.
    for (int i = 0; i < count; ++i) in[i] = (samples[i] - 128) / 128.0f;
    const uint8_t* inData[1] = {reinterpret_cast<const uint8_t*>(in.data())};
    uint8_t* outData[1] = {reinterpret_cast<uint8_t*>(out.data())};
    const int made = swr_convert(s.swr, outData, static_cast<int>(out.size()), inData, count);
    if (made < 0) {
      *error = "can not resample the sound";
      return false;
    }
    s.pending.insert(s.pending.end(), out.begin(), out.begin() + made);
  }
  return s.EncodeSound(false, error);
}

// The order matters: the resampler's tail must join the pending sound before that is encoded, and
// both encoders must be drained before the trailer is written. On failure the State stays until
// the next Open or the destructor.
bool MovieWriter::Finish(std::string* error) {
  State& s = *s_;
  if (s.audio != nullptr) {
    if (s.swr != nullptr) {
      std::vector<float> out(4096);
      uint8_t* outData[1] = {reinterpret_cast<uint8_t*>(out.data())};
      // Null input makes the resampler hand out the samples its filter still holds.
      const int made = swr_convert(s.swr, outData, static_cast<int>(out.size()), nullptr, 0);
      if (made > 0) s.pending.insert(s.pending.end(), out.begin(), out.begin() + made);
    }
    if (!s.EncodeSound(true, error) || !s.Encode(s.audio, s.audioStream, nullptr, error)) {
      return false;
    }
  }
  if (!s.Encode(s.video, s.videoStream, nullptr, error)) return false;
  const int r = av_write_trailer(s.out);
  if (r < 0) {
    *error = "can not write: " + ErrorText(r);
    return false;
  }
  // Closing writes out the bytes still buffered, so a full disk may show only here. It also sets
  // pb to null, so the destructor does not close the file twice.
  if (!(s.out->oformat->flags & AVFMT_NOFILE) && avio_closep(&s.out->pb) < 0) {
    *error = "can not write the movie";
    return false;
  }
  s_.reset();
  return true;
}

}  // namespace zebconv
