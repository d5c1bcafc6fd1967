// The movie source of the converter, on FFmpeg: its first video stream,
// decoded and delivered as 24-bit pictures, and (through audio_source) its
// first audio stream. One source per run.
#pragma once

#include <cstdint>

#include "zebconv/ffmpeg/picture_convert.h"

namespace zebconv {

// Opens the movie with its video decoder and its sound, writing the failure
// messages itself ("ok" on success). Any failure releases everything.
// Pictures are turned upright as the movie's display matrix asks, unless
// `keepCoded` keeps them as they are stored.
bool OpenAviFile(const char* path, bool keepCoded = false);
// Releases the whole source; safe to call at any time and more than once.
void CloseAviFile();

// What the open source declares. Frame numbers are positions in the video
// stream, 0 at its start; `end` is one past the last. The frame rate is
// rate / scale, exactly as the stream gives it. The size is that of the
// pictures as shown (upright).
struct SourceValues {
  int end = 0;
  int rate = 0;
  int scale = 0;
  int width = 0;
  int height = 0;
};
const SourceValues& GetSourceValues();

// Records the scaled size w x h against the source size.
void SetImageSize(int w, int h);

// Fetches source frame `frame` (a position that holds no new picture shows
// the one before it) and scales it into `picture` (w * h pixels, bottom
// line first). Frames are best asked for in non-decreasing order: the
// decoder runs forward and seeks only to jump ahead. False when the frame
// does not exist or cannot be decoded or scaled.
//
// The picture shown is the one on screen at that time: the latest whose
// presentation time is at or before the time of `frame` + `within` (0..1,
// a part of a frame at the stream's average rate). Pictures that lie on
// the grid of that rate (within a millisecond) take their grid place;
// others, in streams whose rate varies, count from their stamp less a
// millisecond, the stamps' rounding.
bool GetImage(uint8_t* picture, int frame, double within = 0);

// GetImage in two halves, which may run on different threads (one at a
// time each). FetchPicture decodes forward to source frame `frame`; when
// its picture is another than the one fetched before, it is converted into
// `out` (reserved at the source size) and `*changed` is set. False as for
// GetImage. ScaleSourcePicture scales a fetched picture into `picture`.
bool FetchPicture(int frame, double within, SourcePicture& out, bool* changed);
bool ScaleSourcePicture(const SourcePicture& in, uint8_t* picture);

// The source picture GetImage fetched last (sw x sh pixels).
const SourcePicture& LastSourcePicture();

// Whether the environment asks for one thread (ZEBCONV_THREADS=1): no
// decoding thread and no FFmpeg threads. The output is the same either way.
bool SingleThreaded();

}  // namespace zebconv
