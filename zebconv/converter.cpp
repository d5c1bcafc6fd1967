#include "zebconv/converter.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "zebconv/assembly_pool.h"
#include "zebconv/clip_times.h"
#include "zebconv/convert.h"
#include "zebconv/picture_steps.h"
#include "zebconv/pool_pictures.h"
#include "zebconv/progress.h"
#include "zebconv/scale.h"
#include "zebconv/standard_streams.h"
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
// Decoded pictures up to about this size are handed to the pool whole, its
// threads converting and scaling them beside their encoding (the jobs then
// hold them too, and count them into kMaxPoolBytes); larger ones are
// scaled on the feeding thread.
constexpr size_t kMaxPoolDecoded = size_t{8} << 20;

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

bool Converter::OpenMovie(const ConvertOptions& options) {
  source_.sound().SetSoundMode(SoundModeOf(options));
  source_.SetStreamNumbers(options.video, options.audio);
  crop_ = {};
  return source_.OpenAviFile(options.aviPath.c_str(), options.noRotate);
}

void Converter::CloseMovie() {
  source_.CloseAviFile();
  crop_ = {};
}

const SourceValues& Converter::Source() const { return source_.GetSourceValues(); }

bool Converter::Prepare(const ConvertOptions& options) {
  const SourceValues& source = Source();
  const std::string pastEnd = ClipPastEnd(options, source.end, source.rate, source.scale);
  if (!pastEnd.empty()) {
    console_.ErrText("%s", pastEnd.c_str());
    return false;
  }
  return CropPicture(options);
}

bool Converter::CropPicture(const ConvertOptions& o) {
  const SourceValues& source = Source();
  crop_ = {};
  if (o.cropW > 0) {
    if (o.cropX > source.width - o.cropW || o.cropY > source.height - o.cropH) {
      console_.ErrText("the crop rectangle %d:%d:%d:%d lies outside the %dx%d picture\n", o.cropW,
                       o.cropH, o.cropX, o.cropY, source.width, source.height);
      return false;
    }
    crop_ = {o.cropX, o.cropY, o.cropW, o.cropH};
  } else if (o.autoCrop) {
    crop_ = FindBars(o);
    console_.OutText("autocrop : -CROP%d:%d:%d:%d\n", crop_.w, crop_.h, crop_.x, crop_.y);
  }
  source_.SetCrop(crop_.x, crop_.y, crop_.w, crop_.h);
  return true;
}

CropRect Converter::FindBars(const ConvertOptions& o) {
  const SourceValues& source = Source();
  const CropRect whole{0, 0, source.width, source.height};
  // The pictures are read by a source of their own, which leaves the run's
  // where it is.
  Console quiet;
  quiet.SetQuiet(true);
  MovieSource probe(quiet);
  if (!probe.OpenAviFile(o.aviPath.c_str(), o.noRotate)) return whole;
  probe.SetImageSize(1, 1);
  // Pictures at the middles of equal parts of the clip (dark ones, of a
  // fade or a black frame, add nothing), stepped through as a run's frames
  // are, so that the source decodes only what they need.
  constexpr int kPictures = 12;
  const FrameSequence frames = Frames(o);
  const int64_t count = ExpectedFrames(frames);
  const int64_t every = std::max<int64_t>(count / kPictures, 1);
  CropRect found;
  if (count == 0 || static_cast<__int128>(frames.rate) * every > INT64_MAX / 2) return whole;
  const __int128 first = frames.startPart + static_cast<__int128>(every / 2) * frames.rate;
  FrameSequence pictures = frames;
  pictures.start = frames.start + static_cast<int64_t>(first / frames.stepUnit);
  pictures.startPart = static_cast<int64_t>(first % frames.stepUnit);
  pictures.rate = frames.rate * every;
  pictures.limit = std::min<int64_t>(kPictures, count);
  probe.SetShownFrames(pictures);
  uint8_t scaled[3];
  for (FrameStepper step(pictures); step.Ongoing(); step.Advance()) {
    if (!probe.GetImage(scaled, static_cast<int>(step.source()), step.within())) continue;
    const SourcePicture& p = probe.LastSourcePicture();
    if (p.width != source.width || p.height != source.height || p.buffer.data() == nullptr) {
      continue;
    }
    found = Union(found, PictureContent(p.Row(0), p.stride, p.width, p.height));
  }
  return found.Empty() ? whole : found;
}

