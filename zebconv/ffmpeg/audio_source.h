// The sound of the movie source, on FFmpeg: the first audio stream, read
// through a demuxer of its own, decoded and resampled to 8-bit unsigned mono
// at 15750 Hz one chunk at a time. The sound handed out starts at the
// presentation time of the first picture: silence before sound that starts
// later, the early part of sound that starts earlier dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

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

 private:
  // The steps of OpenSound after the stream is found; false after their
  // message (OpenSound releases what they made).
  bool Prepare(const char* path, const AVFormatContext* movie, int index, int64_t origin,
               AVRational originBase, const std::vector<TimeJump>& jumps);

  Console& console_;
  MovieInputs& inputs_;
  std::atomic<int>* breaches_;
  std::unique_ptr<AudioSource> audio_;
  SoundSupply supply_;
};

}  // namespace zebconv
