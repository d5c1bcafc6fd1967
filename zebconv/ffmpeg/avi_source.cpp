#include "zebconv/ffmpeg/avi_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "zebconv/console.h"
#include "zebconv/ffmpeg/ahead_decoder.h"
#include "zebconv/jpeg_tables.h"
#include "zebconv/orientation.h"
#include "zebconv/pixel_aspect.h"
#include "zebconv/ffmpeg/picture_convert.h"
#include "zebconv/ffmpeg/still_picture.h"
#include "zebconv/ffmpeg/stream_choice.h"
#include "zebconv/scale.h"
#include "zebconv/time_place.h"
#include "zebconv/timeline.h"

namespace zebconv {

namespace {

// Source pictures larger than this are refused: a turned picture is
// converted to 24 bits whole before it is scaled.
constexpr int kMaxSourceSide = 32768;
constexpr int64_t kMaxSourceBytes = int64_t{256} << 20;
// The longest a source frame may last, in seconds.
constexpr int64_t kMaxSecondsPerFrame = 3600;
// A request this many frames beyond the next packet seeks (when the index
// has a key frame in between) instead of reading forward.
constexpr int64_t kSeekDistance = 8;
// How far a key frame of a codec that reorders may be shown after its
// decoding stamp (the most pictures such codecs hold back): a jump goes to
// a key frame at least this far before the wanted picture.
constexpr int64_t kReorderMargin = 16;
constexpr int64_t kNoPosition = INT64_MIN;
// Bad pictures a drained decoder may still report before it is taken as
// finished.
constexpr int kMaxErrorsAfterFlush = 64;
// Pictures larger than this (in pixels) are decoded with two frame threads
// at most.
constexpr int64_t kMaxFrameThreadPixels = int64_t{4} << 20;
// Packets read ahead of the decoder at most: enough to see past the pictures
// a codec that reorders holds back, to know which of them are shown.
constexpr int kMaxAhead = 16;
// Output frames looked through for the first one a picture could be shown
// in; a picture further ahead than that is decoded.
constexpr int kMaxFramesAhead = 64;
// How far (seconds, bytes) a file is looked into again for the size of
// pictures that come seconds apart.
constexpr int64_t kLongerLook = 120;
constexpr int64_t kLongerLookBytes = int64_t{64} << 20;

// The place of a picture or packet on the time line, counted in frames at
// the stream's average rate, exactly (time_place.h).
using Instant = Place;

// The place of the output frame a stepper is at.
Instant PlaceOf(const FrameStepper& step) {
  return Instant{step.source(), step.part(), step.unit()};
}

}  // namespace

// The state of one open source (the video side; the sound has its own).
struct VideoSource {
  explicit VideoSource(MovieSource& owner)
      : console(&owner.console()),
        inputs(&owner.inputs_),
        sound(&owner.sound_),
        converter(&owner.guardBreaches_),
        guards(&owner.guardBreaches_),
        scaler(owner) {}

  // The source's console, movie inputs and sound (its owner's).
  Console* console;
  MovieInputs* inputs;
  MovieSound* sound;
  bool libraryReady = false;
  AVFormatContext* file = nullptr;
  AVStream* stream = nullptr;
  AVCodecContext* decoder = nullptr;
  // A second decoder for the shown pictures of an MJPEG stream (see
  // SendPicture), and whether a picture it decoded is due to be received
  // (in `pending`) as if from `decoder`.
  std::unique_ptr<AheadDecoder> second;
  bool haveReceived = false;
  // While the second decoder is there: whether a picture with Huffman
  // tables of its own has been sent, and the last packet the second decoder
  // decoded where the source's decoder has not decoded one since (empty
  // otherwise; see EndSecondDecoder).
  bool huffmanSent = false;
  AVPacket* lastTaken = nullptr;
  PictureConverter converter;
  GuardCount guards;  // for the pictures turned upright
  AVRational timeBase{0, 1};
  int64_t startTs = 0;
  bool intraOnly = false;
  // AVI packets carry only decoding stamps: pictures are counted as the
  // decoder hands them out (see FramePosition).
  bool countPictures = false;
  // The codec may hand pictures out in another order than it takes them.
  bool reorders = false;
  // Positions of the pictures sent to the decoder and not yet handed out
  // (a min-heap), for the counting.
  std::vector<int64_t> sentPositions;
  SourceValues values;
  ImageScale scale;
  // The streams chosen, and whether the picture is a still (a music file's
  // cover or black picture, decoded once into `shown`).
  StreamChoice choice;
  bool still = false;
  // Where the time line restarts, the offset of the last packet read, and
  // whether the file's time could not be followed.
  std::vector<TimeJump> jumps, soundJumps;
  int64_t packetOffset = 0;
  bool timeLost = false;
  // Whether every picture's stamp lies on the grid of the average rate
  // (within the stamps' rounding): pictures then take their grid places.
  // Otherwise each picture is placed at its stamp, less `tolerance` ticks
  // where the container rounds its stamps (a stamp that close to a frame
  // time is on time). `endTicks`: where the last picture's display ends
  // (its stamp plus its duration), kNoTime unknown.
  bool onGrid = true;
  int64_t tolerance = 0;
  int64_t endTicks = kNoTime;
  int64_t firstTicks = kNoTime;  // the earliest picture's stamp
  // What the packets of the picture and sound streams last in all
  // (microseconds), whatever their stamps say.
  int64_t videoLasts = 0, audioLasts = 0;
  // The parts of a frame the output frames asked for are counted in
  // (SetShownFrames), 0 unknown.
  int64_t askedUnit = 0;
  // How the pictures are turned to stand upright, and each one as coded
  // before it is turned (values.width and height are the upright size).
  bool keepCoded = false;
  Orientation orientation;
  int codedWidth = 0, codedHeight = 0;
  SourcePicture coded;
  // The part of the upright picture that is scaled (from its top left
  // corner; a width of 0: all of it).
  int cropX = 0, cropY = 0, cropW = 0, cropH = 0;

  // Packets read ahead of the decoder, with their positions.
  AVPacket* ahead[kMaxAhead] = {};
  int64_t aheadPos[kMaxAhead] = {};
  Instant aheadAt[kMaxAhead];
  int aheadCount = 0;
  bool demuxEnded = false;
  bool flushSent = false;
  bool decoderEnded = false;
  int errorsAfterFlush = 0;
  int64_t lastPacketPos = -1;  // highest position read so far
  int64_t lastFramePos = -1;   // position of the last decoded picture

  // The picture of the last position asked for, and one decoded for a
  // later position.
  AVFrame* shown = nullptr;
  bool haveShown = false;
  int64_t shownPos = 0;
  Instant shownAt;
  uint64_t shownSerial = 0;
  AVFrame* pending = nullptr;
  bool havePending = false;
  int64_t pendingPos = 0;
  Instant pendingAt;

  // Leaving pictures that no output frame shows undecoded (see
  // MayLeaveUndecoded): whether the codec and the run allow it, the output
  // frames still to come, the places of the pictures last sent to be
  // decoded, and of the last picture the decoder handed out.
  bool mayDrop = false;
  bool following = false;
  FrameStepper cursor{FrameSequence{}};
  Instant sentAt[kMaxAhead];
  int sentCount = 0, sentNext = 0;
  bool haveOutAt = false;
  Instant outAt;
  int64_t decodedPictures = 0;