ImageSize Converter::PictureSize(const ConvertOptions& options) const {
  const SourceValues& source = Source();
  // The size counts from the shape the picture is shown in: the part kept
  // by a crop, with the pixels' aspect taken in (the same for square ones).
  const auto shown = [](int part, int shape, int whole) {
    if (whole <= 0 || shape == whole) return part;
    return static_cast<int>((int64_t{part} * shape * 2 + whole) / (int64_t{whole} * 2));
  };
  const int sw = crop_.Empty() ? source.shapeWidth : shown(crop_.w, source.shapeWidth, source.width);
  const int sh =
      crop_.Empty() ? source.shapeHeight : shown(crop_.h, source.shapeHeight, source.height);
  return DeriveImageSize(options.hsize, options.vsize, sw, sh, options.adjust);
}

FrameSequence Converter::Frames(const ConvertOptions& options) const {
  const SourceValues& source = Source();
  FrameSequence frames = ClipFrames(options, source.end, source.rate, source.scale);
  // The last picture's display may end inside the source's last frame.
  frames.endCut = source.endCut;
  frames.endCutUnit = source.endCutUnit;
  return frames;
}

bool Converter::Picture(uint8_t* picture, const FrameStepper& step) {
  return source_.GetImage(picture, step);
}

bool Converter::ConvertFile(const ConvertOptions& options) {
  if (options.fps <= 0) return false;
  if (!OpenMovie(options)) {
    console_.ErrText("can not open '%s'\n", options.aviPath.c_str());
    return false;
  }
  const bool ok = Prepare(options) && Run(options);
  writer_.CloseZebFile();
  CloseMovie();
  console_.FlushOut();
  return ok;
}

// One run's frame loop: every output frame in order, made and written
// here or handed to the encoders' pool, which gives them back in order to
// be said (their progress lines) and written as the loop alone would.
// Either way a frame's steps up to its encoding are the same (Fetch), and
// a failure or a stop ends the loop the same way.
class Converter::FrameLoop {
 public:
  // The scaled picture is w x h, adjusted by `steps` (the run's, shared
  // with the pool's pictures); `picture` and `sound` are the work buffer's
  // halves for the frames made here.
  FrameLoop(Converter& c, const ConvertOptions& o, int w, int h, const PictureSteps& steps,
            uint8_t* picture, uint8_t* sound, AssemblyPool& pool, PoolPictures* pictures)
      : c_(c), o_(o), w_(w), h_(h), steps_(steps), picture_(picture), sound_(sound),
        pool_(pool), pictures_(pictures) {}

  // True when every frame was written.
  bool Run(const FrameSequence& frames) {
    ProgressLine progress(c_.console_, c_.console_.ToTerminal(), ExpectedFrames(frames), o_.fps);
    progress_ = &progress;
    // Output frame k carries samples so that the first k frames hold
    // 15750 * k / fps.
    int64_t soundAcc = 0;
    if (!SkipSound(ClipSoundSkip(o_))) {
      Report("AVI audio read error\n");
      return false;
    }
    for (FrameStepper step(frames); step.Ongoing(); step.Advance()) {
      // A stop signal ends the run between frames, leaving whole frames.
      if (c_.StopAsked()) {
        const char* failure = WritePending();
        Report(failure != nullptr ? failure : "conversion interrupted\n");
        return false;
      }
      soundAcc += zebformat::kSampleRate;
      const int count = static_cast<int>(soundAcc / o_.fps);
      soundAcc %= o_.fps;
      const char* failure = pool_.Running() ? HandToPool(step, count) : MakeHere(step, count);
      if (failure != nullptr) {
        Report(failure);
        return false;
      }
    }
    if (const char* failure = WritePending()) {
      Report(failure);
      return false;
    }
    progress.Finish(true);
    c_.console_.OutText("\n");
    return true;
  }

 private:
  void Progress(int64_t source, int64_t made) {
    progress_->Before(source, c_.Source().end - 1, made);
  }

  void Report(const char* failure) {
    progress_->Finish(false);
    c_.console_.OutText("\n");
    c_.console_.ErrText("%s", failure);
  }

  // Leaves out the first `n` samples of the sound (a clip's start time).
  bool SkipSound(int64_t n) {
    const int64_t room = zebformat::kSampleRate / o_.fps + 1;
    for (; n > 0; n -= room) {
      if (!c_.source_.ReadAudio(sound_, static_cast<int>(std::min(n, room)))) return false;
    }
    return true;
  }

