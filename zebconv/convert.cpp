#include "zebconv/convert.h"

#include <climits>
#include <cstdlib>
#include <new>

#include "zebconv/audio_source.h"
#include "zebconv/avi_source.h"
#include "zebconv/console.h"
#include "zebconv/movie_input.h"
#include "zebconv/picture_feed.h"
#include "zebconv/scale.h"
#include "zebconv/stop_signals.h"
#include "zebconv/zeb_writer.h"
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

// MonoImage over the part of the picture that is shown.
bool MonoShown(uint8_t* picture, int w, const PictureRegion& shown) {
  MonoRegion(picture, w, shown);
  return true;
}

}  // namespace

ImageSize DeriveImageSize(int hsize, int vsize, int sw, int sh, bool adjust) {
  const int64_t hs = hsize, vs = vsize;
  ImageSize s;
  if (hsize == 0 && vsize == 0) {
    s.w = sw;
    s.h = sh;
  } else if (vsize == 0) {
    s.w = hs;
    s.h = adjust ? hs * sh * 125 / (int64_t{sw} * 100) : hs * sh / sw;
  } else if (hsize == 0) {
    s.h = vs;
    s.w = adjust ? vs * sw * 8 / (int64_t{sh} * 10) : vs * sw / sh;
  } else {
    s.w = hs;
    s.h = adjust ? hs * 125 / 100 : vs;
  }
  return s;
}

bool UsesInterleavedLayout(int fps) {
  return zebformat::IsInterleavedCount(static_cast<uint16_t>(zebformat::kSampleRate / fps));
}

bool ConvertFile(const char* aviPath, const char* zebPath, int hsize, int vsize, int fps,
                 int start, int frame, bool dither, bool adjust, bool mono,
                 Encoding encoding, bool keepCoded) {
  if (fps <= 0) return false;
  if (!OpenAviFile(aviPath, keepCoded)) {
    ErrText("can not open '%s'\n", aviPath);
    return false;
  }
  const SourceValues& source = GetSourceValues();
  const int end = source.end, rate = source.rate, scale = source.scale;
  const int sw = source.width, sh = source.height;

  // The size is settled before the output exists, so a useless size leaves
  // no file behind.
  ImageSize size = DeriveImageSize(hsize, vsize, sw, sh, adjust);
  if (size.w <= 0 || size.h <= 0 || size.w > INT_MAX || size.h > INT_MAX) {
    ErrText("invalid picture size %lldx%lld\n", static_cast<long long>(size.w),
            static_cast<long long>(size.h));
    CloseAviFile();
    return false;
  }
  const int w = static_cast<int>(size.w), h = static_cast<int>(size.h);

  // The movie is open and still to be read: replacing it would destroy it,
  // so it is refused like any output that cannot be opened. The file
  // compared is the one actually read (also under another name or link),
  // with the output as opened, before it is emptied.
  if (!OpenZebFile(zebPath, UsesInterleavedLayout(fps), IsOpenMovieFile)) {
    ErrText("can not open '%s'\n", zebPath);
    CloseAviFile();
    return false;
  }

  const int64_t q = int64_t{rate} * 100 / scale;
  OutText("%s : %dx%d / %lld.%02lld[Fps]\n", aviPath, sw, sh, static_cast<long long>(q / 100),
          static_cast<long long>(q % 100));
  OutText("%s : %dx%d / %d[Fps]\n", zebPath, w, h, fps);

  uint8_t* work = nullptr;
  if (RunBytes(w, h, sw, sh, fps) <= kMaxRunBytes) {
    work = static_cast<uint8_t*>(
        std::malloc(static_cast<size_t>(w) * h * 3 + zebformat::kSampleRate / fps + 1));
  }
  if (work == nullptr) {
    ErrText("memory allocate error\n");
    CloseZebFile();
    CloseAviFile();
    return false;
  }
  SetImageSize(w, h);
  uint8_t* picture = work;
  uint8_t* sound = work + static_cast<size_t>(w) * h * 3;

  // Output frame k shows the picture at source frame start + k * rate /
  // (fps * scale) (src and the part timeAcc / stepUnit of a frame) and
  // carries samples so that the first k frames hold 15750 * k / fps.
  const int64_t stepUnit = int64_t{fps} * scale;
  // Only the part of the picture that lands in the frame is made.
  const PictureRegion shown = VisibleRegion(w, h);
  // The least-error encoders outweigh decoding: scaling then moves to the
  // feeding thread, so that both threads have about as much to do.
  StartPictureFeed({start, end, rate, stepUnit, frame}, static_cast<size_t>(w) * h * 3,
                   encoding != Encoding::kDefault);
  int64_t src = start;
  int64_t written = 0;
  int64_t soundAcc = 0;
  int64_t timeAcc = 0;
  const char* failure = nullptr;
  while (src < end) {
    // A stop signal ends the run between frames, leaving whole frames.
    if (StopSignal() != 0) {
      OutText("\n");
      ErrText("conversion interrupted\n");
      failure = "";
      break;
    }
    OutText("\r%d/%d(%lld)", static_cast<int>(src), end - 1, static_cast<long long>(written + 1));
    FlushOut();
    soundAcc += zebformat::kSampleRate;
    const int count = static_cast<int>(soundAcc / fps);
    soundAcc %= fps;
    const double within = static_cast<double>(timeAcc) / static_cast<double>(stepUnit);
    if (!NextPicture(picture, src, within)) {
      failure = "AVI video read error\n";
    } else if (!ReadAudio(sound, count)) {
      failure = "AVI audio read error\n";
    } else if (mono && !MonoShown(picture, w, shown)) {
      failure = "AVI video read error\n";
    } else if (!MakeZebFrame(picture, w, h, sound, count, dither, mono, encoding)) {
      failure = "ZEB convert error\n";
    } else if (!WriteZebFrame()) {
      failure = "ZEB write error\n";
    }
    if (failure != nullptr) {
      OutText("\n");
      ErrText("%s", failure);
      break;
    }
    ++written;
    if (frame != 0 && written >= frame) break;
    timeAcc += rate;
    if (timeAcc >= stepUnit) {
      src += timeAcc / stepUnit;
      timeAcc %= stepUnit;
    }
  }
  if (failure == nullptr) OutText("\n");

  StopPictureFeed();
  std::free(work);
  CloseZebFile();
  CloseAviFile();
  FlushOut();
  return failure == nullptr;
}

}  // namespace zebconv