  // The picture GetImage fetched last, its scaler, and the same converted
  // whole (for LastSourcePicture); the serial of the picture last handed
  // out by FetchFrame, and of the scaled size.
  SourceFrame last;
  FrameScaler scaler;
  SourcePicture picture;
  uint64_t fetchedSerial = 0;
  uint64_t scaleSerial = 0;
};

namespace {

// Position in frames of a timestamp of `tb`, rounded to the nearest frame.
int64_t PositionOf(VideoSource& v, int64_t ts, AVRational tb) {
  if (ts == AV_NOPTS_VALUE) return kNoPosition;
  int64_t rel;
  if (__builtin_sub_overflow(ts, v.startTs, &rel)) return kNoPosition;
  return av_rescale_rnd(rel, int64_t{tb.num} * v.values.rate, int64_t{tb.den} * v.values.scale,
                        AV_ROUND_NEAR_INF);
}

// The stamps' rounding that a place on the grid may hide, in seconds.
constexpr double kStampTolerance = 0.001;

// Whether a timestamp whose rounded position is `pos` lies within the
// stamps' rounding of its slot on the grid.
bool OnGrid(VideoSource& v, int64_t ts, int64_t pos) {
  const double frameSeconds = static_cast<double>(v.values.scale) / v.values.rate;
  const double seconds = static_cast<double>(ts - v.startTs) * av_q2d(v.timeBase);
  const double off = seconds - static_cast<double>(pos) * frameSeconds;
  return off >= -kStampTolerance && off <= kStampTolerance;
}

// The place of a timestamp whose rounded position is `pos`. In a stream on
// the grid: its slot when the stamp lies within the tolerance of it,
// otherwise the stamp less the tolerance. Elsewhere its stamp exactly (less
// the container's rounding).
Instant InstantOf(VideoSource& v, int64_t ts, int64_t pos) {
  if (ts == AV_NOPTS_VALUE || pos == kNoPosition) return Instant{pos, 0, 1};
  if (!v.onGrid) {
    int64_t rel;
    if (__builtin_sub_overflow(ts, v.startTs, &rel) ||
        __builtin_sub_overflow(rel, v.tolerance, &rel)) {
      return Instant{pos, 0, 1};
    }
    return PlaceOfTicks(rel, v.timeBase.num, v.timeBase.den, v.values.rate, v.values.scale);
  }
  if (OnGrid(v, ts, pos)) return Instant{pos, 0, 1};
  const double frameSeconds = static_cast<double>(v.values.scale) / v.values.rate;
  const double seconds = static_cast<double>(ts - v.startTs) * av_q2d(v.timeBase);
  const double x = (seconds - kStampTolerance) / frameSeconds;
  const double whole = std::floor(x);
  return PlaceOfPart(static_cast<int64_t>(whole), x - whole);
}

// Containers that round their stamps to a coarse tick (Matroska and FLV:
// milliseconds): a stamp one tick after a frame time is on time.
bool RoundsStamps(const AVFormatContext* file) {
  const char* name = file->iformat->name;
  return std::strcmp(name, "matroska,webm") == 0 || std::strcmp(name, "flv") == 0;
}

int64_t TimestampOf(VideoSource& v, int64_t pos) {
  return v.startTs + av_rescale_rnd(pos, int64_t{v.timeBase.den} * v.values.scale,
                                    int64_t{v.timeBase.num} * v.values.rate, AV_ROUND_NEAR_INF);
}

int64_t PacketTimestamp(const AVPacket* p) { return p->pts != AV_NOPTS_VALUE ? p->pts : p->dts; }

bool IsAvi(VideoSource& v) { return std::strcmp(v.file->iformat->name, "avi") == 0; }

// Stamps moved by the offset the time line has at the packet's place.
void FollowTimeline(VideoSource& v, AVPacket* p, AVRational tb, int64_t* offset) {
  if (v.jumps.empty()) return;
  *offset = OffsetAt(v.jumps, p->pos, *offset);
  const int64_t moved = av_rescale_q(*offset, AV_TIME_BASE_Q, tb);
  if (p->pts != AV_NOPTS_VALUE) p->pts += moved;
  if (p->dts != AV_NOPTS_VALUE) p->dts += moved;
}

int64_t Microseconds(int64_t ts, AVRational tb) {
  return ts == AV_NOPTS_VALUE ? kNoTime : av_rescale_q(ts, tb, AV_TIME_BASE_Q);
}

constexpr int64_t kTimeLost = -2;

// A packet, freed with its holder.
class PacketHolder {
 public:
  PacketHolder() : packet_(av_packet_alloc()) {}
  ~PacketHolder() { av_packet_free(&packet_); }
  PacketHolder(const PacketHolder&) = delete;
  PacketHolder& operator=(const PacketHolder&) = delete;
  AVPacket* get() const { return packet_; }

 private:
  AVPacket* packet_;
};

// Only the packets' stamps, places and durations count in the frame
// count's pass: the bytes of its packets need not be read where nothing
// looks into them. The pictures without a parser are not read; H.264's,
// whose header parser gives the durations, are read as far as that parser
// looks; the sound's are not read where neither a parser nor the MP4
// demuxer looks into them (it does into MP3's). A parser is made with the
// first packet of its stream: with `guess`, H.264's pictures and AAC, ALAC
// or PCM sound are skipped so from the start, and their first packets
// show whether that holds (Seen false: the pass is to be made again
// without the guess).
class PassSkips {
 public:
  PassSkips(AVFormatContext* file, int video, int audio, bool guess) {
    // (Only MP4 and MOV have their packets skipped.)
    if (!guess || std::strncmp(file->iformat->name, "mov,", 4) != 0) return;
    if (file->streams[video]->codecpar->codec_id == AV_CODEC_ID_H264) {
      heads_ = video;
      videoGuessed_ = true;
    }
    if (audio >= 0 && PlainSound(file->streams[audio]->codecpar)) {
      whole_.push_back(audio);
      audioGuessed_ = true;
    }
    if (videoGuessed_ || audioGuessed_) SkipPayloads(file, whole_, heads_);
  }

  bool Seen(AVFormatContext* file, int stream, int video, int audio) {
    if (stream == video && !videoSeen_) {
      videoSeen_ = true;
      const AVCodecParserContext* parser = av_stream_get_parser(file->streams[video]);
      const bool heads = parser != nullptr &&
                         file->streams[video]->codecpar->codec_id == AV_CODEC_ID_H264 &&
                         (parser->flags & PARSER_FLAG_COMPLETE_FRAMES) != 0;
      if (videoGuessed_ && parser != nullptr && !heads) return false;
      // (As guessed: nothing changes.)
      if (videoGuessed_ && heads) return true;
      heads_ = heads ? video : -1;
      if (parser == nullptr) whole_.push_back(video);
    } else if (stream == audio && !audioSeen_) {
      audioSeen_ = true;
      const bool parsed = av_stream_get_parser(file->streams[audio]) != nullptr;
      if (audioGuessed_) return !parsed;
      if (!parsed && PlainSound(file->streams[audio]->codecpar)) {
        whole_.push_back(audio);
      }
    } else {
      return true;
    }
    SkipPayloads(file, whole_, heads_);
    return true;
  }

 private:
  // (DV sound in MOV is handed out as PCM, read out of the DV frames.)
  static bool PlainSound(const AVCodecParameters* par) {
    const AVCodecID id = par->codec_id;
    if (par->codec_tag == MKTAG('d', 'v', 'c', 'a') || par->codec_tag == MKTAG('v', 'd', 'v', 'a')) {
      return false;
    }
    return id == AV_CODEC_ID_AAC || id == AV_CODEC_ID_ALAC ||
           (id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT);
  }

