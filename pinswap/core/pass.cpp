#include "pinswap/core/pass.h"

#include <algorithm>
#include <array>
#include <bit>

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

// The inverse of the address map when it is a one-to-one map of [0, n)
// onto itself (n a power of two, the image lines of its low address lines
// all different and inside the image): then encoding can gather each EPROM
// byte from its ROM byte, in order, instead of scattering them. Empty
// otherwise.
struct InverseAddress {
  bool valid = false;
  std::array<uint32_t, 256> low{}, mid{}, high{};
  uint32_t operator()(uint32_t j) const {
    return low[j & 0xFF] | mid[(j >> 8) & 0xFF] | high[(j >> 16) & 0xFF];
  }
};

InverseAddress InverseOf(const LineMapper& m, uint64_t n) {
  InverseAddress inv;
  if (n < 2 || n > (uint64_t{1} << 24) || (n & (n - 1)) != 0) return inv;
  const int lines = std::countr_zero(n);
  std::array<int, 24> from{};
  from.fill(-1);
  for (int k = 0; k < lines; ++k) {
    const uint32_t image = m.Address(uint32_t{1} << k);
    if (image == 0 || (image & (image - 1)) != 0 || image >= n) return inv;
    const int l = std::countr_zero(image);
    if (from[l] >= 0) return inv;
    from[l] = k;
  }
  std::array<std::array<uint32_t, 256>*, 3> tables{&inv.low, &inv.mid, &inv.high};
  for (int t = 0; t < 3; ++t)
    for (uint32_t x = 0; x < 256; ++x) {
      uint32_t r = 0;
      for (int b = 0; b < 8; ++b)
        if ((x >> b & 1) && 8 * t + b < lines) r |= uint32_t{1} << from[8 * t + b];
      (*tables[t])[x] = r;
    }
  inv.valid = true;
  return inv;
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
  // A one-to-one map gives every EPROM byte exactly one ROM byte: gathered
  // in EPROM order, which reads memory in small jumps and writes it in
  // order, the same bytes as scattering them.
  if (const InverseAddress inv = InverseOf(m, n); inv.valid) {
    RunPass(n, observer, [&](uint64_t begin, uint64_t end) {
      for (uint64_t j = begin; j < end; ++j) out[j] = m.ToEprom(in[inv(static_cast<uint32_t>(j))]);
    });
    return;
  }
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
