// The byte passes that map a whole image through the address and data lines.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "pinswap/core/mapping.h"

namespace pinswap {

// Positions the result of a pass starts with; EPROM positions that no ROM
// byte reaches keep it.
inline constexpr uint8_t kFillByte = 0x20;

// The window side of a pass: progress about ten times a run, and a chance to
// let the window system run often enough that the progress window repaints.
class PassObserver {
 public:
  virtual ~PassObserver() = default;
  // Called for every i that is a multiple of ProgressStep(n), after byte i.
  virtual void ReportProgress(uint64_t i, uint64_t n) = 0;
  // Called after every report and whenever kEventInterval has gone by since the last call.
  virtual void ProcessEvents() = 0;
};

inline constexpr std::chrono::milliseconds kEventInterval{50};

// n / 10 rounded to the nearest integer (at least 1, so tiny images cannot
// divide by zero).
uint64_t ProgressStep(uint64_t n);
// Integer part of 100 * i / (n - 1); 0 when n < 2.
int ProgressPercent(uint64_t i, uint64_t n);

// dst becomes src.size() fill bytes, then dst[Address(i)] = ToEprom(src[i])
// for i = 0 .. n-1 in order (a later i wins where two land on one position).
// A one-to-one map of the image onto itself is run the other way round, each
// EPROM byte gathered from its ROM byte, with the same result.
void EncodePass(const LineMapper& m, std::span<const uint8_t> src, std::vector<uint8_t>& dst,
                PassObserver* observer);
// dst[i] = ToRom(src[Address(i)]) for i = 0 .. n-1.
void DecodePass(const LineMapper& m, std::span<const uint8_t> src, std::vector<uint8_t>& dst,
                PassObserver* observer);

}  // namespace pinswap
