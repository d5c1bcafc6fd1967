#include "zebconv/converter.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "zebconv/assembly_pool.h"
#include "zebconv/convert.h"
#include "zebconv/scale.h"
#include "zebformat/frame.h"

namespace zebconv {

namespace {

// The most memory one run may ask for: the work buffer, the scaler's
// temporary buffer and its tables. Absurd sizes are refused as an
// allocation failure instead of being attempted.
constexpr int64_t kMaxRunBytes = int64_t{256} << 20;

int64_t RunBytes(int64_t w, int64_t h, int sw, int sh, int fps) {
  // Either side alone beyond the limit is over it, and checking first keeps
  // the products below from overflowing (sides reach 2^31 - 1).
  if (w > kMaxRunBytes || h > kMaxRunBytes) return kMaxRunBytes + 1;
  int64_t work = w * h * 3 + zebformat::kSampleRate / fps + 1;
  int64_t scaling = w * sh * 3 + w * 3 * static_cast<int64_t>(sizeof(int));
  int64_t tables = (sw + w + sh + h) * 12;
  return work + scaling + tables;
}

// The least-error encoders' pool: its threads, and the frames it holds
// (fetched, being encoded or done, not yet written). Larger pictures than
// kMaxPoolPicture are all encoded in the loop.
constexpr int kPoolThreads = 2;
constexpr size_t kPoolJobs = 8;
constexpr size_t kMaxPoolPicture = size_t{4} << 20;
// The pictures the pool holds take at most about this much memory (at
// least four jobs).
constexpr size_t kMaxPoolBytes = size_t{16} << 20;

// MonoImage over the part of the picture that is shown.
bool MonoShown(uint8_t* picture, int w, const PictureRegion& shown) {
  MonoRegion(picture, w, shown);
  return true;
}

// The work buffer: the scaled picture, then the sound of one frame.
struct FreeWork {
  void operator()(uint8_t* p) const { std::free(p); }
};
using WorkBuffer = std::unique_ptr<uint8_t, FreeWork>;

// Stops the picture feed however the frame loop ends.
class FeedRunning {
 public:
  FeedRunning(PictureFeed& feed, const FrameSequence& frames, size_t pictureBytes,
              bool scaleAhead)
      : feed_(feed) {
    feed_.StartPictureFeed(frames, pictureBytes, scaleAhead);
  }
  ~FeedRunning() { feed_.StopPictureFeed(); }
  FeedRunning(const FeedRunning&) = delete;
  FeedRunning& operator=(const FeedRunning&) = delete;

