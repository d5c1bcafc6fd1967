// Opening a movie name as a local file and nothing else. The name is never
// handed to FFmpeg's protocol layer: the file is opened here and FFmpeg
// reads it through an I/O context over that descriptor, so a name such as
// "concat:a|b", "subfile,,...", "http://..." or "file:x" is simply the name
// of a file (which usually does not exist). Pipes, FIFOs, devices and
// folders are refused at once: the movie is read more than once (the sound
// through a demuxer of its own), which such inputs cannot give.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <vector>

struct AVFormatContext;

namespace zebconv {

class Console;

// The movie inputs of one source: each is opened through Open and closed
// through Close, and the source can tell which files it is reading.
class MovieInputs {
 public:
  // Messages go to `console`.
  explicit MovieInputs(Console& console) : console_(console) {}
  MovieInputs(const MovieInputs&) = delete;
  MovieInputs& operator=(const MovieInputs&) = delete;

  // Opens `path` for demuxing into `*ctx` (which must be null), as
  // avformat_open_input would. Returns 0 or a negative FFmpeg error code;
  // on failure nothing stays open. A name that is not a regular file gets
  // its own line on standard error ("'NAME' is not a regular file").
  int OpenMovieInput(AVFormatContext** ctx, const char* path);

  // Closes what OpenMovieInput opened (the demuxer, its I/O context and the
  // descriptor) and sets `*ctx` to null; nothing happens for null.
  void CloseMovieInput(AVFormatContext** ctx);

  // Whether the file of device `dev` and inode `ino` is read by one of
  // these inputs open at this moment.
  bool IsOpenMovieFile(dev_t dev, ino_t ino) const;

  // One opened file (its descriptor, read position and identity).
  struct File;

 private:
  Console& console_;
  mutable std::mutex lock_;
  std::vector<const File*> open_;
};

// A demuxer opened by MovieInputs, closed by it when the holder goes.
class MovieInput {
 public:
  explicit MovieInput(MovieInputs& inputs) : inputs_(inputs) {}
  ~MovieInput() { inputs_.CloseMovieInput(&context_); }
  MovieInput(const MovieInput&) = delete;
  MovieInput& operator=(const MovieInput&) = delete;
  int Open(const char* path) { return inputs_.OpenMovieInput(&context_, path); }
  AVFormatContext* get() const { return context_; }
  AVFormatContext* operator->() const { return context_; }

 private:
  MovieInputs& inputs_;
  AVFormatContext* context_ = nullptr;
};

// For MP4 and MOV, whose index gives every packet's place and size before
// any is read: from now on the packets of the streams `file` discards, and
// of the streams `also`, read as zeros without being read, where their
// bytes are not wanted (a demuxer still fills its buffer around the
// packets it reads); and of stream `heads` (-1: none), H.264 in
// length-prefixed form, each picture but the part FFmpeg's header parser
// reads (avc_heads.h). Other formats: nothing changes.
void SkipPayloads(AVFormatContext* file, const std::vector<int>& also, int heads = -1);
inline void SkipPayloads(AVFormatContext* file, int also = -1) {
  SkipPayloads(file, also >= 0 ? std::vector<int>{also} : std::vector<int>{});
}

}  // namespace zebconv
