/*
 * Counts the output frames a run will make and writes its progress line. Before stores the frame
 * numbers and writes at once when not on a terminal, else only when the refresh interval has
 * passed; Finish then writes the last state whatever the interval. Percentage, speed and time left
 * all come from the frames finished, not from the one being made.
 */
#include "zebconv/progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

namespace zebconv {

namespace {

// At most 10 lines a second on a terminal.
constexpr int64_t kRefreshMs = 100;
// Speed and time left are said once this much time has passed.
constexpr int64_t kSettleMs = 500;

// "M:SS", or "H:MM:SS" from an hour on.
void ClockText(char* text, size_t size, int64_t ms) {
  // Part seconds round up, so 59001 ms reads 1:00 and the clock shows 0:00 only when nothing is
  // left.
  const int64_t s = (ms + 999) / 1000;
  if (s >= 3600) {
    std::snprintf(text, size, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  } else {
    std::snprintf(text, size, "%lld:%02lld", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60));
  }
}

}  // namespace

int64_t ExpectedFrames(const FrameSequence& f) {
  if (f.start >= f.end || f.rate <= 0 || f.stepUnit <= 0) return 0;
  // Frame k shows start + (startPart + k * rate) / stepUnit, below end.
  const __int128 room = static_cast<__int128>(f.end - f.start) * f.stepUnit - f.startPart;
  if (room <= 0) return 0;
  // Rounded up, as frame 0 counts too: a room of 20 at rate 3 gives 7 frames, k = 0 to 6.
  const __int128 count = (room + f.rate - 1) / f.rate;
  // A negative limit counts as one frame; 0 means no limit.
  const int64_t limit = f.limit < 0 ? 1 : f.limit;
  if (limit != 0 && count > limit) return limit;
  return static_cast<int64_t>(std::min<__int128>(count, INT64_MAX));
}

int64_t ProgressLine::SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// started_ calls now_, so now_ must stay declared before it in the class.
ProgressLine::ProgressLine(Console& console, bool terminal, int64_t total, int fps, Clock now)
    : console_(console),
      terminal_(terminal),
      total_(total),
      fps_(fps),
      now_(std::move(now)),
      started_(now_()) {}

void ProgressLine::Before(int64_t source, int last, int64_t made) {
  source_ = source;
  last_ = last;
  frame_ = made + 1;
  given_ = true;
  if (!terminal_) {
    console_.OutText("\r%d/%d(%lld)", static_cast<int>(source), last,
                     static_cast<long long>(frame_));
    console_.FlushOut();
    return;
  }
  const int64_t now = now_();
  if (written_ < 0 || now - written_ >= kRefreshMs) Write(made, now);
}

void ProgressLine::Finish(bool allMade) {
  // After a failure the frame last announced is left out of the count.
  if (terminal_ && given_) Write(allMade ? frame_ : frame_ - 1, now_());
}

void ProgressLine::Write(int64_t made, int64_t now) {
  written_ = now;
  char more[96] = "";
  if (total_ > 0) {
    const int64_t percent = std::min<int64_t>(made * 100 / total_, 100);
    const int64_t elapsed = now - started_;
    char speed[24] = "   --", left[24] = "--:--";
    if (made > 0 && elapsed >= kSettleMs) {
      // 30 of 120 frames at 15 fps in 2000 ms give speed 1.0 and 90 * 2000 / 30 = 6000 ms left,
      // shown as 0:06.
      std::snprintf(speed, sizeof speed, "%5.1f",
                    static_cast<double>(made) * 1000 / (static_cast<double>(fps_) * elapsed));
      ClockText(left, sizeof left, std::max<int64_t>(total_ - made, 0) * elapsed / made);
    }
    std::snprintf(more, sizeof more, "  %3lld%%  %sx  %s left", static_cast<long long>(percent),
                  speed, left);
  }
  // The rest of a longer line before it is cleared (erase to the end of
  // the line).
  console_.OutText("\r%d/%d(%lld)%s\033[K", static_cast<int>(source_), last_,
                   static_cast<long long>(frame_), more);
  console_.FlushOut();
}

}  // namespace zebconv
