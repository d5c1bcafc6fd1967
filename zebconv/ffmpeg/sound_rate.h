// Sound whose sample rate changes in the middle (recordings joined into one
// transport stream: 44.1 kHz, then 48 kHz). The demuxer cuts such a stream
// into frames and stamps each frame it cut out of a packet by counting on
// from the packet's stamp at the rate the stream began with, so the stamps
// of the frames after the change run too fast or too slow until the next
// packet brings a stamp of its own.
#pragma once

#include <cstdint>

struct AVFrame;
struct AVRational;

namespace zebconv {

// Whether the stamp of the decoded frame `f` (stamps of `timeBase`) was
// counted on by the demuxer at another rate than the frame's own: the frame
// was cut out of a packet (it has no file position of its own) and the
// duration the demuxer gave it is not the one of its samples at their rate
// (beyond a tick of rounding). Such a stamp says nothing about gaps.
bool StampCountedAtAnotherRate(const AVFrame* f, const AVRational& timeBase);

// A place counted in samples at `from` Hz counted at `to` Hz (to the
// nearest sample); AV_NOPTS_VALUE stays what it is.
int64_t SamplesAtRate(int64_t samples, int from, int to);

}  // namespace zebconv
