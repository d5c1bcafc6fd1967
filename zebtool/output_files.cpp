/*
 * Puts pictures and sound into files, with safewrite underneath so that a regular file is replaced
 * only when complete. Pictures pass from WritePicture, which flips them, to WriteImage, which
 * builds a PPM in memory or hands over to the PNG writer. Sound goes through WavWriter in the
 * order Open, any number of Append calls, then Finish. The header is written twice, because its
 * sizes are known only at the end.
 */
#include "zebtool/output_files.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "safewrite/safe_write.h"
#include "zebformat/frame.h"

namespace zebtool {

using zebformat::kPictureHeight;
using zebformat::kPictureWidth;

// Implemented by png_writer_qt.cpp or png_writer_none.cpp.
bool WritePng(const std::string& path, const uint32_t* topFirst, int w, int h, std::string* error);

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The name must be longer than the tail, so a file called just ".png" has no recognised format.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string WriteError(const std::string& path, int error) {
  return "cannot write '" + path + "': " + std::strerror(error);
}

// Outputs may name a device or a pipe (/dev/stdout): those are written
// directly; files go through a temporary file and a rename.
safewrite::Options OutputOptions() {
  safewrite::Options options;
  options.writeDevices = true;
  return options;
}

// Least significant byte first whatever the host's byte order: 15750 (0x3D86) in 4 bytes becomes
// 86 3D 00 00.
void PutLE(uint8_t* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr size_t kWavHeaderBytes = 44;
// Largest sample count whose RIFF sizes still fit in 32 bits.
constexpr uint64_t kMaxWavSamples = 0xffffffffull - kWavHeaderBytes;

void WavHeader(uint8_t* h, uint32_t samples) {
  const uint32_t pad = samples & 1;
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, hence 36 rather than 44, but includes the pad
  // byte. Five samples give 42 here, while the data size below stays 5.
  PutLE(h + 4, 36 + samples + pad, 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLE(h + 16, 16, 4);                     // format chunk size
  PutLE(h + 20, 1, 2);                      // PCM
  PutLE(h + 22, 1, 2);                      // mono
  PutLE(h + 24, zebformat::kSampleRate, 4);  // samples per second
  PutLE(h + 28, zebformat::kSampleRate, 4);  // bytes per second
  PutLE(h + 32, 1, 2);                      // block align
  PutLE(h + 34, 8, 2);                      // bits per sample
  std::memcpy(h + 36, "data", 4);
  PutLE(h + 40, samples, 4);
}

}  // namespace

PictureFormat PictureFormatOf(const std::string& path) {
  std::string lower = Lower(path);
  if (EndsWith(lower, ".ppm")) return PictureFormat::kPpm;
  if (EndsWith(lower, ".png")) return PictureFormat::kPng;
  return PictureFormat::kNone;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string* error) {
  int err = 0;
  const bool ok = safewrite::WriteFile(
      path, std::span<const uint8_t>(static_cast<const uint8_t*>(data), size), OutputOptions(), &err);
  if (!ok) *error = WriteError(path, err);
  return ok;
}

bool WritePicture(const std::string& path, PictureFormat format, const uint32_t* bits,
                  std::string* error) {
  // The picture buffer is bottom-up; files want the top line first.
  std::vector<uint32_t> topFirst(zebformat::kPixelCount);
  for (int line = 0; line < kPictureHeight; ++line) {
    const uint32_t* row = bits + (kPictureHeight - 1 - line) * kPictureWidth;
    std::copy(row, row + kPictureWidth, topFirst.begin() + line * kPictureWidth);
  }
  return WriteImage(path, format, topFirst.data(), kPictureWidth, kPictureHeight, error);
}

bool WriteImage(const std::string& path, PictureFormat format, const uint32_t* topFirst, int w,
                int h, std::string* error) {
  if (format == PictureFormat::kPng) return WritePng(path, topFirst, w, h, error);
  if (format != PictureFormat::kPpm) {
    *error = "'" + path + "' must end in .png or .ppm";
    return false;
  }
  std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  std::vector<uint8_t> data(header.begin(), header.end());
  data.reserve(data.size() + size_t(w) * h * 3);
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    // PPM wants red, green, blue; the pixel's top byte is dropped.
    const uint32_t p = topFirst[i];
    data.push_back(static_cast<uint8_t>(p >> 16));
    data.push_back(static_cast<uint8_t>(p >> 8));
    data.push_back(static_cast<uint8_t>(p));
  }
  return WriteWholeFile(path, data.data(), data.size(), error);
}

void WavWriter::Abandon() { writer_.Abandon(); }

// The message is built from the writer's error before the writer is abandoned. Returning false
// lets callers write `return Fail(error)`.
bool WavWriter::Fail(std::string* error) {
  *error = WriteError(path_, writer_.Error());
  writer_.Abandon();
  return false;
}

bool WavWriter::Open(const std::string& path, std::string* error) {
  path_ = path;
  samples_ = 0;
  if (!writer_.Open(path, OutputOptions())) return Fail(error);
  uint8_t header[kWavHeaderBytes];
  // This header with zero sizes reserves the first 44 bytes, so samples can be streamed behind it.
  WavHeader(header, 0);
  if (!writer_.Write(header, sizeof header)) return Fail(error);
  return true;
}

bool WavWriter::Append(const uint8_t* samples, size_t count, std::string* error) {
  // The limit is tested before writing, so samples_ never passes what the 32-bit size fields can
  // hold, and Finish can narrow it without loss. Crossing it drops the whole file, not just this
  // block.
  if (samples_ + count > kMaxWavSamples) {
    *error = "the sound is too long for a WAV file";
    writer_.Abandon();
    return false;
  }
  if (!writer_.Write(samples, count)) return Fail(error);
  // Counted only after the write succeeded, so the final header matches the samples written.
  samples_ += count;
  return true;
}

bool WavWriter::Finish(std::string* error) {
  // Chunks are padded to an even length.
  if (samples_ & 1) {
    const uint8_t pad = 0;
    if (!writer_.Write(&pad, 1)) return Fail(error);
  }
  uint8_t header[kWavHeaderBytes];
  WavHeader(header, static_cast<uint32_t>(samples_));
  // The true sizes must overwrite the first header before Commit, which puts the file in place.
  if (!writer_.WriteAt(0, header, sizeof header) || !writer_.Commit()) return Fail(error);
  return true;
}

}  // namespace zebtool
