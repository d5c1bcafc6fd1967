// The picture of a music file: its attached cover, or a black picture where
// it has none, shown for the whole length of the sound.
#pragma once

#include <cstdint>
#include <vector>

#include "zebconv/timeline.h"

struct AVFrame;
struct AVStream;

namespace zebconv {

class MovieInputs;

// The rate a still picture is counted at, in frames per second: the source
// frames of a still are this long, and the last one ends at most one of
// them after the sound.
inline constexpr int kStillRate = 10;
// The size of the black picture of sound without a picture: the frame's.
inline constexpr int kBlackWidth = 128;
inline constexpr int kBlackHeight = 106;

// Decodes the attached picture of `stream` (a cover) into `out`. False
// when it cannot be decoded.
bool DecodeCover(const AVStream* stream, AVFrame* out);

// Makes `out` a black 24-bit picture of w x h. False without memory.
bool BlackPicture(int w, int h, AVFrame* out);

// The length of the sound of stream `index` of the movie at `path`, read
// through a demuxer of its own: from the stream's start to the end of its
// last packet, where its stamps restart (`jumps`, for the sound's reader)
// as the time line goes on, or its packets' lengths added up where that is
// more, in microseconds. -1 when the file cannot be read again or the
// stream has neither stamps nor lengths.
int64_t SoundLength(MovieInputs& inputs, const char* path, int index,
                    std::vector<TimeJump>* jumps);

}  // namespace zebconv
