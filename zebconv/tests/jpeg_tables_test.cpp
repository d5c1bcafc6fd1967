/*
 * Builds small JPEG packets byte by byte and checks which tables JpegTablesUseOf says they rely
 * on: their own, the standard Huffman ones or those of earlier pictures. Segment frames each
 * table, frame and scan header, Picture puts the parts between the start and end markers in the
 * order given, and Join sets two pictures in one packet. The pictures carry valid headers but only
 * token scan data, as the cases turn on markers and table numbers.
 */
#include "zebconv/jpeg_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zebconv {
namespace {

using Bytes = std::vector<uint8_t>;

// The length is stored high byte first and counts its own two bytes but not the marker: a 65-byte
// body gives 67, stored as 0x00 0x43.
Bytes Segment(uint8_t marker, const Bytes& body) {
  Bytes s = {0xff, marker, static_cast<uint8_t>((body.size() + 2) >> 8),
             static_cast<uint8_t>(body.size() + 2)};
  s.insert(s.end(), body.begin(), body.end());
  return s;
}
Bytes Dqt(uint8_t id) {
  Bytes b = {id};
  // Keeps the id byte and adds 64 entries of 1; a high nibble of 0 in the id means 8-bit entries.
  b.resize(65, 1);
  return Segment(0xdb, b);
}
// `kind` is 0 for a DC table and 1 for an AC table, so Dht(1, 0) starts with 0x10. The 16 counts
// must add up to the symbols that follow, here 2.
Bytes Dht(uint8_t kind, uint8_t id) {
  Bytes b = {static_cast<uint8_t>(kind << 4 | id)};
  b.resize(17, 0);
  b[1] = 2;  // two codes of one bit
  b.push_back(0);
  b.push_back(1);
  return Segment(0xc4, b);
}
// A frame of `marker` with components using quantisation tables `tables`.
Bytes Sof(const Bytes& tables, uint8_t marker = 0xc0) {
  Bytes b = {8, 0, 16, 0, 16, static_cast<uint8_t>(tables.size())};
  for (size_t c = 0; c < tables.size(); ++c) {
    b.push_back(static_cast<uint8_t>(c + 1));
    b.push_back(0x11);
    b.push_back(tables[c]);
  }
  return Segment(marker, b);
}
// A scan whose components use Huffman tables DC/AC `dcac` (high/low
// nibble), then entropy data with a stuffed byte and a restart marker.
Bytes Sos(const Bytes& dcac) {
  Bytes b = {static_cast<uint8_t>(dcac.size())};
  for (size_t c = 0; c < dcac.size(); ++c) {
    b.push_back(static_cast<uint8_t>(c + 1));
    b.push_back(dcac[c]);
  }
  b.insert(b.end(), {0, 63, 0});
  Bytes s = Segment(0xda, b);
  // Added after Segment has set the length, since a scan's length covers its header only.
  s.insert(s.end(), {0x12, 0xff, 0x00, 0x34, 0xff, 0xd0, 0x56});
  return s;
}
Bytes Picture(const std::vector<Bytes>& parts) {
  Bytes p = {0xff, 0xd8};
  for (const Bytes& part : parts) p.insert(p.end(), part.begin(), part.end());
  p.insert(p.end(), {0xff, 0xd9});
  return p;
}
Bytes Join(const Bytes& a, const Bytes& b) {
  Bytes j = a;
  j.insert(j.end(), b.begin(), b.end());
  return j;
}

TEST(JpegTables, WhatThePicturesTakeFromEarlierOnes) {
  const Bytes app0 = Segment(0xe0, {'A', 'V', 'I', '1', 0});
  const Bytes colour = Picture({app0, Dqt(0), Dqt(1), Sof({0, 1, 1}), Dht(0, 0), Dht(1, 0), Dht(0, 1),
                                Dht(1, 1), Sos({0x00, 0x11, 0x11})});
  // Tables 0 and 1 have standard Huffman versions, so leaving out every Dht still gives
  // kStandardHuffman; a scan naming table 2 does not.
  const Bytes standard = Picture({app0, Dqt(0), Dqt(1), Sof({0, 1, 1}), Sos({0x00, 0x11, 0x11})});
  struct Case {
    std::string name;
    Bytes packet;
    JpegTablesUse use;
  } cases[] = {
      {"every table its own", colour, JpegTablesUse::kOwn},
      {"two fields, each with its own", Join(colour, colour), JpegTablesUse::kOwn},
      {"padding after the picture", Join(colour, Bytes(20, 0)), JpegTablesUse::kOwn},
      {"standard Huffman tables", standard, JpegTablesUse::kStandardHuffman},
      {"no quantisation table of its own", Picture({Dqt(0), Sof({0, 1, 1}), Dht(0, 0), Dht(1, 0),
                                                     Dht(0, 1), Dht(1, 1), Sos({0x00, 0x11, 0x11})}),
       JpegTablesUse::kEarlier},
      {"some Huffman tables of its own, some earlier",
       Picture({Dqt(0), Dqt(1), Sof({0, 1, 1}), Dht(0, 0), Dht(1, 0), Sos({0x00, 0x11, 0x11})}),
       JpegTablesUse::kEarlier},
      {"a Huffman table with no standard one", Picture({Dqt(0), Sof({0}), Sos({0x22})}),
       JpegTablesUse::kEarlier},
      {"one field with tables, one without", Join(colour, standard), JpegTablesUse::kEarlier},
      {"tables after the scan", Picture({Dqt(0), Sof({0}), Dht(0, 0), Dht(1, 0), Sos({0x00}), Dqt(0)}),
       JpegTablesUse::kEarlier},
      {"arithmetic coding", Picture({Dqt(0), Sof({0}, 0xc9), Sos({0x00})}), JpegTablesUse::kEarlier},
      {"progressive", Picture({Dqt(0), Sof({0}, 0xc2), Dht(0, 0), Dht(1, 0), Sos({0x00})}),
       JpegTablesUse::kEarlier},
      {"no scan", Picture({Dqt(0), Sof({0})}), JpegTablesUse::kEarlier},
      {"cut in a segment", Bytes(colour.begin(), colour.begin() + 30), JpegTablesUse::kEarlier},
      {"cut in the scan", Bytes(colour.begin(), colour.end() - 4), JpegTablesUse::kEarlier},
      {"not a picture", Bytes(300, 0x5a), JpegTablesUse::kEarlier},
      {"nothing", Bytes(), JpegTablesUse::kEarlier},
  };
  // The cut cases depend on the layout of `colour`: 30 bytes end inside the first quantisation
  // table (bytes 11 to 79), and dropping the last 4 leaves a lone 0xff at the end of the scan.
  for (const Case& c : cases) {
    EXPECT_EQ(JpegTablesUseOf(c.packet.data(), c.packet.size()), c.use) << c.name;
  }
}

}  // namespace
}  // namespace zebconv
