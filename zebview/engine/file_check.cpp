/*
 * Sorts a path into a verdict through successive tests, each returning at the first failure, so
 * later reads rely on earlier checks.
 */
#include "zebview/engine/file_check.h"

#include <sys/stat.h>

#include <cstdint>

#include "zebformat/frame.h"
#include "zebview/engine/file.h"
#include "zebview/engine/frame_reader.h"

ZebFileCheck CheckZebFile(const std::string& path) {
  struct stat st;
  // Asked first because OpenRead returns the same false for a missing file and a folder.
  if (::stat(path.c_str(), &st) != 0) return ZebFileCheck::kMissing;
  zeb::File file;
  uint64_t size = 0;
  if (!file.OpenRead(path) || !file.Size(&size)) return ZebFileCheck::kUnreadable;
  if (size < zebformat::kFrameBytes) return ZebFileCheck::kTooShort;
  ZebRate rate;
  // Measuring reads through the shared file position, so rewind before reading the first frame.
  if (!MeasureRate(file, &rate) || !file.Seek(0)) return ZebFileCheck::kUnreadable;
  uint8_t frame[zebformat::kFrameBytes];
  int count = 0;
  if (!ReadFrameFrom(file, rate.interleaved, frame, &count)) return ZebFileCheck::kUnreadable;
  // The playback threads refuse a frame with more samples than it holds.
  if (count > static_cast<int>(zebformat::kMaxPlanarSamples)) return ZebFileCheck::kNotZeb;
  return ZebFileCheck::kPlayable;
}
