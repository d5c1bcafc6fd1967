#include "pinswap/core/wiring_check.h"

#include "pinswap/core/messages.h"

namespace pinswap {

namespace {

// Every target in 0..count-1 used at most once.
template <class Map>
bool OneToOne(const Map& map, int used, int count) {
  uint32_t seen = 0;
  for (int k = 0; k < used; ++k) {
    const int t = map[k];
    if (t < 0 || t >= count || (seen & (1u << t))) return false;
    seen |= 1u << t;
  }
  return true;
}

uint64_t Weight(const MappingSettings& s, int bit) {
  if (bit >= s.AddressLines || bit >= kMaxAddressLines) return 0;
  const int t = s.AddressLineMap[bit];
  return t >= 0 && t < 63 ? uint64_t{1} << t : 0;
}

}  // namespace

const char* WiringMessage(WiringResult r) {
  switch (r) {
    case WiringResult::Ok: return "";
    case WiringResult::DataLinesShared: return kMsgDataLinesShared;
    case WiringResult::AddressLinesShared: return kMsgAddressLinesShared;
    case WiringResult::AddressOutside: return kMsgAddressOutside;
  }
  return "";
}

uint64_t HighestMappedAddress(const MappingSettings& s, uint64_t length) {
  if (length == 0) return 0;
  // The mapped address is a sum of non-negative weights, one per set address
  // bit, so it never falls when a bit is added. The largest value for i <= L
  // is therefore reached either at L itself or at a number that agrees with L
  // above some set bit p of L, has bit p clear and every bit below p set.
  const uint64_t last = length - 1;
  auto value = [&](uint64_t i) {
    uint64_t r = 0;
    for (int k = 0; k < 64; ++k)
      if (i & (uint64_t{1} << k)) r += Weight(s, k);
    return r;
  };
  uint64_t best = value(last);
  for (int p = 0; p < 64; ++p) {
    const uint64_t bit = uint64_t{1} << p;
    if (!(last & bit)) continue;
    const uint64_t candidate = (last & ~(bit | (bit - 1))) | (bit - 1);
    const uint64_t v = value(candidate);
    if (v > best) best = v;
  }
  return best;
}

WiringResult CheckWiring(const MappingSettings& s, uint64_t image_length) {
  if (!OneToOne(s.DataLineMap, kDataLines, kDataLines)) return WiringResult::DataLinesShared;
  const int n = s.AddressLines;
  if (n < 0 || n > kMaxAddressLines || !OneToOne(s.AddressLineMap, n, n))
    return WiringResult::AddressLinesShared;
  if (image_length > 0 && HighestMappedAddress(s, image_length) >= image_length)
    return WiringResult::AddressOutside;
  return WiringResult::Ok;
}

}  // namespace pinswap
