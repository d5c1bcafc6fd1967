// The sound of the movie source, on FFmpeg: the first audio stream, read
// through a demuxer of its own from its first sample, decoded and resampled
// to 8-bit unsigned mono at 15750 Hz one chunk at a time.
#pragma once

#include <cstdint>

struct AVFormatContext;

namespace zebconv {

// The sound-opening steps: finds the first audio stream of the open `movie`
// (none: a line on standard output, and silence throughout) and prepares its
// decoding. False after a failure message.
bool OpenSound(const char* path, const AVFormatContext* movie);
// Releases the sound buffer, the resampler, the decoder and the stream.
void CloseSound();

// Copies the next n samples of the sound (silence after its end).
bool ReadAudio(uint8_t* dest, int n);

}  // namespace zebconv
