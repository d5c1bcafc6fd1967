#include "zebconv/ffmpeg/audio_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "zebconv/console.h"
#include "zebconv/ffmpeg/ffmpeg_buffer.h"
#include "zebconv/ffmpeg/movie_input.h"
#include "zebconv/ffmpeg/sound_rate.h"
#include "zebconv/sound_supply.h"
#include "zebformat/frame.h"

namespace zebconv {

namespace {

// Sample rates outside this range are not sound; the resampler's filter
// grows with the ratio, so absurd rates would cost absurd memory.
constexpr int kMinSampleRate = 1;
constexpr int kMaxSampleRate = 1000000;
// A decoded frame is resampled in slices that give about this many samples,
// so a chunk stays small whatever the source rate.
constexpr int64_t kSliceSamples = 65536;

}  // namespace

// The FFmpeg side of the sound: the demuxer, decoder and resampler, handing
// out converted chunks.
class AudioSource final : public SoundChunkSource {
 public:
  AudioSource(Console& console, MovieInputs& inputs, std::atomic<int>* breaches)
      : console_(console), inputs_(inputs), guards_(breaches) {}
  ~AudioSource() override { Release(); }
  AudioSource(const AudioSource&) = delete;
  AudioSource& operator=(const AudioSource&) = delete;

  AVFormatContext* file = nullptr;
  int index = -1;
  AVRational timeBase{1, 1};
  AVCodecContext* decoder = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  bool frameHeld = false;  // `frame` has samples not yet resampled
  int frameOffset = 0;
  // Where the next decoded frame is due, in samples at `dueRate` (none
  // before the first frame), and a decoded frame waiting behind the
  // silence that fills a gap before it.
  int64_t due = AV_NOPTS_VALUE;
  int dueRate = 0;
  int64_t longest = 0;  // the longest frame seen at dueRate
  // Where the stamps put the end of the last frame, in samples at dueRate.
  int64_t stampedEnd = AV_NOPTS_VALUE;
  bool rateChanged = false;  // the sound's rate has changed on the way
  AVFrame* later = nullptr;
  bool laterHeld = false;
  bool flushSent = false;
  bool tailDone = false;
  // The clock: the first picture's time, and what placing the first frame
  // of sound against it left to do (silence in output samples to hand out
  // first, or source samples to drop).
  int64_t origin = 0;
  AVRational originBase{0, 1};
  bool placed = false;
  int64_t leadSilence = 0;
  // Where the time line restarts, and the offset of the last packet read.
  std::vector<TimeJump> jumps;
  int64_t packetOffset = 0;
  int64_t dropSamples = 0;
  // What the resampler was set up for.
  int inFormat = -1;
  int inRate = 0;
  AVChannelLayout inLayout{};
  // Deliberate sound: floating-point samples from a resampler of a steep
  // filter, for the finishing in sound_finish.h, instead of FFmpeg's own
  // 8-bit ones.
  bool floatOut = false;
  int SampleBytes() const { return floatOut ? static_cast<int>(sizeof(float)) : 1; }

  Result NextChunk(std::vector<uint8_t>& out) override;
  void Release();
  bool SetUpResampler(int format, int rate, const AVChannelLayout& layout);

