// The movie source of the converter, on FFmpeg: its first video stream,
// decoded and delivered as 24-bit pictures, and (through audio_source) its
// first audio stream. One source per run, owned by the run's converter.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "zebconv/ffmpeg/audio_source.h"
#include "zebconv/ffmpeg/movie_input.h"
#include "zebconv/ffmpeg/picture_convert.h"
#include "zebconv/frame_stepper.h"
#include "zebconv/scale.h"
#include "zebconv/scale_turned.h"

struct AVFrame;

namespace zebconv {

class Console;
class MovieSource;

// What the open source declares. Frame numbers are positions in the video
// stream, 0 at its start; `end` is one past the last. The frame rate is
// rate / scale, exactly as the stream gives it. The size is that of the
// pictures as shown (upright); the shape is that size with the pixels'
// aspect taken in (the same for square pixels), which the size options
// count from.
// Where the last picture's display ends inside a frame, the end lies
// `endCut` / `endCutUnit` of a frame before `end` (as in FrameSequence).
struct SourceValues {
  int end = 0;
  int rate = 0;
  int scale = 0;
  int width = 0;
  int height = 0;
  int shapeWidth = 0;
  int shapeHeight = 0;
  int64_t endCut = 0;
  int64_t endCutUnit = 1;
};

// A decoded source picture as the decoder handed it out, its memory shared
// with the decoder (not copied): what the decoding thread hands to the one
// that converts and scales it.
class SourceFrame {
 public:
  SourceFrame();
  ~SourceFrame();
  SourceFrame(const SourceFrame&) = delete;
  SourceFrame& operator=(const SourceFrame&) = delete;
  SourceFrame& operator=(SourceFrame&& other) noexcept;
  // Lets go of the picture (the decoder may use its memory again).
  void Release();
  // Holds the picture `other` holds (sharing its memory); false when
  // there is none or no memory for it.
  bool ShareFrom(const SourceFrame& other);
  AVFrame* frame() const { return frame_; }

 private:
  AVFrame* frame_;
};

// What one thread needs to turn source frames into scaled pictures: its
// converter and work memory. An upright picture is converted to 24 bits
// and reduced across a band of rows at a time, so that it never exists
// whole in 24 bits; a turned or mirrored one too, its coded rows added
// where they are shown (TurnedScale). One of another size than the stream
// declares is converted whole first.
class FrameScaler {
 public:
  // For pictures of `source`, at the size set there.
  explicit FrameScaler(const MovieSource& source);
  // Scales `in` into `picture` (w * h pixels as set by SetImageSize).
  // False when it cannot be converted or scaled.
  bool Scale(const SourceFrame& in, uint8_t* picture);
  void Release();

 private:
  const MovieSource* source_;
  PictureConverter converter_;
  ImageScale scale_;
  TurnedScale turned_;
  uint64_t scaleSerial_ = 0;
  SourcePicture coded_, upright_;
};

struct VideoSource;

class MovieSource {
 public:
  // Messages go to `console`.
  explicit MovieSource(Console& console);
  ~MovieSource();
  MovieSource(const MovieSource&) = delete;
  MovieSource& operator=(const MovieSource&) = delete;

  // Opens the movie with its video decoder and its sound, writing the
  // failure messages itself ("ok" on success). Any failure releases
  // everything. Pictures are turned upright as the movie's display matrix
  // asks, unless `keepCoded` keeps them as they are stored.
  bool OpenAviFile(const char* path, bool keepCoded = false);
  // The picture and sound streams the opens that follow take, by number
  // from 1 among the file's picture or sound streams; 0 takes those a
  // player would (see ChooseStreams).
  void SetStreamNumbers(int video, int audio) {
    videoNumber_ = video;
    audioNumber_ = audio;
  }
  // Releases the whole source; safe to call at any time and more than once.
  void CloseAviFile();

  const SourceValues& GetSourceValues() const;
  // Scales only the w x h part of the upright picture whose top left
  // corner is at x, y (set before SetImageSize; a part not inside the
  // picture, or none, scales all of it; CloseAviFile forgets it).
  void SetCrop(int x, int y, int w, int h);
  // Records the scaled size w x h against the source size (the crop's).
  void SetImageSize(int w, int h);

  // The output frames the fetches that follow will ask for, one after the
  // other: pictures that none of them shows are then left undecoded where
  // the codec allows (non-reference pictures of H.264, HEVC, MPEG-1, MPEG-2
  // and MPEG-4 in Matroska and MP4 / MOV, which store each picture whole in
  // a packet of its own; unless ZEBCONV_DECODE_ALL=1). The pictures shown
  // are the same either way. A fetch out of this order decodes every
  // picture from then on.
  void SetShownFrames(const FrameSequence& frames);
  // Pictures the decoder has handed out since the source was opened.
  int64_t DecodedPictureCount() const;

  // Fetches source frame `frame` (a position that holds no new picture shows
  // the one before it) and scales it into `picture` (w * h pixels, bottom
  // line first). Frames are best asked for in non-decreasing order: the
  // decoder runs forward and seeks only to jump ahead. False when the frame
  // does not exist or cannot be decoded or scaled.
  //
  // The picture shown is the one on screen at that time: the latest whose
  // presentation time is at or before the time of `frame` + `within` (0..1,
  // a part of a frame at the stream's average rate). In a stream whose
  // pictures all lie on the grid of that rate (within a millisecond) they
  // take their grid places; in others each picture counts from its stamp,
  // exactly, less one tick where the container rounds its stamps (Matroska,
  // FLV: a stamp that close to a frame time is on time).
  bool GetImage(uint8_t* picture, int frame, double within = 0);
  // The same for the output frame `step` is at, its time taken exactly.
  bool GetImage(uint8_t* picture, const FrameStepper& step);

  // GetImage in two halves, which may run on different threads (one at a
  // time each). FetchFrame decodes forward to source frame `frame`; when
  // its picture is another than the one fetched before, `out` takes it and
  // `*changed` is set. False as for GetImage. A FrameScaler scales it.
  bool FetchFrame(int frame, double within, SourceFrame& out, bool* changed);

  // The source picture GetImage fetched last (sw x sh pixels), converted
  // whole when asked for.
  const SourcePicture& LastSourcePicture();

  // Copies the next n samples of the sound (silence after its end).
  bool ReadAudio(uint8_t* dest, int n);
  // The sound itself: its mode, loudness pass and figures.
  MovieSound& sound() { return sound_; }
  // Whether the file of device `dev` and inode `ino` is read by this
  // source at this moment.
  bool IsOpenMovieFile(dev_t dev, ino_t ino) const;

  Console& console() { return console_; }
  // Guards after FFmpeg's writes found damaged since the source was made
  // (by its own conversions and by every FrameScaler of it).
  int GuardBreaches() const { return guardBreaches_.load(); }

 private:
  friend struct VideoSource;
  friend class FrameScaler;
  bool FetchAt(const Place& target, SourceFrame& out, bool* changed);
  Console& console_;
  int videoNumber_ = 0, audioNumber_ = 0;
  mutable std::atomic<int> guardBreaches_{0};
  MovieInputs inputs_;
  MovieSound sound_;
  std::unique_ptr<VideoSource> video_;  // the video side, on FFmpeg
};

// Whether the environment asks for one thread (ZEBCONV_THREADS=1): no
// decoding thread and no FFmpeg threads. The output is the same either way.
bool SingleThreaded();

}  // namespace zebconv
