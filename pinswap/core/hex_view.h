// The hex dump shown in the two views: up to eight lines of 16 bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pinswap {

inline constexpr int kHexViewLines = 8;

// Lines for offsets start, start+16 .. start+112, stopping after the line with
// the image's last byte; lines are separated by CR LF, the last has none.
// Each line: 8 hex digits of the offset, 4 spaces, "XX " per byte, spaces up
// to column 60, 3 spaces, then the bytes 20h..7Fh as themselves and others as ".".
std::string FormatHexView(std::span<const uint8_t> image, uint64_t start);

// The largest scroll position for an image of n bytes: the last position
// shows the last eight lines. Positions count lines of 16 bytes.
int64_t HexScrollMaximum(uint64_t n);

}  // namespace pinswap
