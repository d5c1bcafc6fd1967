// One run of the converter as an object: it owns what a run uses (the
// console it speaks through, the movie source with its sound, the picture
// feed and the output writer), so that nothing of a run outlives it and
// runs side by side do not meet. ConvertFile (convert.h) is one run on a
// converter of its own.
#pragma once

#include <cstdint>

#include "zebconv/black_bars.h"
#include "zebconv/console.h"
#include "zebconv/convert.h"
#include "zebconv/ffmpeg/avi_source.h"
#include "zebconv/frame_stepper.h"
#include "zebconv/options.h"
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

  // Converts `options.aviPath` to `options.zebPath` as the options ask.
  // Writes its progress and failures; true on success. Everything the run
  // opened is released when it returns.
  bool ConvertFile(const ConvertOptions& options);

  // The movie source alone, for programs that compare a conversion with
  // its movie: OpenMovie opens `options.aviPath` as a run of those options
  // does (through the console; it stays open until CloseMovie, another
  // OpenMovie or the end of the converter), PictureSize is the scaled size
  // the run would derive (to be set with source().SetImageSize), Frames
  // the output frames it would make.
  bool OpenMovie(const ConvertOptions& options);
  // After OpenMovie, what the options ask of the open movie before
  // anything is made from it (where an option that needs the movie is
  // checked or set up): the clip's times must lie within it, and the part
  // of the upright picture that is scaled is chosen (CropPicture). False
  // after its message.
  bool Prepare(const ConvertOptions& options);
  void CloseMovie();
  const SourceValues& Source() const;
  ImageSize PictureSize(const ConvertOptions& options) const;
  // (Frames: from -START or the start time, for at most -FRAME frames and
  // the clip's length; clip_times.h.)
  FrameSequence Frames(const ConvertOptions& options) const;
  // The scaled picture of the output frame `step` is at (w x h as set,
  // bottom line first), as the run fetches it. False as GetImage.
  bool Picture(uint8_t* picture, const FrameStepper& step);

 private:
  // The run once the source is open: the output, the work buffer, then
  // the frame loop. The output and source are closed by ConvertFile.
  bool Run(const ConvertOptions& options);
  // The frame loop of one run (converter.cpp).
  class FrameLoop;
  bool StopAsked() const { return stopSignal_ != nullptr && stopSignal_() != 0; }
  // Chooses the part of the upright picture that is scaled: -CROP's
  // rectangle (refused with a message when it does not lie inside the
  // picture), -AUTOCROP's (the part outside the black bars of a few
  // pictures spread over the clip, said on an information line), or all
  // of it. False after its message.
  bool CropPicture(const ConvertOptions& options);
  // The part of the picture outside the black bars of the clip (all of it
  // when none is found).
  CropRect FindBars(const ConvertOptions& options);

  // In the order they are made; the feed stops (its thread ends) before
  // the source goes.
  Console console_;
  MovieSource source_{console_};
  PictureFeed feed_{source_};
  ZebWriter writer_;
  int (*stopSignal_)() = nullptr;
  CropRect crop_;  // the part of the picture scaled (empty: all of it)
};

}  // namespace zebconv
