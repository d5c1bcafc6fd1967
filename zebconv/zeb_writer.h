// The output ZEB file: assembling each 15360-byte frame in the file's layout
// and appending it. One writer, and one output file, per run.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "zebconv/quality.h"
#include "zebconv/stable.h"
#include "zebformat/frame.h"

namespace zebconv {

// The largest sample count a frame can hold is one less than this.
inline constexpr int kMaxFrameSamples = 1790;

// One output frame being assembled: the frame as it is written, the planar
// frame an interleaved one is woven from, and the least-error encoders'
// working memory, all kept from frame to frame. Used by one thread at a
// time; a run has one for each thread that assembles frames.
class FrameAssembly {
 public:
  FrameAssembly() = default;
  FrameAssembly(const FrameAssembly&) = delete;
  FrameAssembly& operator=(const FrameAssembly&) = delete;

  // Assembles the frame in the interleaved layout or the planar one: the
  // picture encoded by the encoder the flags select (`encoding` chooses
  // between the plain encoders and the least-error ones), `count` samples
  // of `sound` and the count. False when count is kMaxFrameSamples or more.
  // `settle`, when given, is called with the picture area (13568 bytes)
  // once it is encoded, before anything else (also when the frame fails):
  // -STABLE's stabilizer, which takes the frames in their order.
  bool Make(bool interleaved, const uint8_t* picture, int w, int h, const uint8_t* sound,
            int count, bool dither, bool mono, Encoding encoding,
            const std::function<void(uint8_t*)>& settle = nullptr);
  // The frame Make assembled last (15360 bytes).
  const uint8_t* frame() const { return frame_; }

 private:
  uint8_t frame_[zebformat::kFrameBytes] = {};
  uint8_t staging_[zebformat::kFrameBytes] = {};
  QualitySearch search_;
};

class ZebWriter {
 public:
  ZebWriter() = default;
  ~ZebWriter() { CloseZebFile(); }
  ZebWriter(const ZebWriter&) = delete;
  ZebWriter& operator=(const ZebWriter&) = delete;

  // Closes any open output, then creates (or replaces) `path` for writing
  // and records the layout. True when the file was created. A regular file
  // is held with an exclusive lock until it is closed: while one run writes
  // it, another one's open fails and leaves the file as it is.
  //
  // `isInput` (may be empty) names files that must not be written (the
  // movie being read): such a file is refused once opened, by its device
  // and inode, before anything in it changes.
  //
  // On a file system without locks (flock fails with ENOLCK or EOPNOTSUPP,
  // as on a network file system without a lock service) the run holds a
  // lock file instead, PATH.lock, made with an exclusive create beside the
  // output and removed when the output is closed (and by
  // CutToWholeFrames): while it exists, the open fails and
  // LockFileInTheWay() is true.
  bool OpenZebFile(const char* path, bool interleaved,
                   const std::function<bool(dev_t, ino_t)>& isInput = nullptr);
  // Closes the output file if one is open. Frames written so far stay.
  void CloseZebFile();
  // After a failed OpenZebFile: the lock file of another run (or one left
  // by a run that was killed) is in the way.
  bool LockFileInTheWay() const { return lockInTheWay_; }
  // The call that takes the output's lock (flock by default); a test gives
  // one that fails as a file system without locks does.
  using LockCall = int (*)(int fd, int operation);
  void SetLockCall(LockCall call) { lockCall_ = call; }

  // Assembles the output frame: the picture encoded by the encoder the
  // flags select (`encoding` chooses between the plain encoders and the
  // least-error ones), `count` samples of `sound` and the count, in the
  // recorded layout. False when count is kMaxFrameSamples or more.
  bool MakeZebFrame(const uint8_t* picture, int w, int h, const uint8_t* sound, int count,
                    bool dither, bool mono, Encoding encoding = Encoding::kDefault);
  // The same for -STABLE: the encoder's picture stabilized against the
  // frames this writer made before (StableCodes), `source` being the
  // number of the source picture. StartStable begins the chain afresh.
  bool MakeStableFrame(const uint8_t* picture, int w, int h, const uint8_t* sound, int count,
                       bool dither, bool mono, Encoding encoding, int64_t source);
  void StartStable(int64_t maxStep);
  // Appends the output frame. False when no file is open or fewer than
  // 15360 bytes were written; a frame written in part is then cut off
  // again, so the file holds whole frames only.
  bool WriteZebFrame();
  // The same for a frame assembled elsewhere (15360 bytes, in the layout
  // of this file).
  bool WriteZebFrame(const uint8_t* frame);
  // Whether frames are written in the interleaved layout.
  bool Interleaved() const { return interleaved_; }

  // Cuts the output file back to the whole frames written (a frame being
  // written is dropped) and removes the lock file if the run holds one.
  // Only system calls: safe in a signal handler.
  void CutToWholeFrames() const;

  // The frame MakeZebFrame assembled last (15360 bytes).
  const uint8_t* ZebOutputFrame() const { return own_.frame(); }

 private:
  int OpenLockedOutput(const char* path, const std::function<bool(dev_t, ino_t)>& isInput);
  bool TakeLockFile(const char* path);
  void ReleaseLockFile();

  // Written by the frame loop and read by a signal handler (see
  // CutToWholeFrames): what it reads is a word each.
  volatile int fd_ = -1;
  // Bytes of whole frames in the file: where a torn frame is cut back to.
  volatile off_t whole_ = 0;
  bool interleaved_ = false;
  // The lock file held where the file system has no locks ("" when none),
  // also removed by a signal handler.
  char lockPath_[4096] = {};
  volatile bool holdsLockFile_ = false;
  bool lockInTheWay_ = false;
  LockCall lockCall_ = nullptr;
  // The frame MakeZebFrame assembles, for the whole run.
  FrameAssembly own_;
  // -STABLE's frames before, made at its first use.
  std::unique_ptr<StableCodes> stable_;
};

}  // namespace zebconv