 private:
  Result Fail(const char* message) {
    console_.ErrText("%s", message);
    return Result::kFailed;
  }
  Console& console_;
  MovieInputs& inputs_;
  GuardCount guards_;
  bool ReadPacket();
  int64_t GapBefore(const AVFrame* f);
  void Place(const AVFrame* f);
  Result LeadSilence(std::vector<uint8_t>& out);
  bool MakeSilence(int64_t n, const AVFrame* like);
  Result TakeFrame(std::vector<uint8_t>& out);
  Result ResampleSlice(std::vector<uint8_t>& out);
  Result ResamplerTail(std::vector<uint8_t>& out);
  Result ConvertInto(std::vector<uint8_t>& out, int room, const uint8_t** in, int count);
};

namespace {

// A layout that only counts its channels gets the usual layout for that
// count, so that the resampler can mix it.
bool NormalLayout(const AVChannelLayout& layout, AVChannelLayout* out) {
  if (layout.nb_channels <= 0) return false;
  if (layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(out, layout.nb_channels);
    return true;
  }
  return av_channel_layout_copy(out, &layout) >= 0;
}

// Whether the resampler was set up for frames like `frame`.
bool SameInput(const AudioSource& a, const AVFrame* frame) {
  if (a.resampler == nullptr || frame->format != a.inFormat || frame->sample_rate != a.inRate) {
    return false;
  }
  AVChannelLayout layout{};
  bool same = NormalLayout(frame->ch_layout, &layout) &&
              av_channel_layout_compare(&layout, &a.inLayout) == 0;
  av_channel_layout_uninit(&layout);
  return same;
}

}  // namespace

bool AudioSource::SetUpResampler(int format, int rate, const AVChannelLayout& layout) {
  swr_free(&resampler);
  av_channel_layout_uninit(&inLayout);
  inFormat = -1;
  inRate = 0;
  if (rate < kMinSampleRate || rate > kMaxSampleRate) return false;
  if (!NormalLayout(layout, &inLayout)) return false;
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  const AVSampleFormat outFormat = floatOut ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_U8;
  // Deliberate sound is resampled by soxr: flat to 7 kHz, and what lies
  // above 7875 Hz folds back at more than 100 dB down.
  if (swr_alloc_set_opts2(&resampler, &mono, outFormat, zebformat::kSampleRate, &inLayout,
                          static_cast<AVSampleFormat>(format), rate, 0, nullptr) < 0 ||
      (floatOut && av_opt_set_int(resampler, "resampler", SWR_ENGINE_SOXR, 0) < 0) ||
      swr_init(resampler) < 0) {
    swr_free(&resampler);
    return false;
  }
  inFormat = format;
  inRate = rate;
  return true;
}

bool AudioSource::ReadPacket() {
  for (;;) {
    av_packet_unref(packet);
    // A read error counts as the end of the sound.
    if (av_read_frame(file, packet) < 0) return false;
    if (packet->stream_index != index) continue;
    if (!jumps.empty()) {
      packetOffset = OffsetAt(jumps, packet->pos, packetOffset);
      const int64_t moved = av_rescale_q(packetOffset, AV_TIME_BASE_Q, timeBase);
      if (packet->pts != AV_NOPTS_VALUE) packet->pts += moved;
      if (packet->dts != AV_NOPTS_VALUE) packet->dts += moved;
    }
    return true;
  }
}

SoundChunkSource::Result AudioSource::ResampleSlice(std::vector<uint8_t>& out) {
  if (!SameInput(*this, frame)) {
    if (!SetUpResampler(frame->format, frame->sample_rate, frame->ch_layout)) {
      return Fail("convert error\n");
    }
  }
  const AVSampleFormat format = static_cast<AVSampleFormat>(frame->format);
  const int channels = frame->ch_layout.nb_channels;
  const int bytes = av_get_bytes_per_sample(format);
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  int64_t sliceLimit = std::max<int64_t>(1, kSliceSamples * inRate / zebformat::kSampleRate);
  int count = static_cast<int>(std::min<int64_t>(frame->nb_samples - frameOffset, sliceLimit));

  std::vector<const uint8_t*> in(planar ? channels : 1);
  for (size_t c = 0; c < in.size(); ++c) {
    size_t offset = static_cast<size_t>(frameOffset) * bytes * (planar ? 1 : channels);
    in[c] = frame->extended_data[c] + offset;
  }
  int room = swr_get_out_samples(resampler, count);
  if (room < 0) return Fail("convert error\n");
  Result converted = ConvertInto(out, room, in.data(), count);
  if (converted != Result::kChunk) return converted;
  frameOffset += count;
  if (frameOffset >= frame->nb_samples) {
    frameHeld = false;
    av_frame_unref(frame);
  }
  return Result::kChunk;
}

SoundChunkSource::Result AudioSource::ResamplerTail(std::vector<uint8_t>& out) {
  tailDone = true;
  if (resampler == nullptr) return Result::kChunk;
  int room = swr_get_out_samples(resampler, 0);
  if (room <= 0) return Result::kChunk;
  return ConvertInto(out, room, nullptr, 0);
}

// Runs the resampler into `out`, which may take `room` samples: FFmpeg's
// padding after them, then a guard that must come back untouched. `in`
// nullptr drains what the resampler still holds.
SoundChunkSource::Result AudioSource::ConvertInto(std::vector<uint8_t>& out, int room,
                                                  const uint8_t** in, int count) {
  try {
    // FFmpeg's padding after what it is asked to write, then a guard.
    out.resize(static_cast<size_t>(room) * SampleBytes() + FfmpegBuffer::kPadding +
               FfmpegBuffer::kGuard);
  } catch (const std::bad_alloc&) {
    return Fail("can not allocate memory\n");
  }
  uint8_t* dst = out.data();
  const size_t bytes = static_cast<size_t>(room) * SampleBytes();
  FfmpegBuffer::SetGuard(dst + bytes + FfmpegBuffer::kPadding);
  int got = swr_convert(resampler, &dst, room, in, count);
  if (got < 0 || got > room || !guards_.Check(dst + bytes + FfmpegBuffer::kPadding))
    return Fail("convert error\n");
  out.resize(static_cast<size_t>(got) * SampleBytes());
  return Result::kChunk;
}

// Sound keeps its place in time: a packet that does not decode (or that
// the decoder drops without a word) leaves a gap in the stamps of the
// frames after it, and the gap is filled with silence, so that later sound
// does not move earlier. A lost packet shows only as a gap of its own
// length, so a gap counts once it is more than half the longest frame seen;
// smaller differences are jitter of the stamps (Vorbis in Ogg stamps a
// switch between long and short blocks a quarter of their difference off,
// which is less than half a long block) and insert nothing. Gaps of over a
// minute are not sound that is lost. Sound stamped that much before what
// was given already loses the overlap.
int64_t AudioSource::GapBefore(const AVFrame* f) {
  const int64_t n = f->nb_samples;
  // Where the rate changes, what was given and where the stamps were go on
  // counted at the new rate, so that a join of another rate drops its
  // overlap (or fills its gap) as any join does.
  if (dueRate > 0 && f->sample_rate > 0 && f->sample_rate != dueRate) {
    rateChanged = true;
    due = SamplesAtRate(due, dueRate, f->sample_rate);
    stampedEnd = SamplesAtRate(stampedEnd, dueRate, f->sample_rate);
    dueRate = f->sample_rate;
    longest = 0;
  }
  int64_t t = AV_NOPTS_VALUE;
  if (rateChanged && StampCountedAtAnotherRate(f, timeBase)) {
    // Once the rate has changed, stamps the demuxer counted on at the old
    // rate are no stamps (see sound_rate.h): such a frame follows the one
    // before it in the stamps' time.
    t = stampedEnd;
  } else if (f->best_effort_timestamp != AV_NOPTS_VALUE && f->sample_rate > 0) {
    t = av_rescale_q(f->best_effort_timestamp, timeBase, AVRational{1, f->sample_rate});
  }
  stampedEnd = AV_NOPTS_VALUE;
  if (t == AV_NOPTS_VALUE) {
    if (due != AV_NOPTS_VALUE) due += n;
    return 0;
  }
  // Stamps come from the file: one beyond a few thousand years (or the
  // rescale's overflow mark) says nothing about gaps, and keeping them
  // small keeps the differences below from overflowing.
  constexpr int64_t kFarStamp = int64_t{1} << 50;
  if (t < -kFarStamp || t > kFarStamp) {
    due = AV_NOPTS_VALUE;
    return 0;
  }
  stampedEnd = t + n;
  if (dueRate != f->sample_rate) longest = 0;
  longest = std::max(longest, n);
  int64_t gap = 0;
  if (due != AV_NOPTS_VALUE && dueRate == f->sample_rate) {
    const int64_t jitter = std::max<int64_t>(longest / 2, 16);
    const int64_t minute = int64_t{f->sample_rate} * 60;
    gap = t - due;
    if (gap < -jitter && gap > -minute) {
      // Sound stamped well before the sound already given (where a joined
      // file goes on): the part that overlaps is dropped, so that the rest
      // keeps its place.
      dropSamples += std::min(-gap, n);
      due = std::max(due, t + n);
      return 0;
    }
    if (gap <= jitter || gap > minute) gap = 0;
    due = std::max(due, t) + n;
  } else {
    due = t + n;
  }
  dueRate = f->sample_rate;
  return gap;
}

// Sound and picture keep one clock: the first frame of sound is placed
// against the first picture by their presentation times (which FFmpeg gives
// with the stream's start, its edit list and skipped samples taken into
// account). Sound that starts later is preceded by silence; sound that
// starts earlier loses its early part.
void AudioSource::Place(const AVFrame* f) {
  placed = true;
  if (f->best_effort_timestamp == AV_NOPTS_VALUE || f->sample_rate <= 0) return;
  const double lead = f->best_effort_timestamp * av_q2d(timeBase) - origin * av_q2d(originBase);
  // Stamps a day apart are no movie's streams.
  constexpr double kFarLead = 86400;
  if (!(lead > -kFarLead && lead < kFarLead)) return;
  if (lead > 0) leadSilence = std::llround(lead * zebformat::kSampleRate);
  if (lead < 0) dropSamples = std::llround(-lead * f->sample_rate);
}

SoundChunkSource::Result AudioSource::LeadSilence(std::vector<uint8_t>& out) {
  const int64_t n = std::min<int64_t>(leadSilence, kSilenceBytes);
  try {
    // Silence in floating point is all zero bytes.
    out.assign(static_cast<size_t>(n) * SampleBytes(),
               floatOut ? uint8_t{0} : static_cast<uint8_t>(zebformat::kSilence));
  } catch (const std::bad_alloc&) {
    return Fail("can not allocate memory\n");
  }
  leadSilence -= n;
  return Result::kChunk;
}

// Makes `frame` n samples of silence in the format of `like`.
bool AudioSource::MakeSilence(int64_t n, const AVFrame* like) {
  av_frame_unref(frame);
  frame->format = like->format;
  frame->sample_rate = like->sample_rate;
  frame->nb_samples = static_cast<int>(n);
  if (av_channel_layout_copy(&frame->ch_layout, &like->ch_layout) < 0 ||
      av_frame_get_buffer(frame, 0) < 0 ||
      av_samples_set_silence(frame->extended_data, 0, frame->nb_samples,
                             like->ch_layout.nb_channels,
                             static_cast<AVSampleFormat>(like->format)) < 0) {
    av_frame_unref(frame);
    return false;
  }
  return true;
}

// Starts on the frame just decoded into `frame`, after the silence of a
// gap before it.
SoundChunkSource::Result AudioSource::TakeFrame(std::vector<uint8_t>& out) {
  if (!placed) Place(frame);
  const int64_t gap = GapBefore(frame);
  if (dropSamples > 0) {
    // Sound from before the first picture, or given already.
    if (dropSamples >= frame->nb_samples) {
      dropSamples -= frame->nb_samples;
      av_frame_unref(frame);
      return Result::kChunk;
    }
    frameHeld = true;
    frameOffset = static_cast<int>(dropSamples);
    dropSamples = 0;
    return ResampleSlice(out);
  }
  if (gap > 0) {
    av_frame_move_ref(later, frame);
    if (MakeSilence(gap, later)) {
      laterHeld = true;
    } else {
      av_frame_move_ref(frame, later);
    }
  }
  frameHeld = true;
  frameOffset = 0;
  if (leadSilence > 0) return LeadSilence(out);
  return ResampleSlice(out);
}

// One chunk is what one decoded frame gives (a very long frame is cut into
// slices). After the last frame comes the resampler's tail, then the end.
SoundChunkSource::Result AudioSource::NextChunk(std::vector<uint8_t>& out) {
  out.clear();
  if (leadSilence > 0) return LeadSilence(out);
  if (frameHeld) return ResampleSlice(out);
  if (laterHeld) {
    laterHeld = false;
    av_frame_move_ref(frame, later);
    frameHeld = true;
    frameOffset = 0;
    return ResampleSlice(out);
  }
  for (;;) {
    int r = avcodec_receive_frame(decoder, frame);
    if (r == 0) {
      if (frame->nb_samples <= 0) continue;
      return TakeFrame(out);
    }
    if (r == AVERROR_EOF) break;
    if (r == AVERROR(ENOMEM)) return Fail("convert error\n");
    // A decoding error brings no sound; the decoder goes on with the next
    // packet (each one is taken once, so this ends).
    if (r != AVERROR(EAGAIN) && !flushSent) continue;
    if (flushSent) break;
    if (!ReadPacket()) {
      avcodec_send_packet(decoder, nullptr);
      flushSent = true;
      continue;
    }
    r = avcodec_send_packet(decoder, packet);
    if (r == AVERROR(ENOMEM)) {
      av_packet_unref(packet);
      return Fail("convert error\n");
    }
    // A packet that does not decode is skipped; the gap it leaves is
    // filled before the next frame.
    av_packet_unref(packet);
  }
  if (!tailDone) return ResamplerTail(out);
  return Result::kEnded;
}

void AudioSource::Release() {
  swr_free(&resampler);
  av_channel_layout_uninit(&inLayout);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  inputs_.CloseMovieInput(&file);
  index = -1;
  frameHeld = false;
  frameOffset = 0;
  due = AV_NOPTS_VALUE;
  dueRate = 0;
  longest = 0;
  stampedEnd = AV_NOPTS_VALUE;
  rateChanged = false;
  laterHeld = false;
  av_frame_free(&later);
  flushSent = tailDone = false;
  origin = 0;
  originBase = AVRational{0, 1};
  placed = false;
  leadSilence = dropSamples = 0;
  jumps.clear();
  packetOffset = 0;
  inFormat = -1;
  inRate = 0;
}


MovieSound::MovieSound(Console& console, MovieInputs& inputs, std::atomic<int>* breaches)
    : console_(console), inputs_(inputs), breaches_(breaches) {
  supply_.console = &console_;
}

MovieSound::~MovieSound() { CloseSound(); }

bool MovieSound::OpenSound(const char* path, const AVFormatContext* movie, int64_t origin,
                           AVRational originBase, const std::vector<TimeJump>& jumps,
                           int index) {
  CloseSound();
  if (index < 0 || static_cast<unsigned>(index) >= movie->nb_streams) {
    console_.OutText("can not get audio stream\n");
    return true;
  }
  if (!Prepare(audio_, path, movie, index, origin, originBase, jumps)) {
    CloseSound();
    return false;
  }
  if (mode_ == SoundMode::kPlain) {
    supply_.source = audio_.get();
    return true;
  }
  try {
    path_ = path;
    jumps_ = jumps;
    // -HIFI finishes the sound as it is; -LOUD once Normalise has measured it.
    if (mode_ == SoundMode::kHifi) finished_.reset(new FinishedSound(*audio_, 0, false, &console_));
  } catch (const std::bad_alloc&) {
    console_.ErrText("can not allocate WAVEFORMAT\n");
    CloseSound();
    return false;
  }
  movie_ = movie;
  index_ = index;
  origin_ = origin;
  originNum_ = originBase.num;
  originDen_ = originBase.den;
  supply_.source = finished_.get();
  return true;
}

bool MovieSound::Normalise(int64_t skip, int64_t samples, const std::function<bool()>& stop) {
  unmetered_ = mode_ == SoundMode::kPlain ? 0 : std::max<int64_t>(skip, 0);
  if (mode_ != SoundMode::kLoud || audio_ == nullptr || finished_ != nullptr) return true;
  // The measuring pass reads the run's own sound, up to the samples the
  // conversion hands out, and holds what it read for the run. Once that
  // grows beyond heldBytes_ it lets it go and reads on from the source it
  // has, and the run gets a fresh source that decodes the sound again.
  std::deque<std::vector<uint8_t>> held;
  size_t heldBytes = 0;
  std::unique_ptr<AudioSource> measuring;  // once the sound is not held
  LoudnessMeter loudness(zebformat::kSampleRate);
  TruePeakMeter peak;
  std::vector<uint8_t> chunk;
  std::vector<float> measured;  // the part of a chunk measured
  for (int64_t left = samples, drop = unmetered_; left > 0;) {
    if (stop && stop()) break;
    const SoundChunkSource::Result r =
        (measuring != nullptr ? *measuring : *audio_).NextChunk(chunk);
    if (r == SoundChunkSource::Result::kFailed) return false;
    if (r == SoundChunkSource::Result::kEnded) break;
    const int64_t got = static_cast<int64_t>(chunk.size() / sizeof(float));
    const int64_t from = std::min(drop, got);
    drop -= from;
    const int64_t n = std::min(left, got - from);
    if (n > 0) {
      try {
        measured.resize(static_cast<size_t>(n));
      } catch (const std::bad_alloc&) {
        console_.ErrText("can not allocate memory\n");
        return false;
      }
      std::memcpy(measured.data(), chunk.data() + from * sizeof(float),
                  measured.size() * sizeof(float));
      loudness.Add(measured.data(), measured.size());
      peak.Add(measured.data(), measured.size());
    }
    left -= n;
    if (measuring != nullptr) continue;
    heldBytes += chunk.size();
    if (heldBytes <= heldBytes_) {
      try {
        held.push_back(std::move(chunk));
        chunk = std::vector<uint8_t>();
        continue;
      } catch (const std::bad_alloc&) {
      }
    }
    held.clear();
    measuring = std::move(audio_);
    if (!Prepare(audio_, path_.c_str(), movie_, index_, origin_,
                 AVRational{originNum_, originDen_}, jumps_)) {
      return false;
    }
  }
  measuring.reset();
  sourceLoudness_ = loudness.Integrated();
  sourceTruePeak_ = peak.Peak();
  gainDb_ = LoudnessGain(sourceLoudness_);
  // The limiter only where the gain takes a peak of the clip over its
  // ceiling; below it, it would leave every sample as it is.
  const bool limit = sourceTruePeak_ * std::pow(10.0, gainDb_ / 20.0) > kLimiterCeiling;
  held_.reset(new (std::nothrow) HeldChunks(std::move(held), *audio_));
  if (held_ != nullptr) {
    finished_.reset(new (std::nothrow) FinishedSound(*held_, gainDb_, limit, &console_));
  }
  if (finished_ == nullptr) {
    console_.ErrText("can not allocate memory\n");
    return false;
  }
  supply_.source = finished_.get();
  return true;
}

bool MovieSound::Prepare(std::unique_ptr<AudioSource>& into, const char* path,
                         const AVFormatContext* movie, int index, int64_t origin,
                         AVRational originBase, const std::vector<TimeJump>& jumps) {
  into.reset(new (std::nothrow) AudioSource(console_, inputs_, breaches_));
  if (into == nullptr) {
    console_.ErrText("can not allocate WAVEFORMAT\n");
    return false;
  }
  AudioSource& a = *into;
  a.floatOut = mode_ != SoundMode::kPlain;
  const AVCodecParameters* par = movie->streams[index]->codecpar;
  // The sound is read through a demuxer of its own, from its first sample.
  // Containers without a header (MPEG program streams) name their streams
  // only as packets arrive; probing finds them in the same order as for the
  // movie, and the packets it reads stay queued for the reads that follow.
  if (inputs_.OpenMovieInput(&a.file, path) < 0 ||
      (((a.file->ctx_flags & AVFMTCTX_NOHEADER) != 0 ||
        static_cast<unsigned>(index) >= a.file->nb_streams) &&
       avformat_find_stream_info(a.file, nullptr) < 0) ||
      static_cast<unsigned>(index) >= a.file->nb_streams ||
      a.file->streams[index]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO ||
      a.file->streams[index]->codecpar->codec_id != par->codec_id) {
    console_.ErrText("can not get audio format size\n");
    return false;
  }
  a.index = index;
  a.origin = origin;
  a.originBase = originBase;
  try {
    a.jumps = jumps;
  } catch (const std::bad_alloc&) {
    console_.ErrText("can not allocate WAVEFORMAT\n");
    return false;
  }
  a.timeBase = a.file->streams[index]->time_base;
  for (unsigned i = 0; i < a.file->nb_streams; ++i) {
    if (static_cast<int>(i) != index) a.file->streams[i]->discard = AVDISCARD_ALL;
  }
  SkipPayloads(a.file);
  if (par->sample_rate < kMinSampleRate || par->sample_rate > kMaxSampleRate ||
      par->ch_layout.nb_channels <= 0) {
    console_.ErrText("can not get audio format\n");
    return false;
  }
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  a.decoder = avcodec_alloc_context3(codec);
  a.packet = av_packet_alloc();
  a.frame = av_frame_alloc();
  a.later = av_frame_alloc();
  if (a.decoder == nullptr || a.packet == nullptr || a.frame == nullptr || a.later == nullptr) {
    console_.ErrText("can not allocate WAVEFORMAT\n");
    return false;
  }
  // First stage: the decoder, to plain samples at the source rate.
  int r = codec == nullptr ? AVERROR_DECODER_NOT_FOUND
                           : avcodec_parameters_to_context(a.decoder, par);
  if (r >= 0) {
    a.decoder->pkt_timebase = movie->streams[index]->time_base;
    r = avcodec_open2(a.decoder, codec, nullptr);
  }
  if (r < 0) {
    console_.ErrText("can not open acm stream1 %d %d\n", r, 512);
    return false;
  }
  // Second stage: the resampler to 15750 Hz 8-bit mono. A decoder that
  // names its sample format only with its first frame gets it then.
  if (a.decoder->sample_fmt != AV_SAMPLE_FMT_NONE) {
    int rate = a.decoder->sample_rate > 0 ? a.decoder->sample_rate : par->sample_rate;
    const AVChannelLayout& layout =
        a.decoder->ch_layout.nb_channels > 0 ? a.decoder->ch_layout : par->ch_layout;
    if (!a.SetUpResampler(a.decoder->sample_fmt, rate, layout)) {
      console_.ErrText("can not open acm stream2\n");
      return false;
    }
  }
  return true;
}

void MovieSound::CloseSound() {
  FreeSoundBuffer(supply_);
  supply_ = SoundSupply();
  supply_.console = &console_;
  finished_.reset();
  held_.reset();
  audio_.reset();
  meter_ = SoundMeter();
  gainDb_ = 0;
  sourceLoudness_ = sourceTruePeak_ = 0;
  unmetered_ = 0;
  movie_ = nullptr;
  index_ = -1;
  jumps_.clear();
}

bool MovieSound::ReadAudio(uint8_t* dest, int n) {
  if (!zebconv::ReadAudio(supply_, dest, n)) return false;
  if (mode_ == SoundMode::kPlain) return true;
  const int64_t left = std::min<int64_t>(unmetered_, n);
  unmetered_ -= left;
  meter_.Add(dest + left, static_cast<size_t>(n - left));
  return true;
}

}  // namespace zebconv
