/*
 * Makes each job's picture on the pool thread that runs it: scale, release the source frame, then
 * adjust. Makers share one frame array, picked by job index, but each has its own scaler.
 */
#include "zebconv/pool_pictures.h"

namespace zebconv {

namespace {

class ScalingMaker final : public PictureMaker {
 public:
  ScalingMaker(const MovieSource& source, const PictureSteps& steps, SourceFrame* frames)
      : scaler_(source), steps_(steps), frames_(frames) {}

  bool Make(AssemblyJob& job) override {
    SourceFrame& frame = frames_[job.index];
    const bool ok = scaler_.Scale(frame, job.picture);
    // Scaled: the decoder may have the picture's memory back.
    frame.Release();
    if (ok) steps_.Apply(job.picture);
    return ok;
  }

 private:
  FrameScaler scaler_;
  const PictureSteps& steps_;
  SourceFrame* frames_;
};

}  // namespace

PoolPictures::PoolPictures(const MovieSource& source, const PictureSteps& steps, int jobs)
    : source_(source), steps_(steps), frames_(std::make_unique<SourceFrame[]>(jobs)) {}

PictureMakers PoolPictures::Makers() {
  // The factory keeps this object's address and the makers point into frames_, so it must outlive
  // both.
  return [this]() -> std::unique_ptr<PictureMaker> {
    return std::make_unique<ScalingMaker>(source_, steps_, frames_.get());
  };
}

}  // namespace zebconv
