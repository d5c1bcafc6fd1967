// Turning a decoded picture into 24-bit rows (blue, green, red) at the
// source size, through libswscale, into a buffer allocated the way FFmpeg
// asks (see FfmpegBuffer). The rows are written top line first; the scaler
// reads them bottom line first through a negative step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "zebconv/ffmpeg_buffer.h"

struct AVFrame;
struct SwsContext;

namespace zebconv {

// A converted source picture.
struct SourcePicture {
  int width = 0, height = 0;
  size_t stride = 0;  // bytes from one row to the next (top line first)
  FfmpegBuffer buffer;

  // Sets the size and makes room for it. False when memory cannot be had.
  bool Reserve(int w, int h);
  const uint8_t* Row(int fromTop) const { return buffer.data() + static_cast<size_t>(fromTop) * stride; }
  // The bottom line, and the step from a row to the one above it.
  const uint8_t* BottomRow() const { return Row(height - 1); }
  ptrdiff_t UpStep() const { return -static_cast<ptrdiff_t>(stride); }
};

class PictureConverter {
 public:
  PictureConverter() = default;
  ~PictureConverter();
  PictureConverter(const PictureConverter&) = delete;
  PictureConverter& operator=(const PictureConverter&) = delete;
  PictureConverter& operator=(PictureConverter&& other) noexcept;

  // Converts `frame` to `out` (already reserved at the size wanted; the
  // frame is scaled to it when it differs). False when FFmpeg cannot.
  bool Convert(const AVFrame* frame, SourcePicture& out);
  // Converts `frame` at its own size a band of rows at a time, handing each
  // 24-bit row to `row` with its number from the top, in order, so that the
  // whole picture never exists in 24 bits. The rows are those Convert
  // makes. False when FFmpeg cannot (rows may have been handed out).
  using RowSink = std::function<void(const uint8_t* row, int fromTop)>;
  bool ConvertRows(const AVFrame* frame, const RowSink& row);
  void Release();

 private:
  // Sets the context up for `frame` to w x h; false when FFmpeg cannot.
  bool Prepare(const AVFrame* frame, int w, int h);

  SwsContext* context_ = nullptr;
  // What the context was last set up for.
  int width_ = -1, height_ = -1, format_ = -1, range_ = -1, space_ = -1;
  int outWidth_ = -1, outHeight_ = -1;
  // The band ConvertRows converts into.
  FfmpegBuffer band_;
};

}  // namespace zebconv
