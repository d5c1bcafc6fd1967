// Deliberate 8-bit sound (-HIFI, -LOUD): the sound arrives at 15750 Hz in
// floating point (native `float` samples in each chunk's bytes, 1 = full
// scale) and leaves as 8-bit samples, rounded with triangular dither
// (dither.h). With loudness normalisation a gain brings the measured
// integrated loudness to kLoudnessTarget, and a peak limiter behind it
// (where the gain takes a peak over the ceiling) keeps every sample within
// the range, its look-ahead delay taken back so that the sound keeps its
// place in time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "zebconv/dither.h"
#include "zebconv/limiter.h"
#include "zebconv/sound_supply.h"

namespace zebconv {

class Console;

// How the sound is made: as FFmpeg's plain conversion (every output keeps
// its bytes), deliberately, or deliberately at a chosen loudness.
enum class SoundMode { kPlain, kHifi, kLoud };

// The loudness -LOUD brings the sound to: that of music and speech on
// streaming services, which 8 bits carry well above their floor.
inline constexpr double kLoudnessTarget = -14.0;  // LUFS
// The most a quiet sound is raised, so that a nearly silent one does not
// become loud noise.
inline constexpr double kMaxLoudnessGain = 30.0;  // dB
// The limiter's ceiling: 125.5 steps, so that the dither (at most one step)
// never reaches the ends of the range.
inline constexpr double kLimiterCeiling = 125.5 / 128.0;
// Look-ahead 2 ms, release about 50 ms (at 15750 Hz).
inline constexpr int kLimiterLookAhead = 32;
inline constexpr double kLimiterRelease = 1.0 / 800.0;

// The gain in dB that brings `integrated` LUFS to the target (none when the
// sound has no measurable loudness), at most kMaxLoudnessGain.
double LoudnessGain(double integrated);

// Chunks held in memory and handed out again before those of `rest`: the
// sound a measuring pass read, replayed instead of decoded a second time.
class HeldChunks final : public SoundChunkSource {
 public:
  HeldChunks(std::deque<std::vector<uint8_t>> held, SoundChunkSource& rest)
      : held_(std::move(held)), rest_(rest) {}
  Result NextChunk(std::vector<uint8_t>& out) override;

 private:
  std::deque<std::vector<uint8_t>> held_;
  SoundChunkSource& rest_;
};

// The most sound a measuring pass holds for the run (about 4.4 minutes of
// floating-point samples at 15750 Hz); longer sound is decoded again.
inline constexpr size_t kHeldSoundBytes = size_t{16} << 20;

class FinishedSound final : public SoundChunkSource {
 public:
  // Chunks of floating-point samples from `floats`; `gainDb` applied, and
  // the limiter where `limit`; a failure is told to `console` (none:
  // nowhere).
  FinishedSound(SoundChunkSource& floats, double gainDb, bool limit, Console* console = nullptr);
  Result NextChunk(std::vector<uint8_t>& out) override;
  // Samples clamped into the range so far.
  int64_t Clamped() const { return dither_.Clamped(); }

 private:
  SoundChunkSource& floats_;
  double gain_;
  Console* console_;
  std::unique_ptr<PeakLimiter> limiter_;
  int toDrop_ = 0;  // the limiter's delay, not yet taken back
  bool flushed_ = false;
  DitherQuantizer dither_;
  std::vector<uint8_t> in_;
  std::vector<float> work_;
};

}  // namespace zebconv
