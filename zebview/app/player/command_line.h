// The file named on the player's command line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Copies into `buffer` (of `size` bytes) the last argument that is not a
// switch, cut to size - 1 bytes and zero-terminated, or an empty text when
// there is none. Switches begin with "-" ("/" begins a path here). Returns 1.
int GetZebFile(const std::vector<std::string>& args, char* buffer, size_t size);
