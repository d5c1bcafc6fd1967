#include "zebconv/avi_source.h"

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
#include <new>
#include <utility>
#include <vector>

#include "zebconv/audio_source.h"
#include "zebconv/console.h"
#include "zebconv/movie_input.h"
#include "zebconv/orientation.h"
#include "zebconv/picture_convert.h"
#include "zebconv/scale.h"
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
// Pictures larger than this (in pixels) are decoded without frame threads.
constexpr int64_t kMaxFrameThreadPixels = int64_t{4} << 20;
// Packets read ahead of the decoder at most: enough to see past the pictures
// a codec that reorders holds back, to know which of them are shown.
constexpr int kMaxAhead = 16;
// Output frames looked through for the first one a picture could be shown
// in; a picture further ahead than that is decoded.
constexpr int kMaxFramesAhead = 64;

// The place of a picture or packet on the time line, counted in frames at
// the stream's average rate: a whole frame number and a part of the frame
// (0 for places on the grid). Later is the larger pair.
struct Instant {
  int64_t whole = 0;
  double part = 0;
};

bool After(const Instant& a, const Instant& b) {
  return a.whole > b.whole || (a.whole == b.whole && a.part > b.part);
}

// Where the output frames fall (as the driver steps through them): `at` is
// the place of the next one, `written` the frames before it.
struct ShownCursor {
  FrameSequence seq;
  int64_t src = 0, timeAcc = 0, written = 0;
  Instant at() const {
    return Instant{src, static_cast<double>(timeAcc) / static_cast<double>(seq.stepUnit)};
  }
  // Moves to the next output frame; false when there is none.
  bool Step() {
    ++written;
    if (seq.limit != 0 && written >= seq.limit) return false;
    timeAcc += seq.rate;
    if (timeAcc >= seq.stepUnit) {
      src += timeAcc / seq.stepUnit;
      timeAcc %= seq.stepUnit;
    }
    return src < seq.end;
  }
};

