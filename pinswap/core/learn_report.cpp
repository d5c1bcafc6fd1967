/*
 * Turns learned wirings and the doubts left by the search into Portuguese text. DescribeWiring
 * gives a wiring in full, and ShortWiring gives just what it changes, which DescribeAlternatives
 * uses for its numbered list. DescribeUndetermined explains the doubts of a LearnResult by kind,
 * while UncertainLinesOf merges them into plain line lists that UncertainComment renders as a
 * suffix. The functions keep no state between calls.
 */
#include "pinswap/core/learn_report.h"

#include <algorithm>

#include "pinswap/core/config_file.h"
#include "pinswap/core/cp1252.h"
#include "pinswap/core/settings.h"

namespace pinswap {

namespace {

// "A1", "A1 e A4", "A1, A4 e A9".
std::string Names(const std::vector<int>& lines, char letter) {
  // The test for the last name comes after i > 0, so a single name gets no " e ".
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += i + 1 == lines.size() ? " e " : ", ";
    text += letter + std::to_string(lines[i]);
  }
  return text;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string DescribeWiring(const MappingSettings& s) {
  // The file's own lines, so what is printed is what is saved.
  const std::string file = Cp1252ToUtf8(FormatConfig(s));
  constexpr int kFirstValueLine = 6;  // "Endereço   : ", after the comment
  std::string text;
  size_t pos = 0;
  for (int line = 0; pos < file.size(); ++line) {
    size_t end = file.find("\r\n", pos);
    if (end == std::string::npos) end = file.size();
    if (line >= kFirstValueLine) text += file.substr(pos, end - pos) + "\n";
    pos = end + 2;
  }
  return text;
}

std::string DescribeUndetermined(const LearnResult& r) {
  std::string text;
  for (const auto& g : r.data_groups) text += "  " + Names(g, 'D') + ": trocá-las não muda nada.\n";
  for (const auto& g : r.address_groups)
    text += "  " + Names(g, 'A') + ": trocá-las não muda nada.\n";
  const auto& idle = r.idle_address_lines;
  if (idle.size() == 1) text += "  " + Names(idle, 'A') + ": o nível desta via não muda nada.\n";
  if (idle.size() > 1) text += "  " + Names(idle, 'A') + ": o nível destas vias não muda nada.\n";
  // Lines that other fitting wirings wire differently, not named above.
  const std::string elsewhere = r.fitting == 2 && r.fitting_exact
                                    ? "na outra ligação que também serve"
                                    : "em outras ligações que também servem";
  std::vector<int> data, address;
  // Filters out lines already listed in an exchangeable group, so that the doubtful list below
  // does not name them a second time. Idle address lines are filtered separately.
  const auto named = [&](const std::vector<std::vector<int>>& groups, int line) {
    return std::any_of(groups.begin(), groups.end(), [&](const std::vector<int>& g) {
      return std::find(g.begin(), g.end(), line) != g.end();
    });
  };
  for (int d : r.doubtful_data_lines)
    if (!named(r.data_groups, d)) data.push_back(d);
  for (int k : r.doubtful_address_lines)
    if (!named(r.address_groups, k) &&
        std::find(idle.begin(), idle.end(), k) == idle.end())
      address.push_back(k);
  if (!data.empty() || !address.empty()) {
    std::vector<std::string> all;
    for (int d : data) all.push_back(DataLineText(d));
    for (int k : address) all.push_back(AddressLineText(k));
    std::string names;
    for (size_t i = 0; i < all.size(); ++i)
      names += (i == 0 ? "" : i + 1 == all.size() ? " e " : ", ") + all[i];
    text += "  " + names + (data.size() + address.size() == 1 ? ": ligada" : ": ligadas") +
            " de outra forma " + elsewhere + ".\n";
  }
  // Nothing is said of the block order once idle address lines have been listed.
  if (r.doubtful_blocks && idle.empty()) text += "  Ordem dos blocos: outra " + elsewhere + ".\n";
  // An empty text alone does not prove that the lines are determined: that also takes an exact
  // count of 1. Otherwise the user is told that the search stopped early.
  if (text.empty() && r.fitting == 1 && r.fitting_exact) return "Todas as vias foram determinadas.\n";
  if (text.empty())
    return "A busca parou antes de verificar se outra ligação também serve; confira as vias na "
           "placa.\n";
  return "Vias que não se distinguem nestas imagens (confira-as na placa):\n" + text;
}

// Lists only lines whose number changes, so exchanging D0 and D7 appears as two arrows, one from
// each line. With no line moved and block order 0, a fixed sentence is returned, so the result is
// never empty.
std::string ShortWiring(const MappingSettings& s) {
  std::string data, address;
  for (int d = 0; d < kDataLines; ++d)
    if (s.DataLineMap[d] != d)
      data += (data.empty() ? "" : " ") + DataLineText(d) + "->" + DataLineText(s.DataLineMap[d]);
  for (int k = 0; k < s.AddressLines; ++k)
    if (s.AddressLineMap[k] != k)
      address += (address.empty() ? "" : " ") + AddressLineText(k) + "->" +
                 AddressLineText(s.AddressLineMap[k]);
  std::vector<std::string> parts;
  if (!data.empty()) parts.push_back("dados " + data);
  if (!address.empty()) parts.push_back("endereços " + address);
  if (s.BlockOrderIndex != 0)
    parts.push_back(std::string("blocos ") + BlockOrderText(s.BlockOrderIndex) + " de " +
                    std::to_string(s.BlockSizeKB) + " kB");
  if (parts.empty()) return "cada via na de mesmo número, blocos na ordem";
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : "; ") + p;
  return text;
}

std::string DescribeAlternatives(const LearnResult& r, size_t listed, bool known_bytes) {
  // A single wiring needs no list only when the count is exact; one found before an early stop
  // still gets the "Pelo menos 1" heading.
  if (r.fitting <= 1 && r.fitting_exact) return "";
  const std::string what = known_bytes ? "estes bytes conhecidos nesta EPROM"
                                       : "esta ROM nesta EPROM";
  const std::string verb = known_bytes ? " põe" : " transforma";
  // verbs ends in a space and verb does not, so the singular branch below adds its own.
  const std::string verbs = known_bytes ? " põem " : " transformam ";
  std::string text;
  const std::string count = std::to_string(r.fitting);
  // Must come before the fitting_exact test: KnownSearch also marks a count over the cap as
  // inexact, and it would then be reported as "Pelo menos".
  if (r.fitting_over_cap)
    text = "Mais de " + std::to_string(kFittingCap) + " ligações" + verbs + what +
           "; a gravada é a 1:\n";
  else if (!r.fitting_exact)
    text = "Pelo menos " + count + (r.fitting == 1 ? " ligação" + verb + " " : " ligações" + verbs) +
           what + " (a busca parou antes de contar todas); a gravada é a 1:\n";
  else
    text = count + " ligações" + verbs + what + "; a gravada é a 1:\n";
  // The list may be shorter than the count in the heading, as it is bounded by both listed and the
  // alternatives kept.
  const size_t shown = std::min(listed, r.alternatives.size());
  for (size_t i = 0; i < shown; ++i)
    text += "  " + std::to_string(i + 1) + ": " + ShortWiring(r.alternatives[i]) + "\n";
  return text;
}

// A line may be doubtful, exchangeable and idle at once. Setting flags first and collecting them
// by index yields each line once, in ascending order. The indexes are not range-checked, so they
// must be below kDataLines and kMaxAddressLines.
UncertainLines UncertainLinesOf(const LearnResult& r) {
  UncertainLines u;
  std::vector<bool> data(kDataLines, false), address(kMaxAddressLines, false);
  for (int d : r.doubtful_data_lines) data[d] = true;
  for (const auto& g : r.data_groups)
    for (int d : g) data[d] = true;
  for (int k : r.doubtful_address_lines) address[k] = true;
  for (const auto& g : r.address_groups)
    for (int k : g) address[k] = true;
  for (int k : r.idle_address_lines) address[k] = true;
  for (int d = 0; d < kDataLines; ++d)
    if (data[d]) u.data.push_back(d);
  for (int k = 0; k < kMaxAddressLines; ++k)
    if (address[k]) u.address.push_back(k);
  u.blocks = r.doubtful_blocks;
  return u;
}

// The text begins with "; " so that it can be appended straight to another comment. Data lines
// come before address lines, and the block note appears even when no line is uncertain.
std::string UncertainComment(const UncertainLines& u) {
  std::vector<std::string> names;
  for (int d : u.data) names.push_back(DataLineText(d));
  for (int k : u.address) names.push_back(AddressLineText(k));
  std::string text;
  for (size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "; vias incertas: " : i + 1 == names.size() ? " e " : ", ") + names[i];
  if (u.blocks) text += "; ordem dos blocos incerta";
  return text;
}

std::string LearnedComment(const std::string& rom_path, const std::string& eprom_path) {
  return "Descoberta a partir de " + BaseName(rom_path) + " e " + BaseName(eprom_path);
}

}  // namespace pinswap
