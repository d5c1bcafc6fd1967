#include "zebconv/jpeg_tables.h"

namespace zebconv {

namespace {

constexpr uint8_t kSoi = 0xd8, kEoi = 0xd9, kSos = 0xda, kDqt = 0xdb, kDht = 0xc4;

bool Restart(uint8_t m) { return m >= 0xd0 && m <= 0xd7; }

// Where a marker's segment may be read: [at, end).
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;

  // The marker at `at` (fill bytes skipped), or 0 at the end or where no
  // marker stands.
  uint8_t Marker() {
    if (at >= size || data[at] != 0xff) return 0;
    while (at < size && data[at] == 0xff) ++at;
    return at < size ? data[at++] : 0;
  }
  // The body of the segment at `at` (after its marker): false where its
  // length does not fit.
  bool Segment(const uint8_t** body, size_t* length) {
    if (at + 2 > size) return false;
    const size_t n = static_cast<size_t>(data[at]) << 8 | data[at + 1];
    if (n < 2 || at + n > size) return false;
    *body = data + at + 2;
    *length = n - 2;
    at += n;
    return true;
  }
  // Past the entropy-coded data of a scan, to the next marker.
  bool SkipScan() {
    for (; at + 1 < size; ++at) {
      if (data[at] != 0xff) continue;
      const uint8_t next = data[at + 1];
      if (next == 0 || next == 0xff || Restart(next)) continue;
      return true;
    }
    return false;
  }
};

bool ReadDqt(const uint8_t* b, size_t n, unsigned* defined) {
  size_t i = 0;
  while (i < n) {
    const unsigned precision = b[i] >> 4, id = b[i] & 15;
    if (precision > 1 || id > 3) return false;
    *defined |= 1u << id;
    i += 1 + (precision ? 128 : 64);
  }
  return i == n;
}

bool ReadDht(const uint8_t* b, size_t n, unsigned* defined) {
  size_t i = 0;
  while (i < n) {
    const unsigned kind = b[i] >> 4, id = b[i] & 15;
    if (kind > 1 || id > 3 || i + 17 > n) return false;
    size_t values = 0;
    for (size_t k = 1; k <= 16; ++k) values += b[i + k];
    *defined |= 1u << (kind * 4 + id);
    i += 17 + values;
  }
  return i == n;
}

}  // namespace

JpegTablesUse JpegTablesUseOf(const uint8_t* data, size_t size) {
  Reader r{data, size};
  bool ownHuffman = true, standardHuffman = true;
  int pictures = 0;
  while (r.at < size) {
    // The next picture, if any (bytes after the last one are padding).
    while (r.at + 1 < size && !(data[r.at] == 0xff && data[r.at + 1] == kSoi)) ++r.at;
    if (r.at + 1 >= size) break;
    r.at += 2;
    unsigned quantDefined = 0, quantUsed = 0, huffmanDefined = 0, huffmanUsed = 0;
    bool frame = false, scanned = false, ended = false;
    while (!ended) {
      const uint8_t m = r.Marker();
      if (m == 0) return JpegTablesUse::kEarlier;
      if (m == kEoi) {
        ended = true;
        continue;
      }
      if (Restart(m) || m == 0x01 || m == kSoi) return JpegTablesUse::kEarlier;
      const uint8_t* b = nullptr;
      size_t n = 0;
      if (!r.Segment(&b, &n)) return JpegTablesUse::kEarlier;
      if (m == kDqt || m == kDht) {
        // Tables between scans: the first scan may have used earlier ones.
        if (scanned) return JpegTablesUse::kEarlier;
        if (!(m == kDqt ? ReadDqt(b, n, &quantDefined) : ReadDht(b, n, &huffmanDefined)))
          return JpegTablesUse::kEarlier;
      } else if (m >= 0xc0 && m <= 0xcf) {
        // Frames of Huffman-coded baseline or extended pictures only.
        if ((m != 0xc0 && m != 0xc1) || frame || n < 6) return JpegTablesUse::kEarlier;
        const size_t components = b[5];
        if (components == 0 || n != 6 + 3 * components) return JpegTablesUse::kEarlier;
        for (size_t c = 0; c < components; ++c) {
          const unsigned table = b[6 + 3 * c + 2];
          if (table > 3) return JpegTablesUse::kEarlier;
          quantUsed |= 1u << table;
        }
        frame = true;
      } else if (m == kSos) {
        if (!frame || n < 1) return JpegTablesUse::kEarlier;
        const size_t components = b[0];
        if (components == 0 || n != 1 + 2 * components + 3) return JpegTablesUse::kEarlier;
        for (size_t c = 0; c < components; ++c) {
          const unsigned dc = b[1 + 2 * c + 1] >> 4, ac = b[1 + 2 * c + 1] & 15;
          if (dc > 3 || ac > 3) return JpegTablesUse::kEarlier;
          huffmanUsed |= 1u << dc | 1u << (4 + ac);
        }
        scanned = true;
        if (!r.SkipScan()) return JpegTablesUse::kEarlier;
      }
      // Other segments (application data, comments, restart intervals)
      // carry no tables.
    }
    if (!scanned || (quantUsed & ~quantDefined) != 0) return JpegTablesUse::kEarlier;
    if ((huffmanUsed & ~huffmanDefined) != 0) ownHuffman = false;
    // The standard tables: DC 0 and 1, AC 0 and 1.
    if (huffmanDefined != 0 || (huffmanUsed & ~0x33u) != 0) standardHuffman = false;
    ++pictures;
  }
  if (pictures == 0) return JpegTablesUse::kEarlier;
  if (ownHuffman) return JpegTablesUse::kOwn;
  return standardHuffman ? JpegTablesUse::kStandardHuffman : JpegTablesUse::kEarlier;
}

}  // namespace zebconv