struct VideoSource {
  bool libraryReady = false;
  AVFormatContext* file = nullptr;
  AVStream* stream = nullptr;
  AVCodecContext* decoder = nullptr;
  PictureConverter converter;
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
  // Where the time line restarts, the offset of the last packet read, and
  // whether the file's time could not be followed.
  std::vector<TimeJump> jumps;
  int64_t packetOffset = 0;
  bool timeLost = false;
  // How the pictures are turned to stand upright, and each one as coded
  // before it is turned (values.width and height are the upright size).
  bool keepCoded = false;
  Orientation orientation;
  int codedWidth = 0, codedHeight = 0;
  SourcePicture coded;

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
  ShownCursor cursor;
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

VideoSource g;

// Position in frames of a timestamp of `tb`, rounded to the nearest frame.
int64_t PositionOf(int64_t ts, AVRational tb) {
  if (ts == AV_NOPTS_VALUE) return kNoPosition;
  int64_t rel;
  if (__builtin_sub_overflow(ts, g.startTs, &rel)) return kNoPosition;
  return av_rescale_rnd(rel, int64_t{tb.num} * g.values.rate, int64_t{tb.den} * g.values.scale,
                        AV_ROUND_NEAR_INF);
}

// The stamps' rounding that a place on the grid may hide, in seconds.
constexpr double kStampTolerance = 0.001;

// The place of a timestamp whose rounded position is `pos`: on the grid
// when the stamp lies within the tolerance of its slot, otherwise the
// stamp less the tolerance.
Instant InstantOf(int64_t ts, int64_t pos) {
  if (ts == AV_NOPTS_VALUE || pos == kNoPosition) return Instant{pos, 0};
  const double frameSeconds = static_cast<double>(g.values.scale) / g.values.rate;
  const double seconds = static_cast<double>(ts - g.startTs) * av_q2d(g.timeBase);
  const double off = seconds - static_cast<double>(pos) * frameSeconds;
  if (off >= -kStampTolerance && off <= kStampTolerance) return Instant{pos, 0};
  const double x = (seconds - kStampTolerance) / frameSeconds;
  const double whole = std::floor(x);
  return Instant{static_cast<int64_t>(whole), x - whole};
}

int64_t TimestampOf(int64_t pos) {
  return g.startTs + av_rescale_rnd(pos, int64_t{g.timeBase.den} * g.values.scale,
                                    int64_t{g.timeBase.num} * g.values.rate, AV_ROUND_NEAR_INF);
}

int64_t PacketTimestamp(const AVPacket* p) { return p->pts != AV_NOPTS_VALUE ? p->pts : p->dts; }

bool IsAvi() { return std::strcmp(g.file->iformat->name, "avi") == 0; }

// Stamps moved by the offset the time line has at the packet's place.
void FollowTimeline(AVPacket* p, AVRational tb, int64_t* offset) {
  if (g.jumps.empty()) return;
  *offset = OffsetAt(g.jumps, p->pos, *offset);
  const int64_t moved = av_rescale_q(*offset, AV_TIME_BASE_Q, tb);
  if (p->pts != AV_NOPTS_VALUE) p->pts += moved;
  if (p->dts != AV_NOPTS_VALUE) p->dts += moved;
}

int64_t Microseconds(int64_t ts, AVRational tb) {
  return ts == AV_NOPTS_VALUE ? kNoTime : av_rescale_q(ts, tb, AV_TIME_BASE_Q);
}

constexpr int64_t kTimeLost = -2;

// One past the highest position of any packet of the video stream, read
// through a demuxer of its own, which also finds where the time line
// restarts (with the first audio stream, `audio` or -1). -1 when the file
// cannot be read again, kTimeLost when its time cannot be followed.
int64_t CountPositions(const char* path, int index, AVCodecID codec, int audio) {
  AVFormatContext* f = nullptr;
  if (OpenMovieInput(&f, path) < 0) return -1;
  // Streams of a container without a header (MPEG program streams) appear
  // only by probing, in the same order as for the movie itself.
  if (((f->ctx_flags & AVFMTCTX_NOHEADER) != 0 || static_cast<unsigned>(index) >= f->nb_streams) &&
      avformat_find_stream_info(f, nullptr) < 0) {
    CloseMovieInput(&f);
    return -1;
  }
  if (static_cast<unsigned>(index) >= f->nb_streams ||
      f->streams[index]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
      f->streams[index]->codecpar->codec_id != codec) {
    CloseMovieInput(&f);
    return -1;
  }
  if (static_cast<unsigned>(audio) >= f->nb_streams) audio = -1;
  int64_t last = -1;
  for (unsigned i = 0; i < f->nb_streams; ++i) {
    if (static_cast<int>(i) != index && static_cast<int>(i) != audio) {
      f->streams[i]->discard = AVDISCARD_ALL;
    }
  }
  TimelineScan scan((f->iformat->flags & AVFMT_TS_DISCONT) != 0);
  bool followed = true;
  AVRational tb = f->streams[index]->time_base;
  int64_t offset = 0;
  AVPacket* p = av_packet_alloc();
  while (p != nullptr && followed && av_read_frame(f, p) >= 0) {
    if (p->stream_index == index || p->stream_index == audio) {
      const AVRational ptb = f->streams[p->stream_index]->time_base;
      const bool decoding = p->dts != AV_NOPTS_VALUE;
      followed = scan.Add(p->stream_index == index ? 0 : 1, p->pos,
                          Microseconds(decoding ? p->dts : p->pts, ptb), decoding,
                          p->duration > 0 ? Microseconds(p->duration, ptb) : 0);
      if (scan.jumps().size() != g.jumps.size()) g.jumps = scan.jumps();
    }
    if (followed && p->stream_index == index) {
      FollowTimeline(p, tb, &offset);
      int64_t pos = PositionOf(PacketTimestamp(p), tb);
      last = pos == kNoPosition ? last + 1 : std::max(last, pos);
    }
    av_packet_unref(p);
  }
  av_packet_free(&p);
  CloseMovieInput(&f);
  return followed ? last + 1 : kTimeLost;
}

// Frame rate and length as the stream declares them: for AVI the stream's
// own rate/scale and length; otherwise the average frame rate and the
// positions the packets really reach.
bool ReadStreamInfo(const char* path) {
  AVStream* st = g.stream;
  g.timeBase = st->time_base;
  if (g.timeBase.num <= 0 || g.timeBase.den <= 0) return false;
  g.startTs = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  AVRational rate{0, 0};
  if (IsAvi()) {
    rate = AVRational{g.timeBase.den, g.timeBase.num};
  } else if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0) {
    rate = st->avg_frame_rate;
  } else {
    rate = st->r_frame_rate;
  }
  if (rate.num <= 0 || rate.den <= 0) return false;
  g.values.rate = rate.num;
  g.values.scale = rate.den;

