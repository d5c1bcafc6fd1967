// Which tables the JPEG pictures of one MJPEG packet take from earlier
// packets. A JPEG decoder keeps the quantisation and Huffman tables it was
// last given: a picture that does not define a table it uses decodes with
// the one an earlier picture defined, or, for Huffman tables no picture
// defined, the standard ones. Two decoders that take turns with a stream's
// pictures give the same pictures as one only where no picture depends on
// another that way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zebconv {

enum class JpegTablesUse {
  // Every picture defines, before its scan, every table it uses.
  kOwn,
  // The same for the quantisation tables; no Huffman table is defined and
  // only those with standard ones (class DC or AC, number 0 or 1) are used.
  kStandardHuffman,
  // Anything else: a table that may come from an earlier picture, tables
  // defined between scans, arithmetic coding, or bytes not read as JPEG.
  kEarlier,
};

// The packet's pictures (one, or two fields one after the other).
JpegTablesUse JpegTablesUseOf(const uint8_t* data, size_t size);

}  // namespace zebconv
