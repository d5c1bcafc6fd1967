// Which streams of a movie the converter reads: the picture and the sound
// a player would play, or the ones chosen by number, and the information
// line that lists them.
#pragma once

#include <string>

struct AVFormatContext;

namespace zebconv {

class Console;

// The streams chosen, as indexes into the file's streams (-1: none).
struct StreamChoice {
  int video = -1;
  bool cover = false;  // the picture stream is an attached picture (a still)
  int audio = -1;
};

// Chooses from the open `file`. A number 0 chooses as a player does: the
// picture and sound streams FFmpeg ranks best (those marked default first,
// the sound in the picture's program), never an attached cover picture
// when a real picture stream exists; in AVI (`firstStreams`) the first
// picture and the first sound stream. A number n > 0 takes the n-th
// picture (covers counted) or sound stream of the file, counted from 1 in
// file order. False, after a line on standard error, when a stream asked
// for by number does not exist.
bool ChooseStreams(const AVFormatContext* file, bool firstStreams, int videoNumber,
                   int audioNumber, Console& console, StreamChoice* choice);

// Whether the file has more than one picture or more than one sound
// stream (covers counted): a choice a user may want to make.
bool HasStreamChoice(const AVFormatContext* file);

// The information line listing the picture and sound streams with their
// numbers, codec, language and title, and which are chosen, such as
// "streams : video 1 h264 (chosen), audio 1 aac eng \"Main\", audio 2 aac fra default (chosen)\n".
std::string StreamsLine(const AVFormatContext* file, const StreamChoice& choice);

}  // namespace zebconv
