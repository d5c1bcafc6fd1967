// The sound of the movie source, on FFmpeg: the first audio stream, read
// through a demuxer of its own, decoded and resampled to 8-bit unsigned mono
// at 15750 Hz one chunk at a time. The sound handed out starts at the
// presentation time of the first picture: silence before sound that starts
// later, the early part of sound that starts earlier dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zebconv/sound_figures.h"
#include "zebconv/sound_finish.h"
#include "zebconv/sound_supply.h"
#include "zebconv/timeline.h"

struct AVFormatContext;
struct AVRational;

namespace zebconv {

class AudioSource;
class Console;
class MovieInputs;

// The sound of one movie source, and its hand-out frame by frame.
class MovieSound {
 public:
  // Messages go to `console`; the sound's demuxer is opened through
  // `inputs`; damaged guards after the resampler's writes are counted into
  // `breaches` (see GuardCount).
  MovieSound(Console& console, MovieInputs& inputs, std::atomic<int>* breaches = nullptr);
  ~MovieSound();
  MovieSound(const MovieSound&) = delete;
  MovieSound& operator=(const MovieSound&) = delete;

  // The sound-opening steps: takes the audio stream `index` of the open
  // `movie` (-1: none, with a line on standard output, and silence
  // throughout) and prepares its decoding; the sound is handed out from the
  // time `origin` (a stamp of `originBase`, the first picture's), its stamps
  // moved where the time line restarts (`jumps`). False after a failure
  // message, with everything released.
  bool OpenSound(const char* path, const AVFormatContext* movie, int64_t origin,
                 AVRational originBase, const std::vector<TimeJump>& jumps, int index);
  // Releases the sound buffer, the resampler, the decoder and the stream.
  void CloseSound();

  // Copies the next n samples of the sound (silence after its end).
  bool ReadAudio(uint8_t* dest, int n);

  // How the sound is made (sound_finish.h), for the OpenSound that follows;
  // plain unless set.
  void SetSoundMode(SoundMode mode) { mode_ = mode; }
  SoundMode Mode() const { return mode_; }
  // To be called once, before the first ReadAudio, with the sound the run
  // uses: the first `skip` samples are left out (a clip's start) and count
  // neither in the figures nor in the loudness, the next `samples` are
  // the clip's. -LOUD measures their loudness in a pass of its own and
  // sets the gain that brings it to the target. `stop` (when given) is
  // asked between chunks: true ends the pass at once, with the gain of
  // what was measured. False after a failure message.
  bool Normalise(int64_t skip, int64_t samples, const std::function<bool()>& stop = {});
  // The gain applied (dB) and the figures of the sound handed out so far
  // (kept only when the mode is not plain).
  double GainDb() const { return gainDb_; }
  // What Normalise measured of the clip: its integrated loudness (LUFS)
  // and true peak (linear).
  double SourceLoudness() const { return sourceLoudness_; }
  double SourceTruePeak() const { return sourceTruePeak_; }
  // The most sound (bytes of floating-point samples) Normalise holds for
  // the run instead of decoding it again (kHeldSoundBytes unless set).
  void SetHeldSoundBytes(size_t bytes) { heldBytes_ = bytes; }
  SoundFigures Figures() const { return meter_.Figures(); }

 private:
  // The steps of OpenSound after the stream is found, into `into`; false
  // after their message (OpenSound releases what they made).
  bool Prepare(std::unique_ptr<AudioSource>& into, const char* path, const AVFormatContext* movie,
               int index, int64_t origin, AVRational originBase,
               const std::vector<TimeJump>& jumps);

  Console& console_;
  MovieInputs& inputs_;
  std::atomic<int>* breaches_;
  std::unique_ptr<AudioSource> audio_;
  SoundSupply supply_;
  SoundMode mode_ = SoundMode::kPlain;
  std::unique_ptr<HeldChunks> held_;         // -LOUD: between audio_ and finished_
  std::unique_ptr<FinishedSound> finished_;  // between audio_ (or held_) and supply_
  size_t heldBytes_ = kHeldSoundBytes;
  SoundMeter meter_;
  double gainDb_ = 0;
  double sourceLoudness_ = 0, sourceTruePeak_ = 0;
  int64_t unmetered_ = 0;  // samples still to hand out before the figures count
  // What OpenSound was given, for the measuring pass of Normalise.
  std::string path_;
  const AVFormatContext* movie_ = nullptr;
  int index_ = -1;
  int64_t origin_ = 0;
  int originNum_ = 0, originDen_ = 1;
  std::vector<TimeJump> jumps_;
};

}  // namespace zebconv