  bool videoGuessed_ = false, audioGuessed_ = false;
  bool videoSeen_ = false, audioSeen_ = false;
  std::vector<int> whole_;
  int heads_ = -1;
};

// CountPass: the skips guessed were wrong.
constexpr int64_t kGuessWrong = -3;

// One past the highest position of any packet of the video stream, read
// through a demuxer of its own, which also finds where the time line
// restarts (with the sound's stream, `audio` or -1). -1 when the file
// cannot be read again, kTimeLost when its time cannot be followed,
// kGuessWrong when the skips guessed with `guess` were wrong (PassSkips).
int64_t CountPass(VideoSource& v, const char* path, int index, AVCodecID codec, int audio,
                  bool guess) {
  MovieInput f(*v.inputs);
  if (f.Open(path) < 0) return -1;
  // Streams of a container without a header (MPEG program streams) appear
  // only by probing, in the same order as for the movie itself.
  if (((f->ctx_flags & AVFMTCTX_NOHEADER) != 0 || static_cast<unsigned>(index) >= f->nb_streams) &&
      avformat_find_stream_info(f.get(), nullptr) < 0) {
    return -1;
  }
  if (static_cast<unsigned>(index) >= f->nb_streams ||
      f->streams[index]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
      f->streams[index]->codecpar->codec_id != codec) {
    return -1;
  }
  if (static_cast<unsigned>(audio) >= f->nb_streams) audio = -1;
  int64_t last = -1;
  for (unsigned i = 0; i < f->nb_streams; ++i) {
    if (static_cast<int>(i) != index && static_cast<int>(i) != audio) {
      f->streams[i]->discard = AVDISCARD_ALL;
    }
  }
  const bool restarts = (f->iformat->flags & AVFMT_TS_DISCONT) != 0;
  // Where the stamps restart they are MPEG's, which wrap after 33 bits.
  const int bits = f->streams[index]->pts_wrap_bits;
  const int64_t wrap =
      restarts && bits > 0 && bits < 40
          ? av_rescale_q(int64_t{1} << bits, f->streams[index]->time_base, AV_TIME_BASE_Q)
          : 0;
  TimelineScan scan(restarts, wrap);
  bool followed = true;
  // Where stamps may restart, the picture packets' places are judged once
  // the time line is known.
  struct Stamped {
    int64_t pos, pts, dts, duration;
  };
  std::vector<Stamped> pictures;
  AVRational tb = f->streams[index]->time_base;
  const int64_t frameTicks =
      std::max<int64_t>(av_rescale_q(1, AVRational{v.values.scale, v.values.rate}, tb), 1);
  int64_t offset = 0;
  // Counts a picture packet at its place on the time line.
  const auto place = [&](AVPacket* k) {
    FollowTimeline(v, k, tb, &offset);
    int64_t pos = PositionOf(v, PacketTimestamp(k), tb);
    last = pos == kNoPosition ? last + 1 : std::max(last, pos);
    if (pos == kNoPosition || k->pts == AV_NOPTS_VALUE) return;
    if (!OnGrid(v, k->pts, pos)) v.onGrid = false;
    v.firstTicks = v.firstTicks == kNoTime ? k->pts : std::min(v.firstTicks, k->pts);
    // A packet without a duration lasts a frame of the average rate.
    const int64_t lasts = k->duration > 0 ? k->duration : frameTicks;
    int64_t ends;
    if (!__builtin_add_overflow(k->pts, lasts, &ends)) {
      v.endTicks = v.endTicks == kNoTime ? ends : std::max(v.endTicks, ends);
    }
  };
  PacketHolder packet;
  AVPacket* p = packet.get();
  PassSkips skips(f.get(), index, audio, guess);
  while (p != nullptr && followed && av_read_frame(f.get(), p) >= 0) {
    if (!skips.Seen(f.get(), p->stream_index, index, audio)) return kGuessWrong;
    if (p->stream_index == index || p->stream_index == audio) {
      const AVRational ptb = f->streams[p->stream_index]->time_base;
      const bool decoding = p->dts != AV_NOPTS_VALUE;
      const int64_t lasts = p->duration > 0 ? Microseconds(p->duration, ptb) : 0;
      followed = scan.Add(p->stream_index == index ? 0 : 1, p->pos,
                          Microseconds(decoding ? p->dts : p->pts, ptb), decoding, lasts);
      // What the packets last, a picture without a duration a frame.
      int64_t& sum = p->stream_index == index ? v.videoLasts : v.audioLasts;
      const int64_t add =
          lasts > 0 ? lasts : p->stream_index == index ? Microseconds(frameTicks, tb) : 0;
      if (add > 0 && __builtin_add_overflow(sum, add, &sum)) sum = INT64_MAX;
    }
    if (followed && p->stream_index == index) {
      if (restarts) {
        try {
          pictures.push_back({p->pos, p->pts, p->dts, p->duration});
        } catch (const std::bad_alloc&) {
          return -1;
        }
      } else {
        place(p);
      }
    }
    av_packet_unref(p);
  }
  if (!followed) return kTimeLost;
  v.jumps = scan.JumpsFor(0);
  v.soundJumps = scan.JumpsFor(1);
  for (const Stamped& k : pictures) {
    p->pos = k.pos;
    p->pts = k.pts;
    p->dts = k.dts;
    p->duration = k.duration;
    place(p);
  }
  return last + 1;
}

// The same, made again without guessing where the guess was wrong.
int64_t CountPositions(VideoSource& v, const char* path, int index, AVCodecID codec, int audio) {
  const bool onGrid = v.onGrid;
  const int64_t endTicks = v.endTicks, firstTicks = v.firstTicks;
  const int64_t videoLasts = v.videoLasts, audioLasts = v.audioLasts;
  const int64_t length = CountPass(v, path, index, codec, audio, true);
  if (length != kGuessWrong) return length;
  v.onGrid = onGrid;
  v.endTicks = endTicks;
  v.firstTicks = firstTicks;
  v.videoLasts = videoLasts;
  v.audioLasts = audioLasts;
  return CountPass(v, path, index, codec, audio, false);
}

// Frame rate and length as the stream declares them: for AVI the stream's
// own rate/scale and length; otherwise the average frame rate and the
// positions the packets really reach.
bool ReadStreamInfo(VideoSource& v, const char* path) {
  AVStream* st = v.stream;
  v.timeBase = st->time_base;
  if (v.timeBase.num <= 0 || v.timeBase.den <= 0) return false;
  v.startTs = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  AVRational rate{0, 0};
  if (IsAvi(v)) {
    rate = AVRational{v.timeBase.den, v.timeBase.num};
  } else if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0) {
    rate = st->avg_frame_rate;
  } else {
    rate = st->r_frame_rate;
  }
  if (rate.num <= 0 || rate.den <= 0) return false;
  v.values.rate = rate.num;
  v.values.scale = rate.den;

