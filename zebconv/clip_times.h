// A clip cut by time (-FROM, -TO, -LENGTH): the times as the command line
// gives them, and the output frames and the sound they select. Times are
// the movie's presentation time as a player shows it, 0 at its first
// picture, in milliseconds. Output frame k of a clip from time T shows the
// picture on screen at T + k / fps, and its sound starts at T.
#pragma once

#include <cstdint>
#include <string>

#include "zebconv/frame_stepper.h"
#include "zebconv/options.h"

namespace zebconv {

// Reads a time: seconds ("12.5", "90") or [HH:]MM:SS[.mmm] ("1:02:03.5",
// "02:03"), whole to the millisecond (further digits are dropped); minutes
// and seconds after a colon below 60. False when the text is no time.
bool ReadClipTime(const char* text, int64_t* ms);

// A time as the converter's lines say it: "12.500 s".
std::string ClipTimeText(int64_t ms);

// Whether the options cut by time.
bool CutsByTime(const ConvertOptions& options);

// The output frames of a run of `options` over a video of `end` frames at
// rate / scale frames a second: from -START (or from the start time), for
// at most the -FRAME limit and the clip's length (ceil(length * fps)
// frames: every frame that starts before the end time).
FrameSequence ClipFrames(const ConvertOptions& options, int64_t end, int64_t rate,
                         int64_t scale);

// The samples of sound before the start time, left out so that the sound
// starts with the first picture.
int64_t ClipSoundSkip(const ConvertOptions& options);

// Empty when the clip's times lie within the video (a start before its
// end, an end at or before it); otherwise the error line ("\n" included).
std::string ClipPastEnd(const ConvertOptions& options, int64_t end, int64_t rate,
                        int64_t scale);

}  // namespace zebconv
