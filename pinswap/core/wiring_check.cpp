#include "pinswap/core/wiring_check.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

// "D0 e D1 estão ligadas a D0.", "A1, A4 e A9 estão ligadas a A1.", one line
// per shared target; a bus line whose target is not one of the count lines
// gets a line of its own.
template <class Map>
std::string SharedLines(const Map& map, int used, int count, char letter) {
  const auto name = [letter](int line) { return letter + std::to_string(line); };
  std::vector<std::vector<int>> sources(static_cast<size_t>(count));
  std::string text;
  const auto add = [&text](const std::string& sentence) {
    if (!text.empty()) text += '\n';
    text += sentence;
  };
  for (int k = 0; k < used; ++k) {
    const int t = map[k];
    if (t >= 0 && t < count)
      sources[static_cast<size_t>(t)].push_back(k);
    else
      add(name(k) + " não está ligada a nenhuma via da EPROM.");
  }
  for (int t = 0; t < count; ++t) {
    const std::vector<int>& from = sources[static_cast<size_t>(t)];
    if (from.size() < 2) continue;
    std::string names;
    for (size_t i = 0; i < from.size(); ++i) {
      if (i > 0) names += i + 1 == from.size() ? " e " : ", ";
      names += name(from[i]);
    }
    add(names + " estão ligadas a " + name(t) + ".");
  }
  return text;
}

// "32 kB", or "512 bytes" below 1 kB.
std::string SizeText(uint64_t bytes) {
  if (bytes >= 1024) return std::to_string(bytes / 1024) + " kB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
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

std::string WiringRefusal(const MappingSettings& s, WiringResult r) {
  std::string message = WiringMessage(r);
  std::string which;
  if (r == WiringResult::DataLinesShared) {
    which = SharedLines(s.DataLineMap, kDataLines, kDataLines, 'D');
  } else if (r == WiringResult::AddressLinesShared && s.AddressLines >= 0 &&
             s.AddressLines <= kMaxAddressLines) {
    which = SharedLines(s.AddressLineMap, s.AddressLines, s.AddressLines, 'A');
  }
  if (!which.empty()) message += "\n" + which;
  return message;
}

bool EncodeLosesBytes(const MappingSettings& s, std::span<const uint8_t> image) {
  const int lines = std::clamp(s.AddressLines, 0, kMaxAddressLines);
  const uint64_t reach = uint64_t{1} << lines;
  const uint64_t n = image.size();
  // Every later stretch of `reach` bytes lands on the first one.
  for (uint64_t at = reach; at < n; at += reach) {
    const uint64_t count = std::min(reach, n - at);
    if (std::memcmp(image.data(), image.data() + at, count) != 0) return true;
  }
  return false;
}

std::string LostBytesMessage(int address_lines, uint64_t image_length) {
  const int lines = std::clamp(address_lines, 0, kMaxAddressLines);
  std::string message = "A imagem tem " + std::to_string(image_length / 1024) + " kB, mas " +
                        std::to_string(lines) +
                        (lines == 1 ? " via de endereço alcança só " : " vias de endereço alcançam só ") +
                        SizeText(uint64_t{1} << lines) + ".";
  int needed = lines;
  while (needed < 63 && (uint64_t{1} << needed) < image_length) ++needed;
  if (needed <= kMaxAddressLines)
    message += "\nEscolha ao menos " + std::to_string(needed) + " bits em Endereço.";
  return message;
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
