// Threads that assemble output frames beside the frame loop. The
// least-error encoders cost more than decoding, and each frame is encoded
// on its own: the loop fetches the pictures and sounds of the next few
// frames into the jobs of the pool, the pool's threads encode them, and
// the loop takes them out and writes them in their order. The frames are
// the same as from one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "zebconv/quality.h"

namespace zebconv {

struct PoolState;

// What a frame is assembled from, as FrameAssembly::Make takes it.
struct AssemblyJob {
  uint8_t* picture = nullptr;
  uint8_t* sound = nullptr;
  int count = 0;
  // The loop's own note of the frame (its place, for the progress line).
  int64_t source = 0, made = 0;
  // The job's place among the pool's jobs (0 up to their number), the same
  // each time it comes round: where the loop keeps what belongs to it.
  int index = 0;
  // Set by the loop: `picture` is still to be made, by the pool's picture
  // makers (Start). Set by the pool: it could not be made (the frame then
  // fails as a fetch does).
  bool makePicture = false;
  bool pictureFailed = false;
};

// What a pool thread does to a job before encoding it where the loop
// hands over the picture's source rather than the picture: makes `picture`
// (scales it, adjusts it). Each thread has one of its own, for its work
// memory, so that the pictures are made side by side as well.
class PictureMaker {
 public:
  virtual ~PictureMaker() = default;
  // False when the picture cannot be made.
  virtual bool Make(AssemblyJob& job) = 0;
};
using PictureMakers = std::function<std::unique_ptr<PictureMaker>()>;

class AssemblyPool {
 public:
  AssemblyPool();
  // Stops the threads, waiting for frames they are assembling.
  ~AssemblyPool();
  AssemblyPool(const AssemblyPool&) = delete;
  AssemblyPool& operator=(const AssemblyPool&) = delete;

  // Starts `threads` threads and `jobs` jobs, each with room for a picture
  // of `pictureBytes` and `soundBytes` samples; every frame is assembled
  // with the settings given. False when there is no memory or no thread for
  // it: the loop then assembles every frame itself.
  // With `stable` (-STABLE) every frame's picture is stabilized against the
  // frames before it, one frame after the other in their order (the
  // encoding itself runs side by side), with `maxStep` as
  // StableCodes::SetMaxStep takes it: the bytes of one thread.
  // With `makers`, each thread gets a PictureMaker made by it, which makes
  // the pictures of the jobs handed over with `makePicture`.
  bool Start(int threads, int jobs, size_t pictureBytes, size_t soundBytes, bool interleaved, int w,
             int h, bool dither, bool mono, Encoding encoding, bool stable = false,
             int64_t maxStep = 0, const PictureMakers& makers = nullptr);
  bool Running() const;

  // Whether every job is handed over and not yet taken out.
  bool Full() const;
  // Whether any job is handed over and not yet taken out.
  bool Pending() const;
  // The next free job, in order (not Full()): the loop fills it, then
  // hands it over.
  AssemblyJob& Next();
  void HandOver();
  // Waits for the oldest job handed over and takes it out: its frame
  // (15360 bytes, valid until Next gives that job again), or null when it
  // could not be assembled (`job->pictureFailed` says whether its picture
  // could not be made). `job` is its note.
  const uint8_t* TakeOldest(AssemblyJob* job);

 private:
  std::unique_ptr<PoolState> s_;
};

}  // namespace zebconv