  int64_t length = IsAvi() ? st->nb_frames : 0;
  if (length <= 0) {
    // The sound is the first audio stream.
    int audio = -1;
    for (unsigned i = 0; i < g.file->nb_streams && audio < 0; ++i) {
      if (g.file->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        audio = static_cast<int>(i);
      }
    }
    length = CountPositions(path, st->index, st->codecpar->codec_id, audio);
    if (length == kTimeLost) {
      ErrText("can not follow the time stamps\n");
      g.timeLost = true;
    }
  }
  if (length < 0) return false;
  g.values.end = static_cast<int>(std::min<int64_t>(length, INT_MAX));
  return true;
}

bool ReadPictureFormat() {
  // A frame lasting more than an hour (scale / rate seconds) is no movie: its
  // few frames would be repeated into an output without bound.
  if (int64_t{g.values.scale} > int64_t{g.values.rate} * kMaxSecondsPerFrame) return false;
  const AVCodecParameters* par = g.stream->codecpar;
  int sw = par->width, sh = par->height;
  if (sw <= 0 || sh <= 0 || sw > kMaxSourceSide || sh > kMaxSourceSide) return false;
  if (static_cast<int64_t>(SourceStride(sw)) * sh > kMaxSourceBytes) return false;
  g.codedWidth = sw;
  g.codedHeight = sh;
  // Pictures shown turned or mirrored are made upright before anything
  // else: the size options and the scaler see the picture as shown.
  size_t size = 0;
  const uint8_t* matrix = av_stream_get_side_data(g.stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!g.keepCoded && matrix != nullptr && size >= 9 * sizeof(int32_t)) {
    int32_t m[9];
    std::memcpy(m, matrix, sizeof(m));
    g.orientation = OrientationOfMatrix(m);
  }
  g.values.width = g.orientation.ShownWidth(sw, sh);
  g.values.height = g.orientation.ShownHeight(sw, sh);
  return true;
}

