/*
 * Makes the final 8-bit samples from floating-point chunks: each call pulls one chunk, applies the
 * gain, runs the limiter if there is one, and dithers. The limiter's delay is dropped at the start
 * and drained by an extra chunk after the end, so as many samples leave as came in.
 */
#include "zebconv/sound_finish.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "zebconv/console.h"

namespace zebconv {

double LoudnessGain(double integrated) {
  if (!std::isfinite(integrated)) return 0.0;
  // -50 LUFS would need 36 dB and gets 30; -8 LUFS gives -6 dB, a cut.
  return std::min(kLoudnessTarget - integrated, kMaxLoudnessGain);
}

SoundChunkSource::Result HeldChunks::NextChunk(std::vector<uint8_t>& out) {
  if (held_.empty()) return rest_.NextChunk(out);
  // Swapping hands the samples over without a copy; the caller's old buffer goes with the pop.
  out.swap(held_.front());
  held_.pop_front();
  return Result::kChunk;
}

FinishedSound::FinishedSound(SoundChunkSource& floats, double gainDb, bool limit,
                             Console* console)
    : floats_(floats), gain_(std::pow(10.0, gainDb / 20.0)), console_(console) {
  if (limit) {
    limiter_ = std::make_unique<PeakLimiter>(kLimiterCeiling, kLimiterLookAhead, kLimiterRelease);
    toDrop_ = limiter_->Delay();
  }
}

SoundChunkSource::Result FinishedSound::NextChunk(std::vector<uint8_t>& out) {
  out.clear();
  Result r = floats_.NextChunk(in_);
  if (r == Result::kFailed) return r;
  try {
    if (r == Result::kEnded) {
      // What the limiter still holds comes out after the last chunk.
      if (limiter_ == nullptr || flushed_) return r;
      flushed_ = true;
      work_.clear();
      for (int i = limiter_->Delay(); i > 0; --i) {
        const float y = limiter_->Step(0.0f);
        if (toDrop_ > 0) {
          --toDrop_;  // a sound shorter than the delay
        } else {
          work_.push_back(y);
        }
      }
    } else {
      work_.resize(in_.size() / sizeof(float));
      if (!work_.empty()) std::memcpy(work_.data(), in_.data(), work_.size() * sizeof(float));
      size_t kept = 0;
      for (float x : work_) {
        float y = static_cast<float>(x * gain_);
        if (limiter_ != nullptr) {
          y = limiter_->Step(y);
          if (toDrop_ > 0) {
            --toDrop_;
            continue;
          }
        }
        // `kept` never passes the sample being read, so compacting in place is sound.
        work_[kept++] = y;
      }
      work_.resize(kept);
    }
    out.resize(work_.size());
  } catch (const std::bad_alloc&) {
    if (console_ != nullptr) console_->ErrText("can not allocate memory\n");
    return Result::kFailed;
  }
  dither_.Quantize(work_.data(), out.data(), work_.size());
  // The chunk may be empty while the delay is still being dropped; that does not mean the end.
  return Result::kChunk;
}

}  // namespace zebconv
