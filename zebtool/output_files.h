// Writing what zebtool extracts: pictures as PPM or PNG, sound as WAV.
#pragma once

#include <cstdint>
#include <string>

#include "safewrite/safe_write.h"

namespace zebtool {

enum class PictureFormat { kNone, kPpm, kPng };

// The format named by the file's extension (.ppm or .png, any case).
PictureFormat PictureFormatOf(const std::string& path);
// True when this build can write PNG files.
bool CanWritePng();

// Writes the 128 x 106 picture `bits` (0x00RRGGBB, bottom row first, as the
// picture buffer holds it) top line first. False with `error` set on failure.
bool WritePicture(const std::string& path, PictureFormat format, const uint32_t* bits,
                  std::string* error);
// The same for a w x h picture given top line first.
bool WriteImage(const std::string& path, PictureFormat format, const uint32_t* topFirst, int w,
                int h, std::string* error);

// An 8-bit mono 15750 Hz WAV file written sample block by sample block;
// Finish writes the sizes into the header and puts the file in place. Until
// then (and after any failure) an old file of that name is as it was.
class WavWriter {
 public:
  bool Open(const std::string& path, std::string* error);
  bool Append(const uint8_t* samples, size_t count, std::string* error);
  bool Finish(std::string* error);
  // Drops what was written.
  void Abandon();
  uint64_t SampleCount() const { return samples_; }

 private:
  bool Fail(std::string* error);
  std::string path_;
  safewrite::Writer writer_;
  uint64_t samples_ = 0;
};

// Writes `size` bytes as the whole file at `path`, reporting failures. A
// file is written through safewrite (a failure leaves an old file as it
// was and nothing new); a device or pipe is written directly.
bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string* error);

}  // namespace zebtool
