// The pictures of the least-error encoders' pool made on its threads: the
// frame loop hands each job the decoded source picture (shared with the
// decoder, not copied), and each of the pool's threads converts, scales
// and adjusts it with a scaler of its own before encoding it. The
// feeding thread is then left with the decoding alone.
#pragma once

#include <memory>

#include "zebconv/assembly_pool.h"
#include "zebconv/ffmpeg/avi_source.h"
#include "zebconv/picture_steps.h"

namespace zebconv {

class PoolPictures {
 public:
  // For `jobs` jobs of pictures of `source` (at the size set there), each
  // made with `steps`; both outlive this and the pool's threads.
  PoolPictures(const MovieSource& source, const PictureSteps& steps, int jobs);
  PoolPictures(const PoolPictures&) = delete;
  PoolPictures& operator=(const PoolPictures&) = delete;

  // Where the loop puts the source picture of the job `index` (the pool's
  // maker lets go of it once the picture is made).
  SourceFrame& FrameOf(int index) { return frames_[static_cast<size_t>(index)]; }
  // The pool's picture makers (AssemblyPool::Start).
  PictureMakers Makers();

 private:
  const MovieSource& source_;
  const PictureSteps& steps_;
  std::unique_ptr<SourceFrame[]> frames_;
};

}  // namespace zebconv