  int64_t length = IsAvi(v) ? st->nb_frames : 0;
  if (length <= 0) {
    // The sound is the audio stream chosen.
    const int audio = v.choice.audio;
    if (RoundsStamps(v.file)) {
      v.onGrid = false;
      // One tick, where a tick is no more than the rounding of a millisecond.
      if (int64_t{v.timeBase.num} * 1000 <= v.timeBase.den) v.tolerance = 1;
    }
    length = CountPositions(v, path, st->index, st->codecpar->codec_id, audio);
    if (length == kTimeLost) {
      v.console->ErrText("can not follow the time stamps\n");
      v.timeLost = true;
    }
  } else {
    v.onGrid = true;
    v.endTicks = kNoTime;
  }
  if (length < 0) return false;
  v.values.end = static_cast<int>(std::min<int64_t>(length, INT_MAX));
  // No time line longer than the streams last (stamps damaged beyond what
  // the scan follows would make an output of hours).
  if (!IsAvi(v) &&
      !WithinDurations(av_rescale_q(length, AVRational{v.values.scale, v.values.rate},
                                    AV_TIME_BASE_Q),
                       std::max(v.videoLasts, v.audioLasts))) {
    v.console->ErrText("can not follow the time stamps\n");
    v.timeLost = true;
    return false;
  }
  // Off the grid, time starts with the first picture, also where the
  // container's start is earlier.
  if (!v.onGrid && v.firstTicks != kNoTime && v.firstTicks > v.startTs) {
    v.startTs = v.firstTicks;
  }
  // Off the grid, the movie ends where its last picture's display ends.
  if (!v.onGrid && v.endTicks != kNoTime &&
      !__builtin_sub_overflow(v.endTicks, v.startTs, &length)) {
    const Place end =
        PlaceOfTicks(length, v.timeBase.num, v.timeBase.den, v.values.rate, v.values.scale);
    const int64_t whole = end.whole + (end.num > 0 ? 1 : 0);
    if (whole > 0 && whole <= INT_MAX) {
      v.values.end = static_cast<int>(whole);
      v.values.endCut = end.num > 0 ? end.den - end.num : 0;
      v.values.endCutUnit = end.num > 0 ? end.den : 1;
    }
  }
  return true;
}

bool ReadPictureFormat(VideoSource& v) {
  // A frame lasting more than an hour (scale / rate seconds) is no movie: its
  // few frames would be repeated into an output without bound.
  if (int64_t{v.values.scale} > int64_t{v.values.rate} * kMaxSecondsPerFrame) return false;
  const AVCodecParameters* par = v.stream->codecpar;
  int sw = par->width, sh = par->height;
  if (sw <= 0 || sh <= 0 || sw > kMaxSourceSide || sh > kMaxSourceSide) return false;
  if (static_cast<int64_t>(SourceStride(sw)) * sh > kMaxSourceBytes) return false;
  v.codedWidth = sw;
  v.codedHeight = sh;
  // Pictures shown turned or mirrored are made upright before anything
  // else: the size options and the scaler see the picture as shown.
  size_t size = 0;
  const uint8_t* matrix = av_stream_get_side_data(v.stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!v.keepCoded && matrix != nullptr && size >= 9 * sizeof(int32_t)) {
    int32_t m[9];
    std::memcpy(m, matrix, sizeof(m));
    v.orientation = OrientationOfMatrix(m);
  }
  v.values.width = v.orientation.ShownWidth(sw, sh);
  v.values.height = v.orientation.ShownHeight(sw, sh);
  // Pixels that are not square (as the stream or the container says) give
  // the picture the shape a player shows it in.
  const AVRational sar = av_guess_sample_aspect_ratio(v.file, v.stream, nullptr);
  const PictureShape shape = ShapeOfPicture(sw, sh, sar.num, sar.den, v.orientation);
  v.values.shapeWidth = shape.width;
  v.values.shapeHeight = shape.height;
  return true;
}

// Converts the decoded picture `f` whole into `out` (reserved at the
// upright size), through `coded` (the coded size) when it is turned.
bool ConvertPicture(VideoSource& v, PictureConverter& converter, SourcePicture& coded,
                    const AVFrame* f, SourcePicture& out) {
  if (v.orientation.Upright()) return converter.Convert(f, out);
  if (!coded.Reserve(v.codedWidth, v.codedHeight) || !converter.Convert(f, coded)) return false;
  TurnPicture(v.orientation, coded.Row(0), coded.stride, v.codedWidth, v.codedHeight,
              out.buffer.data(), out.stride);
  return v.guards.Intact(out.buffer);
}

// Codecs whose non-reference pictures FFmpeg can leave undecoded
// (skip_frame), with the same bytes for every other picture.
bool LeavesPicturesOut(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG4:
      return true;
    default:
      return false;
  }
}

// Containers that store each picture (both fields of an interlaced one)
// in one packet with its own presentation stamp. Elsewhere (MPEG program
// and transport streams, raw streams) packets are cut by a parser and a
// field may come alone: leaving out the one field a later one of the same
// picture follows would show half a picture.
bool WholePicturePackets(VideoSource& v) {
  const char* name = v.file->iformat->name;
  return std::strcmp(name, "matroska,webm") == 0 ||
         std::strcmp(name, "mov,mp4,m4a,3gp,3g2,mj2") == 0;
}

// ZEBCONV_DECODE_ALL=1 decodes every picture (the output is the same).
bool DecodeAll() {
  const char* v = std::getenv("ZEBCONV_DECODE_ALL");
  return v != nullptr && std::atoi(v) == 1;
}

// Whether MJPEG pictures are decoded on two decoders in turn
// (ZEBCONV_JPEG_DECODERS=2).
bool TwoJpegDecoders() {
  const char* v = std::getenv("ZEBCONV_JPEG_DECODERS");
  return v != nullptr && std::atoi(v) == 2;
}

