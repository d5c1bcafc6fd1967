// The part of an H.264 picture that FFmpeg's header parser looks at.
//
// Where MP4 and MOV hold H.264, FFmpeg runs a header parser over every
// picture as it is demuxed: the parser gives the picture's type, its field
// structure and, from the timing message, how long it is shown, which the
// demuxer turns into the packet's duration where the container gives none
// (every picture of a stream with B-frames). The parser reads the units of
// a picture in their order and stops in the first slice, after its header:
// every unit before the first slice whole, then at most 60 bytes of that
// slice (an IDR slice or one of a picture nobody refers to) or 1000 bytes
// (the header up to the reference marking). The rest of the picture's
// bytes (the slice data) change nothing the parser gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace zebconv {

// Reads up to `n` bytes of a picture from `offset` into `buf`; returns
// how many were read (fewer only at the end of the picture or the file).
using PictureReader = std::function<size_t(uint64_t offset, uint8_t* buf, size_t n)>;

// How many leading bytes of one picture of `size` bytes in length-prefixed
// form (each unit after its length, `lengthSize` bytes wide, 1 to 4) the
// header parser reads, with a few bytes' margin. `size` itself where the
// picture is laid out otherwise than the parser's walk is followed here (a
// length of zero or past the end, no slice, a short read, a width out of
// range): then all of it is read.
uint64_t AvcHeadBytes(const PictureReader& read, uint64_t size, int lengthSize);

}  // namespace zebconv