  // The steps of one frame up to its encoding.
  const char* Fetch(const FrameStepper& step, uint8_t* pic, uint8_t* snd, int count) {
    if (!c_.feed_.NextPicture(pic, step.source(), step.within())) return "AVI video read error\n";
    if (!c_.source_.ReadAudio(snd, count)) return "AVI audio read error\n";
    steps_.Apply(pic);
    return nullptr;
  }

  // The same where the pool makes the pictures: the decoded picture and the
  // sound.
  const char* FetchSource(const FrameStepper& step, AssemblyJob& job, int count) {
    if (!c_.feed_.NextFrame(pictures_->FrameOf(job.index), step.source(), step.within())) {
      return "AVI video read error\n";
    }
    if (!c_.source_.ReadAudio(job.sound, count)) return "AVI audio read error\n";
    return nullptr;
  }

  // One frame fetched, encoded and written here.
  const char* MakeHere(const FrameStepper& step, int count) {
    Progress(step.source(), step.made());
    if (const char* failure = Fetch(step, picture_, sound_, count)) return failure;
    const bool made =
        o_.stable ? c_.writer_.MakeStableFrame(picture_, w_, h_, sound_, count, o_.dither,
                                               o_.mono, EncodingOf(o_), step.source())
                  : c_.writer_.MakeZebFrame(picture_, w_, h_, sound_, count, o_.dither, o_.mono,
                                            EncodingOf(o_));
    if (!made) {
      return "ZEB convert error\n";
    }
    if (!c_.writer_.WriteZebFrame()) return "ZEB write error\n";
    return nullptr;
  }

  // One frame fetched into the pool's next job, making room first. Where
  // its fetch fails, the frames before it are written first.
  const char* HandToPool(const FrameStepper& step, int count) {
    if (pool_.Full()) {
      if (const char* failure = WriteOldest()) return failure;
    }
    AssemblyJob& job = pool_.Next();
    job.count = count;
    job.source = step.source();
    job.made = step.made();
    job.makePicture = pictures_ != nullptr;
    const char* failure = pictures_ != nullptr ? FetchSource(step, job, count)
                                               : Fetch(step, job.picture, job.sound, count);
    if (failure == nullptr) {
      pool_.HandOver();
      return nullptr;
    }
    if (const char* before = WritePending()) return before;
    Progress(step.source(), step.made());
    return failure;
  }

  // The oldest frame of the pool said and written.
  const char* WriteOldest() {
    AssemblyJob job;
    const uint8_t* made = pool_.TakeOldest(&job);
    Progress(job.source, job.made);
    if (made == nullptr) return job.pictureFailed ? "AVI video read error\n" : "ZEB convert error\n";
    if (!c_.writer_.WriteZebFrame(made)) return "ZEB write error\n";
    return nullptr;
  }

  // Every frame still in the pool, in order.
  const char* WritePending() {
    while (pool_.Running() && pool_.Pending()) {
      if (const char* failure = WriteOldest()) return failure;
    }
    return nullptr;
  }

  Converter& c_;
  const ConvertOptions& o_;
  const int w_, h_;
  const PictureSteps& steps_;  // adjustments and grey, before encoding
  uint8_t* const picture_;
  uint8_t* const sound_;
  AssemblyPool& pool_;
  PoolPictures* const pictures_;  // the pool makes the pictures (else null)
  ProgressLine* progress_ = nullptr;  // the line of the loop running
};