bool OpenDecoder(VideoSource& v) {
  const AVCodecParameters* par = v.stream->codecpar;
  if (par->format >= 0 && !sws_isSupportedInput(static_cast<AVPixelFormat>(par->format))) {
    return false;
  }
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (codec == nullptr) return false;
  v.decoder = avcodec_alloc_context3(codec);
  if (v.decoder == nullptr || avcodec_parameters_to_context(v.decoder, par) < 0) return false;
  const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
  v.intraOnly = desc != nullptr && (desc->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
  v.reorders = desc == nullptr || (desc->props & AV_CODEC_PROP_REORDER) != 0;
  v.countPictures = IsAvi(v);
  // FFmpeg's own threads where the codec has them. Frame threads decode
  // every picture they are given, so an intra-only stream (whose pictures
  // nobody asks for are never sent) gets slice threads only.
  v.decoder->thread_count = SingleThreaded() ? 1 : 0;
  // Each frame thread holds pictures and tables of its own (some 14 MB a
  // thread at 3840 x 2160): large pictures get two frame threads, not one
  // a core (a stream of one slice a picture decodes on one core with slice
  // threads).
  const bool large = int64_t{par->width} * par->height > kMaxFrameThreadPixels;
  v.decoder->thread_type =
      v.intraOnly ? FF_THREAD_SLICE : FF_THREAD_FRAME | FF_THREAD_SLICE;
  if (large && !v.intraOnly && !SingleThreaded()) v.decoder->thread_count = 2;
  v.decoder->pkt_timebase = v.timeBase;
  if (avcodec_open2(v.decoder, codec, nullptr) < 0) return false;
  // JPEG pictures stand alone, mostly: a second decoder may take every
  // other one where ZEBCONV_JPEG_DECODERS=2 asks (not by default: the part
  // of a damaged or cut picture a decoder leaves undecoded keeps what its
  // own memory held, so such pictures would come out otherwise).
  if (par->codec_id == AV_CODEC_ID_MJPEG && !large && !SingleThreaded() && TwoJpegDecoders()) {
    try {
      v.second = std::make_unique<AheadDecoder>();
    } catch (const std::bad_alloc&) {
    }
    if (v.second && !v.second->Open(par, v.timeBase)) v.second.reset();
    if (v.second) v.lastTaken = av_packet_alloc();
    if (!v.lastTaken) v.second.reset();
  }

  for (AVPacket*& p : v.ahead) {
    p = av_packet_alloc();
    if (p == nullptr) return false;
  }
  v.shown = av_frame_alloc();
  v.pending = av_frame_alloc();
  if (!v.shown || !v.pending) return false;
  v.mayDrop = LeavesPicturesOut(par->codec_id) && WholePicturePackets(v) && !DecodeAll();
  try {
    v.sentPositions.reserve(64);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return v.last.frame() != nullptr;
}

void ResetDecoding(VideoSource& v) {
  for (int i = 0; i < v.aheadCount; ++i) av_packet_unref(v.ahead[i]);
  v.aheadCount = 0;
  v.demuxEnded = v.flushSent = v.decoderEnded = false;
  v.errorsAfterFlush = 0;
  v.havePending = false;
  av_frame_unref(v.pending);
  if (v.second) v.second->Drop();
  v.haveReceived = false;
  v.sentPositions.clear();
  v.sentCount = v.sentNext = 0;
  v.haveOutAt = false;
  v.decoder->skip_frame = AVDISCARD_DEFAULT;
  avcodec_flush_buffers(v.decoder);
}

// Makes sure `k + 1` packets are read ahead. False at the end of the file
// (a read error counts as the end).
bool FillAhead(VideoSource& v, int k) {
  while (v.aheadCount <= k) {
    if (v.demuxEnded) return false;
    AVPacket* p = v.ahead[v.aheadCount];
    if (av_read_frame(v.file, p) < 0) {
      v.demuxEnded = true;
      return false;
    }
    if (p->stream_index != v.stream->index) {
      av_packet_unref(p);
      continue;
    }
    FollowTimeline(v, p, v.timeBase, &v.packetOffset);
    int64_t pos = PositionOf(v, PacketTimestamp(p), v.timeBase);
    if (pos == kNoPosition) {
      int64_t before = v.aheadCount > 0 ? v.aheadPos[v.aheadCount - 1] : v.lastPacketPos;
      pos = before + 1;
      v.aheadAt[v.aheadCount] = Instant{pos, 0};
    } else {
      v.aheadAt[v.aheadCount] = InstantOf(v, PacketTimestamp(p), pos);
    }
    v.aheadPos[v.aheadCount++] = pos;
  }
  return true;
}

void DropFirstPacket(VideoSource& v) {
  AVPacket* first = v.ahead[0];
  av_packet_unref(first);
  for (int i = 1; i < v.aheadCount; ++i) {
    v.ahead[i - 1] = v.ahead[i];
    v.aheadPos[i - 1] = v.aheadPos[i];
    v.aheadAt[i - 1] = v.aheadAt[i];
  }
  v.ahead[--v.aheadCount] = first;
}

// The place of the first output frame still to come that a picture at `at`
// could be shown in; false when none is near.
bool FirstShownAtOrAfter(VideoSource& v, const Instant& at, Instant* frame) {
  FrameStepper c = v.cursor;
  for (int i = 0; i < kMaxFramesAhead; ++i) {
    if (!After(at, PlaceOf(c))) {
      *frame = PlaceOf(c);
      return true;
    }
    c.Advance();
    if (!c.Ongoing()) return false;
  }
  return false;
}

// Whether a picture sent to be decoded, or a packet read ahead, lies in
// (after, upTo]: a picture that will be decoded (see MayLeaveUndecoded).
bool PictureBetween(VideoSource& v, const Instant& after, const Instant& upTo) {
  auto inside = [&](const Instant& at) { return After(at, after) && !After(at, upTo); };
  for (int i = 0; i < v.sentCount; ++i) {
    if (inside(v.sentAt[i])) return true;
  }
  for (int i = 1; i < kMaxAhead && FillAhead(v, i); ++i) {
    const AVPacket* p = v.ahead[i];
    if (p->size > 0 && p->pts != AV_NOPTS_VALUE && inside(v.aheadAt[i])) return true;
  }
  return false;
}

// Whether the next packet may go to the decoder with its non-reference
// pictures left undecoded (those no other picture needs). Output frame k
// shows the latest picture at or before its place T; a picture at A (its
// packet's presentation stamp) can only be shown in the first frame with
// T >= A. It is left out when a picture that will be decoded lies in
// (A, T]: one already sent (that one, if it was itself left out, had such
// a picture after it, and so on up to one decoded), or a packet read ahead
// (which, sent later, is decoded or has such a picture after it). The last
// picture at or before T is therefore always decoded. Pictures the decoder
// would hand out out of order, and streams whose pictures are not placed
// by their packets' stamps, are all decoded.
bool MayLeaveUndecoded(VideoSource& v) {
  if (!v.mayDrop || !v.following) return false;
  const AVPacket* p = v.ahead[0];
  if (p->pts == AV_NOPTS_VALUE) return false;
  const Instant at = v.aheadAt[0];
  if (v.haveOutAt && !After(at, v.outAt)) return false;
  Instant frame;
  return FirstShownAtOrAfter(v, at, &frame) && PictureBetween(v, at, frame);
}

void RememberSent(VideoSource& v, const Instant& at) {
  v.sentAt[v.sentNext] = at;
  v.sentNext = (v.sentNext + 1) % kMaxAhead;
  v.sentCount = std::min(v.sentCount + 1, kMaxAhead);
}

// The packet read ahead (index above 0) that FeedDecoder will send next
// after the first, as far as the output frames to come tell: the first
// that is the last picture at or before the first output frame that could
// show it (an intra-only stream's rule). 0: none known.
int NextShownPacket(VideoSource& v) {
  if (!v.following) return 0;
  for (int i = 1; i < kMaxAhead - 1 && FillAhead(v, i); ++i) {
    if (v.ahead[i]->size == 0) continue;
    Instant frame;
    if (!FirstShownAtOrAfter(v, v.aheadAt[i], &frame)) return 0;
    int j = i + 1;
    while (j < kMaxAhead && FillAhead(v, j) && v.ahead[j]->size == 0) ++j;
    if (j == kMaxAhead) return 0;
    if (j >= v.aheadCount || After(v.aheadAt[j], frame)) return i;
  }
  return 0;
}

// Whether the packet's pictures decode on the second decoder as on the
// source's own: they take no table from an earlier picture (the standard
// Huffman tables only while no picture has given its own).
JpegTablesUse TablesUseOf(const AVPacket* p) {
  return JpegTablesUseOf(p->data, static_cast<size_t>(p->size));
}
bool StandsAlone(const VideoSource& v, JpegTablesUse use) {
  return use == JpegTablesUse::kOwn || (use == JpegTablesUse::kStandardHuffman && !v.huffmanSent);
}

// Ends the second decoder for the run. Where it decoded the last picture
// sent, the source's decoder decodes that one again (the picture left
// unused), so that it holds the tables one decoder would.
void EndSecondDecoder(VideoSource& v) {
  v.second->Drop();
  v.second.reset();
  if (v.lastTaken->data != nullptr && avcodec_send_packet(v.decoder, v.lastTaken) >= 0) {
    AVFrame* unused = av_frame_alloc();
    while (unused != nullptr && avcodec_receive_frame(v.decoder, unused) == 0) av_frame_unref(unused);
    av_frame_free(&unused);
  }
  av_packet_free(&v.lastTaken);
}

// Sends the first packet read ahead as avcodec_send_packet does. With a
// second decoder: where that one has decoded this packet, its outcome is
// taken (the picture received next); otherwise the next packet to be sent
// goes to it, to be decoded beside this one.
//
// A JPEG decoder keeps the tables it was given last, so the two take turns
// only with pictures that take no table from an earlier one (ffmpeg's and
// cameras' MJPEG); the first picture that may (a stream that gives its
// tables once) ends the second decoder for the run.
int SendPicture(VideoSource& v) {
  AVPacket* p = v.ahead[0];
  if (!v.second) return avcodec_send_packet(v.decoder, p);
  const JpegTablesUse use = TablesUseOf(p);
  if (!StandsAlone(v, use)) {
    EndSecondDecoder(v);
    return avcodec_send_packet(v.decoder, p);
  }
  if (use == JpegTablesUse::kOwn) v.huffmanSent = true;
  if (v.second->Holds(p)) {
    av_frame_unref(v.pending);
    int received = 0;
    const int sent = v.second->Take(v.pending, &received);
    if (sent >= 0 && received == 0) {
      v.haveReceived = true;
      av_packet_unref(v.lastTaken);
      if (av_packet_ref(v.lastTaken, p) < 0) EndSecondDecoder(v);
      return sent;
    }
    // Damaged: what the source's decoder makes of it, in its own memory.
    av_frame_unref(v.pending);
    EndSecondDecoder(v);
    return avcodec_send_packet(v.decoder, p);
  }
  bool ahead = false;
  for (int i = 1; i < v.aheadCount && !ahead; ++i) ahead = v.second->Holds(v.ahead[i]);
  if (!ahead) {
    v.second->Drop();
    const int next = NextShownPacket(v);
    if (next > 0 && StandsAlone(v, TablesUseOf(v.ahead[next]))) v.second->Start(v.ahead[next]);
  }
  av_packet_unref(v.lastTaken);
  return avcodec_send_packet(v.decoder, p);
}

// The next picture as avcodec_receive_frame gives it (the one the second
// decoder decoded first, where it did).
int ReceivePicture(VideoSource& v) {
  if (v.haveReceived) {
    v.haveReceived = false;
    return 0;
  }
  return avcodec_receive_frame(v.decoder, v.pending);
}

// Gives the decoder the next packet, or the end of the stream. An intra-only
// stream skips a packet when a later one still at or before `target` follows.
void FeedDecoder(VideoSource& v, const Instant& target) {
  if (!FillAhead(v, 0)) {
    if (v.second) v.second->Drop();
    if (!v.flushSent) avcodec_send_packet(v.decoder, nullptr);
    v.flushSent = true;
    return;
  }
  int64_t pos = v.aheadPos[0];
  v.lastPacketPos = std::max(v.lastPacketPos, pos);
  AVPacket* p = v.ahead[0];
  bool skip = p->size == 0;  // an empty chunk: no new picture
  if (!skip && v.intraOnly && After(target, v.aheadAt[0]) && FillAhead(v, 1)) {
    skip = v.ahead[1]->size > 0 && !After(v.aheadAt[1], target);
  }
  if (!skip && v.mayDrop) {
    v.decoder->skip_frame = MayLeaveUndecoded(v) ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
  }
  if (skip && v.second && v.second->Holds(p)) v.second->Drop();
  // A packet the decoder refuses brings no picture.
  if (!skip && SendPicture(v) >= 0) {
    if (v.countPictures) {
      v.sentPositions.push_back(pos);
      std::push_heap(v.sentPositions.begin(), v.sentPositions.end(), std::greater<>());
    }
    if (v.mayDrop && p->pts != AV_NOPTS_VALUE) RememberSent(v, v.aheadAt[0]);
  }
  DropFirstPacket(v);
}

int64_t PopSentPosition(VideoSource& v) {
  std::pop_heap(v.sentPositions.begin(), v.sentPositions.end(), std::greater<>());
  int64_t pos = v.sentPositions.back();
  v.sentPositions.pop_back();
  return pos;
}

// The position of a decoded picture. Where the container stamps pictures
// with their presentation time, and where the decoder hands each picture
// out with its own packet (no reordering), the stamp gives it. In AVI a
// decoder that reorders hands out pictures in display order but stamped
// with a later packet: there the n-th picture handed out takes the n-th
// position (in order) among the pictures sent, so that positions of empty
// chunks still show the picture before them.
int64_t FramePosition(VideoSource& v, const AVFrame* f, Instant* at) {
  if (v.countPictures && v.decoder->has_b_frames > 0 && !v.sentPositions.empty()) {
    int64_t pos = std::max(PopSentPosition(v), v.lastFramePos + 1);
    *at = Instant{pos, 0};
    return pos;
  }
  int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
  int64_t pos = PositionOf(v, ts, v.timeBase);
  if (pos == kNoPosition) pos = v.lastFramePos + 1;
  // AVI stamps count frames: they are on the grid.
  *at = v.countPictures ? Instant{pos, 0} : InstantOf(v, ts, pos);
  // Pictures sent up to this one are handed out.
  while (v.countPictures && !v.sentPositions.empty() && v.sentPositions.front() <= pos) {
    PopSentPosition(v);
  }
  return pos;
}

// Pictures placed otherwise than by their packets' stamps, or handed out
// out of order, end the leaving out of pictures for the run.
void NoteHandedOut(VideoSource& v, const AVFrame* f, const Instant& at) {
  if (!v.mayDrop) return;
  if (f->pts == AV_NOPTS_VALUE || f->best_effort_timestamp != f->pts ||
      (v.haveOutAt && !After(at, v.outAt))) {
    v.mayDrop = false;
    v.decoder->skip_frame = AVDISCARD_DEFAULT;
  }
  v.haveOutAt = true;
  v.outAt = at;
}

// Decodes forward until the picture for `target` is known: the last one
// at or before it, with the next one (if any) held back.
void AdvanceTo(VideoSource& v, const Instant& target) {
  for (;;) {
    if (v.havePending) {
      if (After(v.pendingAt, target)) return;
      std::swap(v.shown, v.pending);
      v.havePending = false;
      v.haveShown = true;
      v.shownPos = v.pendingPos;
      v.shownAt = v.pendingAt;
      ++v.shownSerial;
      // Nothing later can be at or before a place on the grid.
      if (v.shownAt.whole == target.whole && v.shownAt.num == 0 && target.num == 0) return;
      continue;
    }
    if (v.decoderEnded) return;
    int r = ReceivePicture(v);
    if (r == 0) {
      v.havePending = true;
      v.pendingPos = v.lastFramePos = FramePosition(v, v.pending, &v.pendingAt);
      ++v.decodedPictures;
      NoteHandedOut(v, v.pending, v.pendingAt);
    } else if (r == AVERROR_EOF) {
      v.decoderEnded = true;
    } else if (!v.flushSent) {
      // The decoder wants input (or dropped a bad picture): every call
      // consumes a packet, so this ends.
      FeedDecoder(v, target);
    } else if (r == AVERROR(EAGAIN) || ++v.errorsAfterFlush > kMaxErrorsAfterFlush) {
      v.decoderEnded = true;
    }
  }
}

// Jumps to the key frame before `target` when the index has one further on
// than the packets already read.
//
// Not in AVI with a codec that may reorder pictures: after a jump the
// decoder may drop pictures that come after the key frame but are shown
// before it, and counted positions would slip; such files decode forward.
void SeekAhead(VideoSource& v, int64_t target) {
  int64_t next = v.lastPacketPos + 1;
  if (target <= next + kSeekDistance) return;
  if (v.countPictures && v.reorders) return;
  // Index stamps are the file's own, from before the time line was followed.
  if (!v.jumps.empty()) return;
  if (avformat_index_get_entries_count(v.stream) == 0) return;
  // Index stamps may be decoding stamps, which come before the picture's
  // place when the codec reorders.
  const int64_t latest = target - (v.reorders ? kReorderMargin : 0);
  const AVIndexEntry* e =
      avformat_index_get_entry_from_timestamp(v.stream, TimestampOf(v, latest),
                                              AVSEEK_FLAG_BACKWARD);
  if (e == nullptr) return;
  int64_t keyPos = PositionOf(v, e->timestamp, v.timeBase);
  if (keyPos == kNoPosition || keyPos <= next + kSeekDistance || keyPos > latest) return;
  if (av_seek_frame(v.file, v.stream->index, e->timestamp, AVSEEK_FLAG_BACKWARD) < 0) return;
  ResetDecoding(v);
  v.lastPacketPos = keyPos - 1;
  // No picture from before the jump is shown for a place after it.
  v.haveShown = false;
  av_frame_unref(v.shown);
}

// Reads the streams' parameters. Where a picture stream's size is still
// unknown after FFmpeg's usual look into the file (a slide show in a
// transport stream, whose first picture comes seconds in), the file is
// opened again and looked into further.
bool FindStreamInfo(MovieInputs& inputs, AVFormatContext** file, const char* path) {
  if (avformat_find_stream_info(*file, nullptr) < 0) return false;
  const auto sizeUnknown = [](const AVFormatContext* f) {
    for (unsigned i = 0; i < f->nb_streams; ++i) {
      const AVStream* st = f->streams[i];
      if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
          (st->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 && st->codecpar->width <= 0) {
        return true;
      }
    }
    return false;
  };
  if (!sizeUnknown(*file)) return true;
  inputs.CloseMovieInput(file);
  if (inputs.OpenMovieInput(file, path) < 0) return false;
  (*file)->max_analyze_duration = kLongerLook * AV_TIME_BASE;
  (*file)->probesize = kLongerLookBytes;
  return avformat_find_stream_info(*file, nullptr) >= 0;
}

bool Rewind(VideoSource& v) {
  // Where the stamps restart, the start's stamp is found again later on:
  // such files go back to their first byte.
  if (!v.jumps.empty()) {
    if (avformat_seek_file(v.file, -1, 0, 0, 0, AVSEEK_FLAG_BYTE) < 0) return false;
    v.packetOffset = 0;
  } else if (av_seek_frame(v.file, v.stream->index, v.startTs, AVSEEK_FLAG_BACKWARD) < 0 &&
             avformat_seek_file(v.file, v.stream->index, INT64_MIN, v.startTs, v.startTs, 0) <
                 0) {
    return false;
  }
  ResetDecoding(v);
  v.haveShown = false;
  av_frame_unref(v.shown);
  v.lastPacketPos = v.lastFramePos = -1;
  return true;
}

// Moves the cursor of the output frames to the one asked for; fetches that
// do not follow the frames set (or none set) end the leaving out of
// pictures for the run.
void FollowShownFrames(VideoSource& v, const Instant& target) {
  if (!v.following) return;
  for (int i = 0; After(target, PlaceOf(v.cursor)); ++i) {
    if (i == kMaxFramesAhead) {
      v.following = false;
      return;
    }
    v.cursor.Advance();
    if (!v.cursor.Ongoing()) {
      v.following = false;
      return;
    }
  }
  if (After(PlaceOf(v.cursor), target)) v.following = false;
}

// Opens the still of a music file: its cover (the picture stream chosen),
// or a black picture, for as long as its sound lasts, and the sound from
// its own first sample. False after a failure message.
bool OpenStill(VideoSource& v, const char* path) {
  const AVStream* sound = v.file->streams[v.choice.audio];
  const int64_t length = SoundLength(*v.inputs, path, v.choice.audio, &v.jumps);
  if (length <= 0) {
    v.console->ErrText("can not get AVI info\n");
    return false;
  }
  v.shown = av_frame_alloc();
  const AVStream* cover = v.choice.video >= 0 ? v.file->streams[v.choice.video] : nullptr;
  // A cover that cannot be shown leaves the sound with a black picture, as
  // a player plays it without one.
  if (v.shown != nullptr && cover != nullptr &&
      !(DecodeCover(cover, v.shown) && v.shown->width <= kMaxSourceSide &&
        v.shown->height <= kMaxSourceSide &&
        sws_isSupportedInput(static_cast<AVPixelFormat>(v.shown->format)))) {
    cover = nullptr;
  }
  if (v.shown == nullptr || v.last.frame() == nullptr ||
      (cover == nullptr && !BlackPicture(kBlackWidth, kBlackHeight, v.shown))) {
    v.console->ErrText("can not get video format\n");
    return false;
  }
  v.still = true;
  v.haveShown = true;
  v.shownSerial = 1;
  v.decodedPictures = 1;
  v.values.rate = kStillRate;
  v.values.scale = 1;
  v.values.end = static_cast<int>(std::min<int64_t>(
      av_rescale_rnd(length, kStillRate, AV_TIME_BASE, AV_ROUND_UP), INT_MAX));
  v.codedWidth = v.values.width = v.shown->width;
  v.codedHeight = v.values.height = v.shown->height;
  const AVRational sar = av_guess_sample_aspect_ratio(
      v.file, const_cast<AVStream*>(cover != nullptr ? cover : sound), v.shown);
  const PictureShape shape =
      ShapeOfPicture(v.values.width, v.values.height, cover != nullptr ? sar.num : 1,
                     cover != nullptr ? sar.den : 1, v.orientation);
  v.values.shapeWidth = shape.width;
  v.values.shapeHeight = shape.height;
  // The sound runs from its own first sample.
  v.timeBase = sound->time_base;
  v.startTs = sound->start_time != AV_NOPTS_VALUE ? sound->start_time : 0;
  for (unsigned i = 0; i < v.file->nb_streams; ++i) v.file->streams[i]->discard = AVDISCARD_ALL;
  return true;
}

}  // namespace

MovieSource::MovieSource(Console& console)
    : console_(console),
      inputs_(console),
      sound_(console, inputs_, &guardBreaches_),
      video_(std::make_unique<VideoSource>(*this)) {}

MovieSource::~MovieSource() { CloseAviFile(); }

bool MovieSource::OpenAviFile(const char* path, bool keepCoded) {
  CloseAviFile();
  VideoSource& v = *video_;
  v.keepCoded = keepCoded;
  // The converter speaks for itself; the libraries stay quiet.
  av_log_set_level(AV_LOG_QUIET);
  v.libraryReady = true;

  bool ok = false;
  if (inputs_.OpenMovieInput(&v.file, path) < 0) {
    console_.ErrText("can not open %s\n", path);
  } else if (!FindStreamInfo(inputs_, &v.file, path)) {
    console_.ErrText("can not get AVI info\n");
  } else {
    const bool chosen =
        ChooseStreams(v.file, IsAvi(v), videoNumber_, audioNumber_, console_, &v.choice);
    if (chosen && (!IsAvi(v) || HasStreamChoice(v.file))) {
      console_.OutText("%s", StreamsLine(v.file, v.choice).c_str());
    }
    if (chosen && v.choice.video >= 0 && !v.choice.cover) v.stream = v.file->streams[v.choice.video];
    // Music: sound with a cover, or with no picture at all, outside AVI.
    const bool still = chosen && v.stream == nullptr && !IsAvi(v) && v.choice.audio >= 0;
    if (!chosen) {
      // The stream asked for is not there (said already).
    } else if (still) {
      if (OpenStill(v, path)) {
        ok = sound_.OpenSound(path, v.file, v.startTs, v.timeBase, v.jumps, v.choice.audio);
      }
    } else if (v.stream == nullptr) {
      console_.ErrText("can not get video stream\n");
    } else if (!ReadStreamInfo(v, path)) {
      if (!v.timeLost) console_.ErrText("can not get AVI info\n");
    } else if (!ReadPictureFormat(v)) {
      console_.ErrText("can not get video format\n");
    } else if (!OpenDecoder(v)) {
      console_.ErrText("can not open get frame\n");
    } else {
      for (unsigned i = 0; i < v.file->nb_streams; ++i) {
        if (v.file->streams[i] != v.stream) v.file->streams[i]->discard = AVDISCARD_ALL;
      }
      SkipPayloads(v.file);
      ok = sound_.OpenSound(path, v.file, v.startTs, v.timeBase, v.soundJumps, v.choice.audio);
    }
  }
  if (!ok) {
    CloseAviFile();
    return false;
  }
  console_.ErrText("ok\n");
  return true;
}

void MovieSource::CloseAviFile() {
  sound_.CloseSound();
  VideoSource& v = *video_;
  v.converter.Release();
  v.scaler.Release();
  v.last.Release();
  av_frame_free(&v.shown);
  av_frame_free(&v.pending);
  v.second.reset();
  av_packet_free(&v.lastTaken);
  for (AVPacket*& p : v.ahead) av_packet_free(&p);
  avcodec_free_context(&v.decoder);
  v.stream = nullptr;
  inputs_.CloseMovieInput(&v.file);
  // Nothing to shut down in the libraries; the flag only records the state.
  v.libraryReady = false;
  v = VideoSource(*this);
}

const SourceValues& MovieSource::GetSourceValues() const { return video_->values; }

void MovieSource::SetShownFrames(const FrameSequence& frames) {
  VideoSource& v = *video_;
  v.cursor = FrameStepper(frames);
  v.following = frames.start < frames.end && frames.rate > 0 && frames.stepUnit > 0;
  v.askedUnit = frames.stepUnit > 0 ? frames.stepUnit : 0;
}

int64_t MovieSource::DecodedPictureCount() const { return video_->decodedPictures; }

void MovieSource::SetCrop(int x, int y, int w, int h) {
  VideoSource& v = *video_;
  const bool inside = x >= 0 && y >= 0 && w > 0 && h > 0 && x <= v.values.width - w &&
                      y <= v.values.height - h;
  v.cropX = inside ? x : 0;
  v.cropY = inside ? y : 0;
  v.cropW = inside ? w : 0;
  v.cropH = inside ? h : 0;
}

void MovieSource::SetImageSize(int w, int h) {
  VideoSource& v = *video_;
  const int sw = v.cropW > 0 ? v.cropW : v.values.width;
  const int sh = v.cropW > 0 ? v.cropH : v.values.height;
  v.scale = MakeImageScale(sw, sh, w, h, true);
  ++v.scaleSerial;
}

bool MovieSource::ReadAudio(uint8_t* dest, int n) { return sound_.ReadAudio(dest, n); }

bool MovieSource::IsOpenMovieFile(dev_t dev, ino_t ino) const {
  return inputs_.IsOpenMovieFile(dev, ino);
}

SourceFrame::SourceFrame() : frame_(av_frame_alloc()) {}
SourceFrame::~SourceFrame() { av_frame_free(&frame_); }
SourceFrame& SourceFrame::operator=(SourceFrame&& other) noexcept {
  std::swap(frame_, other.frame_);
  return *this;
}
void SourceFrame::Release() {
  if (frame_ != nullptr) av_frame_unref(frame_);
}
bool SourceFrame::ShareFrom(const SourceFrame& other) {
  Release();
  return frame_ != nullptr && other.frame_ != nullptr && other.frame_->buf[0] != nullptr &&
         av_frame_ref(frame_, other.frame_) >= 0;
}

FrameScaler::FrameScaler(const MovieSource& source)
    : source_(&source), converter_(&source.guardBreaches_) {}

void FrameScaler::Release() {
  converter_.Release();
  coded_.buffer.Release();
  upright_.buffer.Release();
  scaleSerial_ = 0;
}

bool FrameScaler::Scale(const SourceFrame& in, uint8_t* picture) {
  VideoSource& v = *source_->video_;
  const AVFrame* f = in.frame();
  if (f == nullptr || f->buf[0] == nullptr) return false;
  if (scaleSerial_ != v.scaleSerial) {
    try {
      scale_ = v.scale;
    } catch (const std::bad_alloc&) {
      return false;
    }
    scaleSerial_ = v.scaleSerial;
  }
  // A crop scales rows cropY.. of the upright picture, from column cropX.
  const int top = v.cropY, left = v.cropX;
  const int rows = v.cropW > 0 ? v.cropH : v.values.height;
  if (v.orientation.Upright() && f->width == v.values.width && f->height == v.values.height) {
    if (!StartScale(scale_)) return false;
    ImageScale& s = scale_;
    if (!converter_.ConvertRows(f, [&s, top, left, rows](const uint8_t* row, int fromTop) {
          if (fromTop >= top && fromTop - top < rows) {
            ScaleSourceRow(s, row + static_cast<size_t>(left) * 3, fromTop - top);
          }
        })) {
      return false;
    }
    FinishScale(scale_, picture);
    return true;
  }
  if (f->width == v.codedWidth && f->height == v.codedHeight) {
    // Turned or mirrored: scaled from the coded rows as they come.
    if (!turned_.Start(scale_, v.orientation, v.codedWidth, v.codedHeight, left, top)) return false;
    TurnedScale& t = turned_;
    if (!converter_.ConvertRows(f, [&t](const uint8_t* row, int y) { t.CodedRow(row, y); })) {
      return false;
    }
    turned_.Finish(picture);
    return true;
  }
  if (!upright_.Reserve(v.values.width, v.values.height) ||
      !ConvertPicture(v, converter_, coded_, f, upright_)) {
    return false;
  }
  return ScaleImage(scale_, picture, upright_.Row(top + rows - 1) + static_cast<size_t>(left) * 3,
                    upright_.UpStep());
}

bool MovieSource::FetchFrame(int frame, double within, SourceFrame& out, bool* changed) {
  VideoSource& v = *video_;
  // Asked for by the output frames set, the part is one of theirs.
  Instant target = PlaceOfPart(frame, within);
  if (v.askedUnit > 0) {
    const int64_t num = std::llround(within * static_cast<double>(v.askedUnit));
    target = num >= v.askedUnit ? Instant{int64_t{frame} + 1, 0, 1}
                                : Instant{frame, std::max<int64_t>(num, 0), v.askedUnit};
  }
  return FetchAt(target, out, changed);
}

bool MovieSource::FetchAt(const Place& target, SourceFrame& out, bool* changed) {
  VideoSource& v = *video_;
  *changed = false;
  if (v.still) {
    // A still is the same picture at every frame of the sound.
    if (target.whole < 0 || target.whole >= v.values.end) return false;
    if (v.fetchedSerial == v.shownSerial) return true;
    out.Release();
    if (out.frame() == nullptr || av_frame_ref(out.frame(), v.shown) < 0) return false;
    v.fetchedSerial = v.shownSerial;
    *changed = true;
    return true;
  }
  if (v.decoder == nullptr || target.whole < 0 || target.whole > INT_MAX) return false;
  const int frame = static_cast<int>(target.whole);
  FollowShownFrames(v, target);
  if (v.haveShown && After(v.shownAt, target) && !Rewind(v)) return false;
  SeekAhead(v, frame);
  AdvanceTo(v, target);
  if (!v.haveShown) return false;
  // Past the last packet of the stream there is no frame, whatever the
  // file declares (the display of the last picture may last longer than a
  // frame where its end was found).
  if (v.decoderEnded && frame > std::max(v.lastPacketPos, v.lastFramePos) &&
      (v.endTicks == kNoTime || frame >= v.values.end)) {
    return false;
  }
  if (v.fetchedSerial == v.shownSerial) return true;
  if (out.frame() == nullptr) return false;
  out.Release();
  if (av_frame_ref(out.frame(), v.shown) < 0) return false;
  v.fetchedSerial = v.shownSerial;
  *changed = true;
  return true;
}

bool MovieSource::GetImage(uint8_t* picture, int frame, double within) {
  VideoSource& v = *video_;
  bool changed;
  return FetchFrame(frame, within, v.last, &changed) && v.scaler.Scale(v.last, picture);
}

bool MovieSource::GetImage(uint8_t* picture, const FrameStepper& step) {
  VideoSource& v = *video_;
  bool changed;
  return FetchAt(PlaceOf(step), v.last, &changed) && v.scaler.Scale(v.last, picture);
}

const SourcePicture& MovieSource::LastSourcePicture() {
  VideoSource& v = *video_;
  const AVFrame* f = v.last.frame();
  if (f != nullptr && f->buf[0] != nullptr && v.picture.Reserve(v.values.width, v.values.height)) {
    ConvertPicture(v, v.converter, v.coded, f, v.picture);
  }
  return v.picture;
}

bool SingleThreaded() {
  const char* v = std::getenv("ZEBCONV_THREADS");
  return v != nullptr && std::atoi(v) == 1;
}

}  // namespace zebconv
