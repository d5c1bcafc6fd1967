// Writing a movie of RGB pictures and 8-bit mono sound at 15750 samples a
// second with FFmpeg (zebtool export): the container and codecs follow the
// name's extension. .mkv: FFV1 (lossless RGB) with 16-bit PCM sound at
// 15750 Hz (both back exactly as given); .mp4: H.264 (4:2:0) with AAC at
// 48 kHz; .gif: GIF, no sound, 256 colours. No FFmpeg type in this header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zebconv {

class MovieWriter {
 public:
  MovieWriter();
  ~MovieWriter();
  MovieWriter(const MovieWriter&) = delete;
  MovieWriter& operator=(const MovieWriter&) = delete;

  // Whether the extension of `path` names a kind this writer makes.
  static bool Writes(const std::string& path);
  // Creates `file` (written as a movie of the kind `kind` names by its
  // extension) for pictures of w x h pixels at rateNum / rateDen pictures a
  // second, with sound when `sound` (and the kind carries it). False with
  // `error` set.
  bool Open(const std::string& file, const std::string& kind, int w, int h, int rateNum,
            int rateDen, bool sound, std::string* error);
  // The next picture: w x h pixels 0x00RRGGBB, top row first.
  bool AddPicture(const uint32_t* pixels, std::string* error);
  // Sound: `count` unsigned 8-bit samples (128 silence) at 15750 Hz.
  bool AddSound(const uint8_t* samples, int count, std::string* error);
  // Drains the encoders and writes the end of the file; then it is closed.
  bool Finish(std::string* error);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace zebconv