bool Converter::Run(const ConvertOptions& options) {
  const SourceValues& source = Source();
  const int rate = source.rate, scale = source.scale;
  const int sw = source.width, sh = source.height;
  const int fps = options.fps;

  // The size is settled before the output exists, so a useless size leaves
  // no file behind.
  const ImageSize size = PictureSize(options);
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
  const char* zebPath = options.zebPath.c_str();
  // Nor is the file the progress lines (or the errors) are written to: the
  // output would be those lines mixed with frames.
  int stream = 0;
  const auto isInput = [this, &stream](dev_t dev, ino_t ino) {
    if (source_.IsOpenMovieFile(dev, ino)) return true;
    if (console_.WritesToStreams()) stream = StandardStreamOf(dev, ino);
    return stream != 0;
  };
  if (!writer_.OpenZebFile(zebPath, UsesInterleavedLayout(fps), isInput)) {
    if (stream != 0) {
      console_.ErrText("can not write '%s': it is the standard %s, where the converter writes its %s\n",
                       zebPath, stream == 1 ? "output" : "error", stream == 1 ? "progress" : "errors");
    } else if (writer_.LockFileInTheWay()) {
      console_.ErrText("can not open '%s': its lock file '%s.lock' is there (another run writes it; "
                       "remove the lock file if none does)\n", zebPath, zebPath);
    } else {
      console_.ErrText("can not open '%s'\n", zebPath);
    }
    return false;
  }

  const int64_t q = int64_t{rate} * 100 / scale;
  console_.OutText("%s : %dx%d / %lld.%02lld[Fps]\n", options.aviPath.c_str(), sw, sh,
                   static_cast<long long>(q / 100), static_cast<long long>(q % 100));
  console_.OutText("%s : %dx%d / %d[Fps]\n", zebPath, w, h, fps);

  const size_t pictureBytes = static_cast<size_t>(w) * h * 3;
  WorkBuffer work;
  if (RunBytes(w, h, sw, sh, fps) <= kMaxRunBytes) {
    work.reset(static_cast<uint8_t*>(std::malloc(pictureBytes + zebformat::kSampleRate / fps + 1)));
  }
  if (work == nullptr) {
    console_.ErrText("memory allocate error\n");
    return false;
  }
  source_.SetImageSize(w, h);

  const FrameSequence frames = Frames(options);
  // The least-error encoders outweigh decoding: two threads of a pool
  // encode the frames while the loop fetches the next ones, and they
  // convert and scale the decoded pictures too (else the feeding thread
  // does), so that the feeding thread only decodes.
  const Encoding encoding = EncodingOf(options);
  const bool heavy = encoding != Encoding::kDefault;
  const bool pooled = heavy && !SingleThreaded() && pictureBytes <= kMaxPoolPicture;
  const size_t decodedBytes = static_cast<size_t>(sw) * static_cast<size_t>(sh) * 2;
  const bool poolScales = pooled && decodedBytes <= kMaxPoolDecoded;
  const size_t jobs = std::clamp<size_t>(
      kMaxPoolBytes / (pictureBytes + (poolScales ? decodedBytes : 0)), 4, kPoolJobs);
  FeedRunning feed(feed_, frames, pictureBytes, heavy && !poolScales);
  const PictureSteps steps(options, w, h);
  PoolPictures pictures(source_, steps, static_cast<int>(jobs));
  AssemblyPool pool;
  // -STABLE: a frame further on than one step of the source (or back)
  // starts afresh, as after a seek.
  const int64_t maxStep = (frames.rate + frames.stepUnit - 1) / frames.stepUnit;
  if (options.stable) writer_.StartStable(maxStep);
  if (pooled) {
    pool.Start(kPoolThreads, static_cast<int>(jobs), pictureBytes, zebformat::kSampleRate / fps + 1,
               writer_.Interleaved(), w, h, options.dither, options.mono, encoding, options.stable,
               maxStep, poolScales ? pictures.Makers() : nullptr);
  }
  // -LOUD: the sound of the frames to be made is measured first.
  if (!NormaliseSound(frames, options)) {
    console_.ErrText("AVI audio read error\n");
    return false;
  }
  FrameLoop loop(*this, options, w, h, steps, work.get(), work.get() + pictureBytes, pool,
                 poolScales && pool.Running() ? &pictures : nullptr);
  const bool ok = loop.Run(frames);
  if (ok) ReportSound();
  return ok;
}

bool Converter::NormaliseSound(const FrameSequence& frames, const ConvertOptions& options) {
  // The clip's sound: what the frame loop leaves out before its start
  // (ClipSoundSkip), then what its frames carry. A stop signal ends the
  // pass; the frame loop then stops at once.
  const int64_t made = ExpectedFrames(frames);
  const int64_t samples = made > INT64_MAX / zebformat::kSampleRate
                              ? INT64_MAX
                              : made * zebformat::kSampleRate / options.fps;
  return source_.sound().Normalise(ClipSoundSkip(options), samples,
                                   [this] { return StopAsked(); });
}

void Converter::ReportSound() {
  const MovieSound& sound = source_.sound();
  if (sound.Mode() == SoundMode::kPlain) return;
  std::string source;
  if (sound.Mode() == SoundMode::kLoud) {
    source = " (" + DescribeSource(sound.SourceLoudness(), sound.SourceTruePeak()) + ")";
  }
  console_.OutText("sound: %s, gain %+.1f dB%s\n", DescribeSound(sound.Figures()).c_str(),
                   sound.GainDb(), source.c_str());
}

}  // namespace zebconv
