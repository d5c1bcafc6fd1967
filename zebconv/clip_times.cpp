#include "zebconv/clip_times.h"

#include <algorithm>
#include <cstdio>

#include "zebformat/frame.h"

namespace zebconv {

namespace {

// Times beyond this (about 31 years) are refused, so that no product below
// overflows.
constexpr int64_t kMaxMs = int64_t{1} << 40;

// Reads the digits at `*p` (at least one, at most 13) into `*value`.
bool Digits(const char*& p, int64_t* value) {
  int64_t v = 0;
  int n = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++n) {
    if (n == 13) return false;
    v = v * 10 + (*p - '0');
  }
  *value = v;
  return n > 0;
}

}  // namespace

bool ReadClipTime(const char* text, int64_t* ms) {
  const char* p = text;
  int64_t fields[3] = {0, 0, 0};
  int count = 0;
  for (;;) {
    if (count == 3 || !Digits(p, &fields[count])) return false;
    ++count;
    if (*p != ':') break;
    ++p;
  }
  int64_t thousandths = 0;
  if (*p == '.') {
    ++p;
    if (*p < '0' || *p > '9') return false;
    for (int i = 0; i < 3; ++i) {
      thousandths *= 10;
      if (*p >= '0' && *p <= '9') thousandths += *p++ - '0';
    }
    while (*p >= '0' && *p <= '9') ++p;
  }
  if (*p != '\0') return false;
  // After a colon minutes and seconds stay below 60; the first field takes
  // any count.
  for (int i = 1; i < count; ++i) {
    if (fields[i] >= 60) return false;
  }
  int64_t seconds = 0;
  for (int i = 0; i < count; ++i) {
    if (fields[i] > kMaxMs / 1000) return false;
    seconds = seconds * 60 + fields[i];
  }
  if (seconds > kMaxMs / 1000) return false;
  *ms = seconds * 1000 + thousandths;
  return true;
}

std::string ClipTimeText(int64_t ms) {
  char text[48];
  std::snprintf(text, sizeof text, "%lld.%03lld s", static_cast<long long>(ms / 1000),
                static_cast<long long>(ms % 1000));
  return text;
}

bool CutsByTime(const ConvertOptions& o) {
  return o.fromMs >= 0 || o.toMs >= 0 || o.lengthMs >= 0;
}

FrameSequence ClipFrames(const ConvertOptions& o, int64_t end, int64_t rate, int64_t scale) {
  const int64_t fps = o.fps;
  if (!CutsByTime(o) || rate <= 0 || scale <= 0) {
    return {o.start, end, rate, fps * scale, o.frame};
  }
  // In thousandths of a step: output frame k lies at from * fps * rate +
  // k * 1000 * rate, a source frame every 1000 * fps * scale.
  const int64_t from = std::max<int64_t>(o.fromMs, 0);
  const int64_t unit = 1000 * fps * scale;
  const __int128 at = static_cast<__int128>(from) * fps * rate;
  FrameSequence frames;
  frames.start = static_cast<int64_t>(std::min<__int128>(at / unit, end));
  frames.startPart = static_cast<int64_t>(at % unit);
  frames.end = end;
  frames.rate = 1000 * rate;
  frames.stepUnit = unit;
  frames.limit = o.frame < 0 ? 1 : o.frame;
  const int64_t length = o.lengthMs >= 0 ? o.lengthMs : o.toMs >= 0 ? o.toMs - from : -1;
  if (length > 0) {
    const int64_t count = (length * fps + 999) / 1000;
    frames.limit = frames.limit == 0 ? count : std::min(frames.limit, count);
  }
  return frames;
}

int64_t ClipSoundSkip(const ConvertOptions& o) {
  return o.fromMs > 0 ? o.fromMs * zebformat::kSampleRate / 1000 : 0;
}

std::string ClipPastEnd(const ConvertOptions& o, int64_t end, int64_t rate, int64_t scale) {
  if (!CutsByTime(o) || rate <= 0 || scale <= 0) return "";
  // The video lasts end * scale / rate seconds.
  const __int128 last = static_cast<__int128>(end) * scale * 1000;
  const std::string length =
      ClipTimeText(static_cast<int64_t>(std::min<__int128>(last / rate, kMaxMs)));
  if (o.fromMs >= 0 && static_cast<__int128>(o.fromMs) * rate >= last) {
    return "the start time " + ClipTimeText(o.fromMs) + " is past the end of the movie (" +
           length + ")\n";
  }
  if (o.toMs >= 0 && static_cast<__int128>(o.toMs) * rate > last) {
    return "the end time " + ClipTimeText(o.toMs) + " is past the end of the movie (" + length +
           ")\n";
  }
  return "";
}

}  // namespace zebconv