 private:
  PictureFeed& feed_;
};

}  // namespace

Converter::Converter() = default;

Converter::~Converter() {
  feed_.StopPictureFeed();
  writer_.CloseZebFile();
  CloseMovie();
}

bool Converter::OpenMovie(const char* path, bool keepCoded) {
  return source_.OpenAviFile(path, keepCoded);
}

void Converter::CloseMovie() { source_.CloseAviFile(); }

const SourceValues& Converter::Source() const { return source_.GetSourceValues(); }

FrameSequence Converter::Frames(int start, int fps, int limit) const {
  const SourceValues& source = Source();
  return {start, source.end, source.rate, int64_t{fps} * source.scale, limit};
}

bool Converter::Picture(uint8_t* picture, const FrameStepper& step) {
  return source_.GetImage(picture, static_cast<int>(step.source()), step.within());
}

bool Converter::ConvertFile(const char* aviPath, const char* zebPath, int hsize, int vsize,
                            int fps, int start, int frame, bool dither, bool adjust, bool mono,
                            Encoding encoding, bool keepCoded) {
  if (fps <= 0) return false;
  if (!OpenMovie(aviPath, keepCoded)) {
    console_.ErrText("can not open '%s'\n", aviPath);
    return false;
  }
  const bool ok = Run(aviPath, zebPath, hsize, vsize, fps, start, frame, dither, adjust, mono,
                      encoding);
  writer_.CloseZebFile();
  CloseMovie();
  console_.FlushOut();
  return ok;
}

bool Converter::Run(const char* aviPath, const char* zebPath, int hsize, int vsize, int fps,
                    int start, int frame, bool dither, bool adjust, bool mono,
                    Encoding encoding) {
  const SourceValues& source = Source();
  const int end = source.end, rate = source.rate, scale = source.scale;
  const int sw = source.width, sh = source.height;

  // The size is settled before the output exists, so a useless size leaves
  // no file behind.
  ImageSize size = DeriveImageSize(hsize, vsize, sw, sh, adjust);
  if (size.w <= 0 || size.h <= 0 || size.w > INT_MAX || size.h > INT_MAX) {
    console_.ErrText("invalid picture size %lldx%lld\n", static_cast<long long>(size.w),
                     static_cast<long long>(size.h));
    return false;
  }
  const int w = static_cast<int>(size.w), h = static_cast<int>(size.h);

  // The movie is open and still to be read: replacing it would destroy it,
  // so it is refused like any output that cannot be opened. The file
  // compared is the one actually read (also under another name or link),
  // with the output as opened, before it is emptied.
  const auto isInput = [this](dev_t dev, ino_t ino) { return source_.IsOpenMovieFile(dev, ino); };
  if (!writer_.OpenZebFile(zebPath, UsesInterleavedLayout(fps), isInput)) {
    console_.ErrText("can not open '%s'\n", zebPath);
    return false;
  }

  const int64_t q = int64_t{rate} * 100 / scale;
  console_.OutText("%s : %dx%d / %lld.%02lld[Fps]\n", aviPath, sw, sh,
                   static_cast<long long>(q / 100), static_cast<long long>(q % 100));
  console_.OutText("%s : %dx%d / %d[Fps]\n", zebPath, w, h, fps);

  WorkBuffer work;
  if (RunBytes(w, h, sw, sh, fps) <= kMaxRunBytes) {
    work.reset(static_cast<uint8_t*>(
        std::malloc(static_cast<size_t>(w) * h * 3 + zebformat::kSampleRate / fps + 1)));
  }
  if (work == nullptr) {
    console_.ErrText("memory allocate error\n");
    return false;
  }
  source_.SetImageSize(w, h);
  uint8_t* picture = work.get();
  uint8_t* sound = work.get() + static_cast<size_t>(w) * h * 3;

  // Output frame k carries samples so that the first k frames hold
  // 15750 * k / fps.
  const FrameSequence frames = Frames(start, fps, frame);
  // Only the part of the picture that lands in the frame is made.
  const PictureRegion shown = VisibleRegion(w, h);
  // The least-error encoders outweigh decoding: scaling then moves to the
  // feeding thread, and two threads of a pool encode the frames while the
  // loop fetches the next ones.
  const bool heavy = encoding != Encoding::kDefault;
  FeedRunning feed(feed_, frames, static_cast<size_t>(w) * h * 3, heavy);
  AssemblyPool pool;
  const size_t pictureBytes = static_cast<size_t>(w) * h * 3;
  // -STABLE: a frame further on than one step of the source (or back)
  // starts afresh, as after a seek.
  const int64_t maxStep = (frames.rate + frames.stepUnit - 1) / frames.stepUnit;
  if (stable_) writer_.StartStable(maxStep);
  if (heavy && !SingleThreaded() && pictureBytes <= kMaxPoolPicture) {
    const size_t jobs = std::clamp<size_t>(kMaxPoolBytes / pictureBytes, 4, kPoolJobs);
    pool.Start(kPoolThreads, static_cast<int>(jobs), pictureBytes, zebformat::kSampleRate / fps + 1,
               writer_.Interleaved(), w, h, dither, mono, encoding, stable_, maxStep);
  }
  const auto progress = [this, end](int64_t source, int64_t made) {
    console_.OutText("\r%d/%d(%lld)", static_cast<int>(source), end - 1,
                     static_cast<long long>(made + 1));
    console_.FlushOut();
  };
  // The frames handed to the pool come out in order, each said (its
  // progress line) and written as the loop alone would, before anything of
  // the frames after it.
  const auto writeOldest = [&]() -> const char*  {
    AssemblyJob job;
    const uint8_t* made = pool.TakeOldest(&job);
    progress(job.source, job.made);
    if (made == nullptr) return "ZEB convert error\n";
    if (!writer_.WriteZebFrame(made)) return "ZEB write error\n";
    return nullptr;
  };
  const auto writePending = [&]() -> const char*  {
    while (pool.Running() && pool.Pending()) {
      if (const char* failure = writeOldest()) return failure;
    }
    return nullptr;
  };
  const auto report = [this](const char* failure) {
    console_.OutText("\n");
    console_.ErrText("%s", failure);
  };
  // The steps of one frame up to its encoding.
  const auto fetch = [&](const FrameStepper& step, uint8_t* pic, uint8_t* snd,
                         int count) -> const char*  {
    if (!feed_.NextPicture(pic, step.source(), step.within())) return "AVI video read error\n";
    if (!source_.ReadAudio(snd, count)) return "AVI audio read error\n";
    if (mono && !MonoShown(pic, w, shown)) return "AVI video read error\n";
    return nullptr;
  };
  int64_t soundAcc = 0;
  const char* failure = nullptr;
  for (FrameStepper step(frames); step.Ongoing(); step.Advance()) {
    // A stop signal ends the run between frames, leaving whole frames.
    if (StopAsked()) {
      failure = writePending();
      if (failure == nullptr) {
        failure = "";
        report("conversion interrupted\n");
      } else {
        report(failure);
      }
      break;
    }
    soundAcc += zebformat::kSampleRate;
    const int count = static_cast<int>(soundAcc / fps);
    soundAcc %= fps;
    if (pool.Running()) {
      if (pool.Full()) failure = writeOldest();
      if (failure == nullptr) {
        AssemblyJob& job = pool.Next();
        job.count = count;
        job.source = step.source();
        job.made = step.made();
        failure = fetch(step, job.picture, job.sound, count);
        if (failure == nullptr) {
          pool.HandOver();
          continue;
        }
        // The frames before it come first.
        if (const char* before = writePending()) {
          failure = before;
        } else {
          progress(step.source(), step.made());
        }
      }
      report(failure);
      break;
    }
    progress(step.source(), step.made());
    failure = fetch(step, picture, sound, count);
    if (failure == nullptr &&
        !(stable_ ? writer_.MakeStableFrame(picture, w, h, sound, count, dither, mono, encoding,
                                            step.source())
                  : writer_.MakeZebFrame(picture, w, h, sound, count, dither, mono, encoding))) {
      failure = "ZEB convert error\n";
    }
    if (failure == nullptr && !writer_.WriteZebFrame()) failure = "ZEB write error\n";
    if (failure != nullptr) {
      report(failure);
      break;
    }
  }
  if (failure == nullptr) {
    failure = writePending();
    if (failure != nullptr) report(failure);
  }
  if (failure == nullptr) console_.OutText("\n");
  return failure == nullptr;
}

}  // namespace zebconv
