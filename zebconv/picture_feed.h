// Source pictures for the driver's frame loop. By default they are decoded
// on a thread of their own, a few frames ahead of the conversion to 24
// bits, scaling, encoding and writing, through a small bounded queue; the
// loop takes them in its own order, so the output is the same as from one
// thread (ZEBCONV_THREADS=1 asks for that: no feeding thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "zebconv/frame_stepper.h"

namespace zebconv {

class MovieSource;
class SourceFrame;
struct FeedState;

class PictureFeed {
 public:
  // Pictures of `source`, which outlives the feed.
  explicit PictureFeed(MovieSource& source);
  ~PictureFeed();
  PictureFeed(const PictureFeed&) = delete;
  PictureFeed& operator=(const PictureFeed&) = delete;

  // Starts feeding pictures of the open source (after SetImageSize);
  // `pictureBytes` is w * h * 3 of the scaled picture. With `scaleAhead` the
  // feeding thread scales them too, which pays when the loop's encoder is
  // the heavier part.
  void StartPictureFeed(const FrameSequence& frames, size_t pictureBytes, bool scaleAhead = false);
  // Scales the picture of the next output frame into `picture` (w x h as
  // set); false as GetImage is, for that frame (source frame `src` and the
  // part `within` of it where the output frame's time lies).
  bool NextPicture(uint8_t* picture, int64_t src, double within);
  // Instead of NextPicture (one or the other for a whole run): the
  // decoded picture of the next output frame, shared into `out` for
  // another thread to scale (a FrameScaler); false as GetImage's fetch is.
  bool NextFrame(SourceFrame& out, int64_t src, double within);
  // Stops the feeding thread, waiting for it; safe to call at any time.
  void StopPictureFeed();

 private:
  std::unique_ptr<FeedState> f_;
};

}  // namespace zebconv
