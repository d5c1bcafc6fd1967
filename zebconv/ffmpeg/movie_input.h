// Opening a movie name as a local file and nothing else. The name is never
// handed to FFmpeg's protocol layer: the file is opened here and FFmpeg
// reads it through an I/O context over that descriptor, so a name such as
// "concat:a|b", "subfile,,...", "http://..." or "file:x" is simply the name
// of a file (which usually does not exist). Pipes, FIFOs, devices and
// folders are refused at once: the movie is read more than once (the sound
// through a demuxer of its own), which such inputs cannot give.
#pragma once

#include <sys/types.h>

struct AVFormatContext;

namespace zebconv {

// Opens `path` for demuxing into `*ctx` (which must be null), as
// avformat_open_input would. Returns 0 or a negative FFmpeg error code;
// on failure nothing stays open. A name that is not a regular file gets
// its own line on standard error ("'NAME' is not a regular file").
int OpenMovieInput(AVFormatContext** ctx, const char* path);

// Closes what OpenMovieInput opened (the demuxer, its I/O context and the
// descriptor) and sets `*ctx` to null; nothing happens for null.
void CloseMovieInput(AVFormatContext** ctx);

// Whether the file of device `dev` and inode `ino` is read by a movie input
// open at this moment.
bool IsOpenMovieFile(dev_t dev, ino_t ino);

}  // namespace zebconv
