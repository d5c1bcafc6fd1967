#include "zebconv/zeb_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "zebconv/encode.h"
#include "zebformat/frame.h"

namespace zebconv {

namespace {

using zebformat::kFrameBytes;

}  // namespace

// Creates or opens `path` for writing as the one writer of it. A regular
// file is locked (an exclusive advisory lock, held until it is closed)
// before it is emptied, so that a second run on the same output is refused
// without touching the frames of the first; where the file system has no
// locks, the lock file PATH.lock, made with an exclusive create, stands in
// for it. A device or pipe is written as it is. -1 when the file cannot be
// opened, is an input, or another run holds it.
int ZebWriter::OpenLockedOutput(const char* path, const std::function<bool(dev_t, ino_t)>& isInput) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || (isInput && isInput(st.st_dev, st.st_ino))) {
    ::close(fd);
    return -1;
  }
  if (S_ISREG(st.st_mode)) {
    const LockCall lock = lockCall_ != nullptr ? lockCall_ : ::flock;
    int r;
    while ((r = lock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    bool held = r != 0 && errno == EWOULDBLOCK;
    // No locks here: the lock file, or refused; never written unlocked.
    if (r != 0 && !held && !TakeLockFile(path)) held = true;
    if (held || ::ftruncate(fd, 0) != 0) {
      ReleaseLockFile();
      ::close(fd);
      return -1;
    }
  }
  return fd;
}

bool ZebWriter::TakeLockFile(const char* path) {
  const size_t length = std::strlen(path);
  if (length + sizeof ".lock" > sizeof lockPath_) return false;
  std::memcpy(lockPath_, path, length);
  std::memcpy(lockPath_ + length, ".lock", sizeof ".lock");
  const int fd = ::open(lockPath_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    lockInTheWay_ = errno == EEXIST;
    lockPath_[0] = '\0';
    return false;
  }
  ::close(fd);
  holdsLockFile_ = true;
  return true;
}

void ZebWriter::ReleaseLockFile() {
  if (holdsLockFile_) ::unlink(lockPath_);
  holdsLockFile_ = false;
  lockPath_[0] = '\0';
}

bool ZebWriter::OpenZebFile(const char* path, bool interleaved,
                            const std::function<bool(dev_t, ino_t)>& isInput) {
  CloseZebFile();
  interleaved_ = interleaved;
  whole_ = 0;
  lockInTheWay_ = false;
  fd_ = OpenLockedOutput(path, isInput);
  return fd_ >= 0;
}

void ZebWriter::CloseZebFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  ReleaseLockFile();
}

bool FrameAssembly::Make(bool interleaved, const uint8_t* picture, int w, int h,
                         const uint8_t* sound, int count, bool dither, bool mono,
                         Encoding encoding, const std::function<void(uint8_t*)>& settle) {
  uint8_t* target = interleaved ? staging_ : frame_;
  std::memset(target, 0, kFrameBytes);
  if (interleaved) std::memset(frame_, 0, kFrameBytes);

  if (encoding != Encoding::kDefault) {
    EncodeQuality(search_, target, picture, w, h, dither, mono, encoding == Encoding::kDiffuse);
  } else if (mono) {
    dither ? EncodeMonoDither(target, picture, w, h) : EncodeMono(target, picture, w, h);
  } else {
    dither ? EncodeYJKDither(target, picture, w, h) : EncodeYJK(target, picture, w, h);
  }
  if (settle) settle(target);
  if (count < 0 || count >= kMaxFrameSamples) return false;

  std::memcpy(target + zebformat::kSoundOffset, sound, static_cast<size_t>(count));
  zebformat::SetSampleCount(target, static_cast<uint16_t>(count));
  if (interleaved) {
    zebformat::PlanarToInterleaved(frame_, staging_, static_cast<unsigned>(count));
    zebformat::SetSampleCount(frame_, static_cast<uint16_t>(count));
  }
  return true;
}

bool ZebWriter::MakeZebFrame(const uint8_t* picture, int w, int h, const uint8_t* sound,
                             int count, bool dither, bool mono, Encoding encoding) {
  return own_.Make(interleaved_, picture, w, h, sound, count, dither, mono, encoding);
}

void ZebWriter::StartStable(int64_t maxStep) {
  if (stable_ == nullptr) stable_ = std::make_unique<StableCodes>();
  stable_->Reset();
  stable_->SetMaxStep(maxStep);
}

bool ZebWriter::MakeStableFrame(const uint8_t* picture, int w, int h, const uint8_t* sound,
                                int count, bool dither, bool mono, Encoding encoding,
                                int64_t source) {
  if (stable_ == nullptr) StartStable(0);
  return own_.Make(interleaved_, picture, w, h, sound, count, dither, mono, encoding,
                   [&](uint8_t* codes) { stable_->Stabilize(codes, picture, w, h, mono, source); });
}

bool ZebWriter::WriteZebFrame() { return WriteZebFrame(own_.frame()); }

bool ZebWriter::WriteZebFrame(const uint8_t* frame) {
  const int fd = fd_;
  if (fd < 0) return false;
  size_t done = 0;
  while (done < kFrameBytes) {
    ssize_t n = ::write(fd, frame + done, kFrameBytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The file keeps only whole frames: a partly written one (a full disk
      // takes what fits) is cut off again. A device or pipe cannot be cut,
      // and there is nothing more to do about it.
      if (done > 0 && ::ftruncate(fd, whole_) == 0) ::lseek(fd, whole_, SEEK_SET);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  whole_ = whole_ + static_cast<off_t>(kFrameBytes);
  return true;
}

void ZebWriter::CutToWholeFrames() const {
  const int fd = fd_;
  // Best effort: nothing more can be done about a file that cannot be cut.
  if (fd >= 0) {
    [[maybe_unused]] int cut = ::ftruncate(fd, whole_);
  }
  if (holdsLockFile_) ::unlink(lockPath_);
}

}  // namespace zebconv
