#include "pinswap/core/pass.h"

#include <algorithm>

namespace pinswap {

namespace {

// How many bytes are mapped between two looks at the clock.
constexpr uint64_t kClockStride = 64 * 1024;

// Runs body(begin, end) over [0, n) in pieces, reporting progress at every
// multiple of the progress step and letting events through at least every
// kEventInterval. Positions are visited in increasing order.
template <class Body>
void RunPass(uint64_t n, PassObserver* observer, Body body) {
  using Clock = std::chrono::steady_clock;
  const uint64_t step = ProgressStep(n);
  uint64_t next_report = 0;
  auto last_events = Clock::now();
  uint64_t i = 0;
  while (i < n) {
    // The report for position i comes after byte i has been mapped.
    const uint64_t end = std::min({n, i + kClockStride, next_report == i ? i + 1 : next_report});
    body(i, end);
    i = end;
    if (i - 1 == next_report) {
      if (observer) {
        observer->ReportProgress(next_report, n);
        observer->ProcessEvents();
        last_events = Clock::now();
      }
      next_report += step;
    } else if (observer && Clock::now() - last_events >= kEventInterval) {
      observer->ProcessEvents();
      last_events = Clock::now();
    }
  }
}

}  // namespace

uint64_t ProgressStep(uint64_t n) { return std::max<uint64_t>(1, (n + 5) / 10); }

int ProgressPercent(uint64_t i, uint64_t n) {
  if (n < 2) return 0;
  return static_cast<int>((100 * i) / (n - 1));
}

void EncodePass(const LineMapper& m, std::span<const uint8_t> src, std::vector<uint8_t>& dst,
                PassObserver* observer) {
  const uint64_t n = src.size();
  dst.assign(n, kFillByte);
  uint8_t* out = dst.data();
  const uint8_t* in = src.data();
  RunPass(n, observer, [&](uint64_t begin, uint64_t end) {
    for (uint64_t i = begin; i < end; ++i) {
      const uint32_t j = m.Address(static_cast<uint32_t>(i));
      // Wirings are checked before a pass; this keeps even an unchecked one inside the image.
      if (j < n) out[j] = m.ToEprom(in[i]);
    }
  });
}

void DecodePass(const LineMapper& m, std::span<const uint8_t> src, std::vector<uint8_t>& dst,
                PassObserver* observer) {
  const uint64_t n = src.size();
  dst.assign(n, kFillByte);
  uint8_t* out = dst.data();
  const uint8_t* in = src.data();
  RunPass(n, observer, [&](uint64_t begin, uint64_t end) {
    for (uint64_t i = begin; i < end; ++i) {
      const uint32_t j = m.Address(static_cast<uint32_t>(i));
      if (j < n) out[i] = m.ToRom(in[j]);
    }
  });
}

}  // namespace pinswap