// Converts the decoded picture `f` whole into `out` (reserved at the
// upright size), through `coded` (the coded size) when it is turned.
bool ConvertPicture(PictureConverter& converter, SourcePicture& coded, const AVFrame* f,
                    SourcePicture& out) {
  if (g.orientation.Upright()) return converter.Convert(f, out);
  if (!coded.Reserve(g.codedWidth, g.codedHeight) || !converter.Convert(f, coded)) return false;
  TurnPicture(g.orientation, coded.Row(0), coded.stride, g.codedWidth, g.codedHeight,
              out.buffer.data(), out.stride);
  return out.buffer.GuardIntact();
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
bool WholePicturePackets() {
  const char* name = g.file->iformat->name;
  return std::strcmp(name, "matroska,webm") == 0 ||
         std::strcmp(name, "mov,mp4,m4a,3gp,3g2,mj2") == 0;
}

// ZEBCONV_DECODE_ALL=1 decodes every picture (the output is the same).
bool DecodeAll() {
  const char* v = std::getenv("ZEBCONV_DECODE_ALL");
  return v != nullptr && std::atoi(v) == 1;
}

bool OpenDecoder() {
  const AVCodecParameters* par = g.stream->codecpar;
  if (par->format >= 0 && !sws_isSupportedInput(static_cast<AVPixelFormat>(par->format))) {
    return false;
  }
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (codec == nullptr) return false;
  g.decoder = avcodec_alloc_context3(codec);
  if (g.decoder == nullptr || avcodec_parameters_to_context(g.decoder, par) < 0) return false;
  const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
  g.intraOnly = desc != nullptr && (desc->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
  g.reorders = desc == nullptr || (desc->props & AV_CODEC_PROP_REORDER) != 0;
  g.countPictures = IsAvi();
  // FFmpeg's own threads where the codec has them. Frame threads decode
  // every picture they are given, so an intra-only stream (whose pictures
  // nobody asks for are never sent) gets slice threads only.
  g.decoder->thread_count = SingleThreaded() ? 1 : 0;
  // Each frame thread holds pictures and tables of its own (some 30 MB a
  // thread at 3840 x 2160): large pictures get slice threads only, and the
  // converter's own two threads (decoding beside converting and scaling)
  // keep both cores busy.
  const bool large = int64_t{par->width} * par->height > kMaxFrameThreadPixels;
  g.decoder->thread_type =
      g.intraOnly || large ? FF_THREAD_SLICE : FF_THREAD_FRAME | FF_THREAD_SLICE;
  g.decoder->pkt_timebase = g.timeBase;
  if (avcodec_open2(g.decoder, codec, nullptr) < 0) return false;

  for (AVPacket*& p : g.ahead) {
    p = av_packet_alloc();
    if (p == nullptr) return false;
  }
  g.shown = av_frame_alloc();
  g.pending = av_frame_alloc();
  if (!g.shown || !g.pending) return false;
  g.mayDrop = LeavesPicturesOut(par->codec_id) && WholePicturePackets() && !DecodeAll();
  try {
    g.sentPositions.reserve(64);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return g.last.frame() != nullptr;
}

void ResetDecoding() {
  for (int i = 0; i < g.aheadCount; ++i) av_packet_unref(g.ahead[i]);
  g.aheadCount = 0;
  g.demuxEnded = g.flushSent = g.decoderEnded = false;
  g.errorsAfterFlush = 0;
  g.havePending = false;
  av_frame_unref(g.pending);
  g.sentPositions.clear();
  g.sentCount = g.sentNext = 0;
  g.haveOutAt = false;
  g.decoder->skip_frame = AVDISCARD_DEFAULT;
  avcodec_flush_buffers(g.decoder);
}

// Makes sure `k + 1` packets are read ahead. False at the end of the file
// (a read error counts as the end).
bool FillAhead(int k) {
  while (g.aheadCount <= k) {
    if (g.demuxEnded) return false;
    AVPacket* p = g.ahead[g.aheadCount];
    if (av_read_frame(g.file, p) < 0) {
      g.demuxEnded = true;
      return false;
    }
    if (p->stream_index != g.stream->index) {
      av_packet_unref(p);
      continue;
    }
    FollowTimeline(p, g.timeBase, &g.packetOffset);
    int64_t pos = PositionOf(PacketTimestamp(p), g.timeBase);
    if (pos == kNoPosition) {
      int64_t before = g.aheadCount > 0 ? g.aheadPos[g.aheadCount - 1] : g.lastPacketPos;
      pos = before + 1;
      g.aheadAt[g.aheadCount] = Instant{pos, 0};
    } else {
      g.aheadAt[g.aheadCount] = InstantOf(PacketTimestamp(p), pos);
    }
    g.aheadPos[g.aheadCount++] = pos;
  }
  return true;
}

void DropFirstPacket() {
  AVPacket* first = g.ahead[0];
  av_packet_unref(first);
  for (int i = 1; i < g.aheadCount; ++i) {
    g.ahead[i - 1] = g.ahead[i];
    g.aheadPos[i - 1] = g.aheadPos[i];
    g.aheadAt[i - 1] = g.aheadAt[i];
  }
  g.ahead[--g.aheadCount] = first;
}

// The place of the first output frame still to come that a picture at `at`
// could be shown in; false when none is near.
bool FirstShownAtOrAfter(const Instant& at, Instant* frame) {
  ShownCursor c = g.cursor;
  for (int i = 0; i < kMaxFramesAhead; ++i) {
    if (!After(at, c.at())) {
      *frame = c.at();
      return true;
    }
    if (!c.Step()) return false;
  }
  return false;
}

// Whether a picture sent to be decoded, or a packet read ahead, lies in
// (after, upTo]: a picture that will be decoded (see MayLeaveUndecoded).
bool PictureBetween(const Instant& after, const Instant& upTo) {
  auto inside = [&](const Instant& at) { return After(at, after) && !After(at, upTo); };
  for (int i = 0; i < g.sentCount; ++i) {
    if (inside(g.sentAt[i])) return true;
  }
  for (int i = 1; i < kMaxAhead && FillAhead(i); ++i) {
    const AVPacket* p = g.ahead[i];
    if (p->size > 0 && p->pts != AV_NOPTS_VALUE && inside(g.aheadAt[i])) return true;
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
bool MayLeaveUndecoded() {
  if (!g.mayDrop || !g.following) return false;
  const AVPacket* p = g.ahead[0];
  if (p->pts == AV_NOPTS_VALUE) return false;
  const Instant at = g.aheadAt[0];
  if (g.haveOutAt && !After(at, g.outAt)) return false;
  Instant frame;
  return FirstShownAtOrAfter(at, &frame) && PictureBetween(at, frame);
}

void RememberSent(const Instant& at) {
  g.sentAt[g.sentNext] = at;
  g.sentNext = (g.sentNext + 1) % kMaxAhead;
  g.sentCount = std::min(g.sentCount + 1, kMaxAhead);
}

// Gives the decoder the next packet, or the end of the stream. An intra-only
// stream skips a packet when a later one still at or before `target` follows.
void FeedDecoder(const Instant& target) {
  if (!FillAhead(0)) {
    if (!g.flushSent) avcodec_send_packet(g.decoder, nullptr);
    g.flushSent = true;
    return;
  }
  int64_t pos = g.aheadPos[0];
  g.lastPacketPos = std::max(g.lastPacketPos, pos);
  AVPacket* p = g.ahead[0];
  bool skip = p->size == 0;  // an empty chunk: no new picture
  if (!skip && g.intraOnly && After(target, g.aheadAt[0]) && FillAhead(1)) {
    skip = g.ahead[1]->size > 0 && !After(g.aheadAt[1], target);
  }
  if (!skip && g.mayDrop) {
    g.decoder->skip_frame = MayLeaveUndecoded() ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
  }
  // A packet the decoder refuses brings no picture.
  if (!skip && avcodec_send_packet(g.decoder, p) >= 0) {
    if (g.countPictures) {
      g.sentPositions.push_back(pos);
      std::push_heap(g.sentPositions.begin(), g.sentPositions.end(), std::greater<>());
    }
    if (g.mayDrop && p->pts != AV_NOPTS_VALUE) RememberSent(g.aheadAt[0]);
  }
  DropFirstPacket();
}

int64_t PopSentPosition() {
  std::pop_heap(g.sentPositions.begin(), g.sentPositions.end(), std::greater<>());
  int64_t pos = g.sentPositions.back();
  g.sentPositions.pop_back();
  return pos;
}

// The position of a decoded picture. Where the container stamps pictures
// with their presentation time, and where the decoder hands each picture
// out with its own packet (no reordering), the stamp gives it. In AVI a
// decoder that reorders hands out pictures in display order but stamped
// with a later packet: there the n-th picture handed out takes the n-th
// position (in order) among the pictures sent, so that positions of empty
// chunks still show the picture before them.
int64_t FramePosition(const AVFrame* f, Instant* at) {
  if (g.countPictures && g.decoder->has_b_frames > 0 && !g.sentPositions.empty()) {
    int64_t pos = std::max(PopSentPosition(), g.lastFramePos + 1);
    *at = Instant{pos, 0};
    return pos;
  }
  int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
  int64_t pos = PositionOf(ts, g.timeBase);
  if (pos == kNoPosition) pos = g.lastFramePos + 1;
  // AVI stamps count frames: they are on the grid.
  *at = g.countPictures ? Instant{pos, 0} : InstantOf(ts, pos);
  // Pictures sent up to this one are handed out.
  while (g.countPictures && !g.sentPositions.empty() && g.sentPositions.front() <= pos) {
    PopSentPosition();
  }
  return pos;
}

// Pictures placed otherwise than by their packets' stamps, or handed out
// out of order, end the leaving out of pictures for the run.
void NoteHandedOut(const AVFrame* f, const Instant& at) {
  if (!g.mayDrop) return;
  if (f->pts == AV_NOPTS_VALUE || f->best_effort_timestamp != f->pts ||
      (g.haveOutAt && !After(at, g.outAt))) {
    g.mayDrop = false;
    g.decoder->skip_frame = AVDISCARD_DEFAULT;
  }
  g.haveOutAt = true;
  g.outAt = at;
}

// Decodes forward until the picture for `target` is known: the last one
// at or before it, with the next one (if any) held back.
void AdvanceTo(const Instant& target) {
  for (;;) {
    if (g.havePending) {
      if (After(g.pendingAt, target)) return;
      std::swap(g.shown, g.pending);
      g.havePending = false;
      g.haveShown = true;
      g.shownPos = g.pendingPos;
      g.shownAt = g.pendingAt;
      ++g.shownSerial;
      // Nothing later can be at or before a place on the grid.
      if (g.shownAt.whole == target.whole && g.shownAt.part == 0 && target.part == 0) return;
      continue;
    }
    if (g.decoderEnded) return;
    int r = avcodec_receive_frame(g.decoder, g.pending);
    if (r == 0) {
      g.havePending = true;
      g.pendingPos = g.lastFramePos = FramePosition(g.pending, &g.pendingAt);
      ++g.decodedPictures;
      NoteHandedOut(g.pending, g.pendingAt);
    } else if (r == AVERROR_EOF) {
      g.decoderEnded = true;
    } else if (!g.flushSent) {
      // The decoder wants input (or dropped a bad picture): every call
      // consumes a packet, so this ends.
      FeedDecoder(target);
    } else if (r == AVERROR(EAGAIN) || ++g.errorsAfterFlush > kMaxErrorsAfterFlush) {
      g.decoderEnded = true;
    }
  }
}

// Jumps to the key frame before `target` when the index has one further on
// than the packets already read.
//
// Not in AVI with a codec that may reorder pictures: after a jump the
// decoder may drop pictures that come after the key frame but are shown
// before it, and counted positions would slip; such files decode forward.
void SeekAhead(int64_t target) {
  int64_t next = g.lastPacketPos + 1;
  if (target <= next + kSeekDistance) return;
  if (g.countPictures && g.reorders) return;
  // Index stamps are the file's own, from before the time line was followed.
  if (!g.jumps.empty()) return;
  if (avformat_index_get_entries_count(g.stream) == 0) return;
  // Index stamps may be decoding stamps, which come before the picture's
  // place when the codec reorders.
  const int64_t latest = target - (g.reorders ? kReorderMargin : 0);
  const AVIndexEntry* e =
      avformat_index_get_entry_from_timestamp(g.stream, TimestampOf(latest), AVSEEK_FLAG_BACKWARD);
  if (e == nullptr) return;
  int64_t keyPos = PositionOf(e->timestamp, g.timeBase);
  if (keyPos == kNoPosition || keyPos <= next + kSeekDistance || keyPos > latest) return;
  if (av_seek_frame(g.file, g.stream->index, e->timestamp, AVSEEK_FLAG_BACKWARD) < 0) return;
  ResetDecoding();
  g.lastPacketPos = keyPos - 1;
  // No picture from before the jump is shown for a place after it.
  g.haveShown = false;
  av_frame_unref(g.shown);
}

bool Rewind() {
  // Where the stamps restart, the start's stamp is found again later on:
  // such files go back to their first byte.
  if (!g.jumps.empty()) {
    if (avformat_seek_file(g.file, -1, 0, 0, 0, AVSEEK_FLAG_BYTE) < 0) return false;
    g.packetOffset = 0;
  } else if (av_seek_frame(g.file, g.stream->index, g.startTs, AVSEEK_FLAG_BACKWARD) < 0 &&
             avformat_seek_file(g.file, g.stream->index, INT64_MIN, g.startTs, g.startTs, 0) <
                 0) {
    return false;
  }
  ResetDecoding();
  g.haveShown = false;
  av_frame_unref(g.shown);
  g.lastPacketPos = g.lastFramePos = -1;
  return true;
}

// Moves the cursor of the output frames to the one asked for; fetches that
// do not follow the frames set (or none set) end the leaving out of
// pictures for the run.
void FollowShownFrames(const Instant& target) {
  if (!g.following) return;
  for (int i = 0; After(target, g.cursor.at()); ++i) {
    if (i == kMaxFramesAhead || !g.cursor.Step()) {
      g.following = false;
      return;
    }
  }
  if (After(g.cursor.at(), target)) g.following = false;
}

}  // namespace

bool OpenAviFile(const char* path, bool keepCoded) {
  CloseAviFile();
  g.keepCoded = keepCoded;
  // The converter speaks for itself; the libraries stay quiet.
  av_log_set_level(AV_LOG_QUIET);
  g.libraryReady = true;

  bool ok = false;
  if (OpenMovieInput(&g.file, path) < 0) {
    ErrText("can not open %s\n", path);
  } else if (avformat_find_stream_info(g.file, nullptr) < 0) {
    ErrText("can not get AVI info\n");
  } else {
    for (unsigned i = 0; i < g.file->nb_streams && g.stream == nullptr; ++i) {
      AVStream* st = g.file->streams[i];
      if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
          (st->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
        g.stream = st;
      }
    }
    if (g.stream == nullptr) {
      ErrText("can not get video stream\n");
    } else if (!ReadStreamInfo(path)) {
      if (!g.timeLost) ErrText("can not get AVI info\n");
    } else if (!ReadPictureFormat()) {
      ErrText("can not get video format\n");
    } else if (!OpenDecoder()) {
      ErrText("can not open get frame\n");
    } else {
      for (unsigned i = 0; i < g.file->nb_streams; ++i) {
        if (g.file->streams[i] != g.stream) g.file->streams[i]->discard = AVDISCARD_ALL;
      }
      ok = OpenSound(path, g.file, g.startTs, g.timeBase, g.jumps);
    }
  }
  if (!ok) {
    CloseAviFile();
    return false;
  }
  ErrText("ok\n");
  return true;
}

void CloseAviFile() {
  CloseSound();
  g.converter.Release();
  g.scaler.Release();
  g.last.Release();
  av_frame_free(&g.shown);
  av_frame_free(&g.pending);
  for (AVPacket*& p : g.ahead) av_packet_free(&p);
  avcodec_free_context(&g.decoder);
  g.stream = nullptr;
  CloseMovieInput(&g.file);
  // Nothing to shut down in the libraries; the flag only records the state.
  g.libraryReady = false;
  g = VideoSource();
}

const SourceValues& GetSourceValues() { return g.values; }

void SetShownFrames(const FrameSequence& frames) {
  g.cursor = ShownCursor{frames, frames.start, 0, 0};
  g.following = frames.start < frames.end && frames.rate > 0 && frames.stepUnit > 0;
}

int64_t DecodedPictureCount() { return g.decodedPictures; }

void SetImageSize(int w, int h) {
  g.scale = MakeImageScale(g.values.width, g.values.height, w, h, true);
  ++g.scaleSerial;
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

void FrameScaler::Release() {
  converter_.Release();
  coded_.buffer.Release();
  upright_.buffer.Release();
  scaleSerial_ = 0;
}

bool FrameScaler::Scale(const SourceFrame& in, uint8_t* picture) {
  const AVFrame* f = in.frame();
  if (f == nullptr || f->buf[0] == nullptr) return false;
  if (scaleSerial_ != g.scaleSerial) {
    try {
      scale_ = g.scale;
    } catch (const std::bad_alloc&) {
      return false;
    }
    scaleSerial_ = g.scaleSerial;
  }
  if (g.orientation.Upright() && f->width == g.values.width && f->height == g.values.height) {
    if (!StartScale(scale_)) return false;
    ImageScale& s = scale_;
    if (!converter_.ConvertRows(
            f, [&s](const uint8_t* row, int fromTop) { ScaleSourceRow(s, row, fromTop); })) {
      return false;
    }
    FinishScale(scale_, picture);
    return true;
  }
  if (!upright_.Reserve(g.values.width, g.values.height) ||
      !ConvertPicture(converter_, coded_, f, upright_)) {
    return false;
  }
  return ScaleImage(scale_, picture, upright_.BottomRow(), upright_.UpStep());
}

bool FetchFrame(int frame, double within, SourceFrame& out, bool* changed) {
  *changed = false;
  if (g.decoder == nullptr || frame < 0) return false;
  const Instant target{frame, within};
  FollowShownFrames(target);
  if (g.haveShown && After(g.shownAt, target) && !Rewind()) return false;
  SeekAhead(frame);
  AdvanceTo(target);
  if (!g.haveShown) return false;
  // Past the last packet of the stream there is no frame, whatever the
  // file declares.
  if (g.decoderEnded && frame > std::max(g.lastPacketPos, g.lastFramePos)) return false;
  if (g.fetchedSerial == g.shownSerial) return true;
  if (out.frame() == nullptr) return false;
  out.Release();
  if (av_frame_ref(out.frame(), g.shown) < 0) return false;
  g.fetchedSerial = g.shownSerial;
  *changed = true;
  return true;
}

bool GetImage(uint8_t* picture, int frame, double within) {
  bool changed;
  return FetchFrame(frame, within, g.last, &changed) && g.scaler.Scale(g.last, picture);
}

const SourcePicture& LastSourcePicture() {
  const AVFrame* f = g.last.frame();
  if (f != nullptr && f->buf[0] != nullptr && g.picture.Reserve(g.values.width, g.values.height)) {
    ConvertPicture(g.converter, g.coded, f, g.picture);
  }
  return g.picture;
}

bool SingleThreaded() {
  const char* v = std::getenv("ZEBCONV_THREADS");
  return v != nullptr && std::atoi(v) == 1;
}

}  // namespace zebconv
