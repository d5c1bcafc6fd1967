/*
 * Picks the file argument in one pass, later matches replacing earlier ones, and copies it into
 * the caller's buffer.
 */
#include "zebview/app/player/command_line.h"

#include <cstring>

int GetZebFile(const std::vector<std::string>& args, char* buffer, size_t size) {
  if (!buffer || size == 0) return 1;
  buffer[0] = '\0';
  const std::string* found = nullptr;
  for (const std::string& arg : args)
    if (!arg.empty() && arg[0] != '-') found = &arg;
  if (found) {
    // With size 4, "movie" gives n = 3 and leaves "mov".
    size_t n = found->size() < size - 1 ? found->size() : size - 1;
    std::memcpy(buffer, found->data(), n);
    buffer[n] = '\0';
  }
  return 1;
}
