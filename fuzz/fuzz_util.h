// Helpers shared by the fuzz targets: a private temporary folder for files a
// target must hand over by name, and argument lists cut out of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// The path of `name` in a temporary folder of this process, made on first
// use and removed when the process ends.
std::string TempFile(const std::string& name);

// Replaces the file at `path` with `size` bytes of `data`; aborts when it
// cannot (the target could test nothing).
void WriteFile(const std::string& path, const uint8_t* data, size_t size);

// Size of the file at `path`, or -1 when it does not exist.
long long FileSize(const std::string& path);

// The input cut at every zero byte into arguments (an empty input gives no
// argument; at most `limit` of them).
std::vector<std::string> SplitArgs(const uint8_t* data, size_t size, size_t limit = 64);

// Stops the run with a message: a property the target checks does not hold.
[[noreturn]] void Fail(const char* what);

}  // namespace fuzz

#define FUZZ_CHECK(cond)                              \
  do {                                                \
    if (!(cond)) ::fuzz::Fail(#cond " (" __FILE__ ")"); \
  } while (0)
