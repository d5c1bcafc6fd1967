// One run of the converter as an object: it owns what a run uses (the
// console it speaks through, the movie source with its sound, the picture
// feed and the output writer), so that nothing of a run outlives it and
// runs side by side do not meet. ConvertFile (convert.h) is one run on a
// converter of its own.
#pragma once

#include <cstdint>

#include "zebconv/console.h"
#include "zebconv/ffmpeg/avi_source.h"
#include "zebconv/frame_stepper.h"
#include "zebconv/picture_feed.h"
#include "zebconv/quality.h"
#include "zebconv/zeb_writer.h"

namespace zebconv {

class Converter {
 public:
  Converter();
  ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  Console& console() { return console_; }
  MovieSource& source() { return source_; }
  const ZebWriter& writer() const { return writer_; }
  // Guards after FFmpeg's writes found damaged (see GuardCount); fuzz
  // targets insist on none.
  int GuardBreaches() const { return source_.GuardBreaches(); }
  // Asked between frames: a signal number (not 0) ends the run there, with
  // whole frames written ("conversion interrupted"). None: never.
  void SetStopQuery(int (*stopSignal)()) { stopSignal_ = stopSignal; }
  // -STABLE: the runs after this keep still parts' codes from frame to
  // frame (StableCodes, stable.h).
  void SetStable(bool stable) { stable_ = stable; }

  // Converts `aviPath` to `zebPath`. Writes its progress and failures; true
  // on success. `fps` must be positive. Pictures are turned upright as the
  // movie asks unless `keepCoded`. Everything the run opened is released
  // when it returns.
  bool ConvertFile(const char* aviPath, const char* zebPath, int hsize, int vsize, int fps,
                   int start, int frame, bool dither, bool adjust, bool mono,
                   Encoding encoding = Encoding::kDefault, bool keepCoded = false);

  // The movie source alone, for programs that compare a conversion with
  // its movie: opened with OpenMovie (through the console, as the run does;
  // it stays open until CloseMovie, another OpenMovie or the end of the
  // converter) and sized with source().SetImageSize.
  bool OpenMovie(const char* path, bool keepCoded = false);
  void CloseMovie();
  const SourceValues& Source() const;
  // The output frames of a run at `fps` from source frame `start`, for at
  // most `limit` frames (0: no limit), over the open source.
  FrameSequence Frames(int start, int fps, int limit) const;
  // The scaled picture of the output frame `step` is at (w x h as set,
  // bottom line first), as the run fetches it. False as GetImage.
  bool Picture(uint8_t* picture, const FrameStepper& step);

 private:
  // The run once the source is open: the output, the work buffer and the
  // frame loop. The output and source are closed by ConvertFile.
  bool Run(const char* aviPath, const char* zebPath, int hsize, int vsize, int fps, int start,
           int frame, bool dither, bool adjust, bool mono, Encoding encoding);
  bool StopAsked() const { return stopSignal_ != nullptr && stopSignal_() != 0; }

  // In the order they are made; the feed stops (its thread ends) before
  // the source goes.
  Console console_;
  MovieSource source_{console_};
  PictureFeed feed_{source_};
  ZebWriter writer_;
  int (*stopSignal_)() = nullptr;
  bool stable_ = false;
};

}  // namespace zebconv
