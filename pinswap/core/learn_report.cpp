/*
 * Builds Portuguese report text from a learning result, with no state kept between calls. The
 * wiring is cut out of the formatted configuration text, while the notes on undetermined lines are
 * composed here from the groups in the LearnResult.
 */
#include "pinswap/core/learn_report.h"

#include "pinswap/core/config_file.h"
#include "pinswap/core/cp1252.h"

namespace pinswap {

namespace {

// "A1", "A1 e A4", "A1, A4 e A9".
std::string Names(const std::vector<int>& lines, char letter) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The last name is joined with " e ", earlier ones with a comma: for {1, 4, 9}, i = 1 adds ",
    // " and i = 2 adds " e ".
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
    // A last line without "\r\n" runs to the end of the text; pos then passes file.size() and the
    // loop ends.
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
  // The heading is added only after this test, so empty text means no group and no idle line.
  if (text.empty()) return "Todas as vias foram determinadas.\n";
  return "Vias que não se distinguem nestas imagens (confira-as na placa):\n" + text;
}

std::string LearnedComment(const std::string& rom_path, const std::string& eprom_path) {
  return "Descoberta a partir de " + BaseName(rom_path) + " e " + BaseName(eprom_path);
}

}  // namespace pinswap
