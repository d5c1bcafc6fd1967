#include "pinswap/core/config_file.h"

#include <functional>

#include "pinswap/core/cp1252.h"
#include "pinswap/core/image_file.h"
#include "pinswap/core/messages.h"

namespace pinswap {

namespace {

constexpr size_t kLabelPrefix = 13;  // "Endereço   : " and the other label lines
constexpr size_t kPinPrefix = 8;     // "D0  ->  ", "A12 ->  "

// Fixed lines, in UTF-8; written and compared in Windows-1252.
constexpr const char* kTitle = "Definição de codificação de ROM para EPROM";
constexpr const char* kCommentLabel = "Comentários: ";
constexpr const char* kAddressLabel = "Endereço   : ";
constexpr const char* kBlockLabel = "Bloco      : ";
constexpr const char* kOrderLabel = "Ordem      : ";
constexpr const char* kDataTitle = "Definição das vias de dados";
constexpr const char* kAddressTitle = "Definição das vias de endereço";
constexpr const char* kColumns = "ROM    EPROM";

// Splits text into lines the way line input does: a line ends at CR LF, CR
// or LF; a last line without an ending still counts.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  bool Next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const size_t end = text_.find_first_of("\r\n", pos_);
    if (end == std::string_view::npos) {
      line = text_.substr(pos_);
      pos_ = text_.size();
      return true;
    }
    line = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    if (text_[end] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    return true;
  }
  bool Skip(int count) {
    std::string_view ignored;
    for (int i = 0; i < count; ++i)
      if (!Next(ignored)) return false;
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

std::string_view From(std::string_view line, size_t prefix) {
  return line.size() > prefix ? line.substr(prefix) : std::string_view();
}

// Index of the entry whose text equals value exactly, or -1.
int Find(std::string_view value, int count, const std::function<std::string(int)>& text) {
  for (int i = 0; i < count; ++i)
    if (value == text(i)) return i;
  return -1;
}

}  // namespace

std::string FormatConfig(const MappingSettings& s) {
  std::string comment = s.comment;
  // The comment is one line; a line break in it would shift every later line.
  for (char& c : comment)
    if (c == '\r' || c == '\n') c = ' ';
  const int n = s.AddressLines < 0 ? 0 : s.AddressLines > kMaxAddressLines ? kMaxAddressLines
                                                                           : s.AddressLines;
  std::string text;
  auto line = [&text](const std::string& l) { text += l + "\r\n"; };
  line(kConfigHeader);
  line(kConfigNotice);
  line("");
  line(kTitle);
  line("");
  line(kCommentLabel + comment);
  line(kAddressLabel + (n > 0 ? AddressSizeText(n - 1) : std::string()));
  line(kBlockLabel + std::to_string(s.BlockSizeKB) + " kB");
  line(kOrderLabel + std::string(BlockOrderText(s.BlockOrderIndex)));
  line("");
  line(kDataTitle);
  line("");
  line(kColumns);
  for (int k = 0; k < kDataLines; ++k)
    line("D" + std::to_string(k) + "  ->  " + DataLineText(s.DataLineMap[k]));
  line("");
  line(kAddressTitle);
  line("");
  line(kColumns);
  for (int k = 0; k < n; ++k)
    line("A" + std::to_string(k) + (k < 10 ? " " : "") + " ->  " +
         AddressLineText(s.AddressLineMap[k]));
  return Utf8ToCp1252(text);
}

const char* ConfigReadMessage(ConfigReadResult r) {
  switch (r) {
    case ConfigReadResult::Ok: return "";
    case ConfigReadResult::NotConfig: return kMsgNotConfig;
    case ConfigReadResult::ReadError: return kMsgReadError;
  }
  return "";
}

ConfigReadResult ReadConfig(std::string_view bytes, ConfigTarget& target) {
  LineReader in(bytes);
  std::string_view line;
  if (!in.Next(line)) return ConfigReadResult::ReadError;
  if (line != Utf8ToCp1252(kConfigHeader)) return ConfigReadResult::NotConfig;
  if (!in.Skip(4) || !in.Next(line)) return ConfigReadResult::ReadError;
  target.SetComment(Cp1252ToUtf8(From(line, kLabelPrefix)));

  if (!in.Next(line)) return ConfigReadResult::ReadError;
  const int size = Find(From(line, kLabelPrefix), kMaxAddressLines, AddressSizeText);
  if (size < 0) return ConfigReadResult::ReadError;
  target.SetAddressSize(size);
  const int n = size + 1;
  target.ResetLineLists(n);

  if (!in.Next(line)) return ConfigReadResult::ReadError;
  const int block = Find(From(line, kLabelPrefix), kBlockSizeCount, BlockSizeText);
  if (block < 0) return ConfigReadResult::ReadError;
  target.SetBlockSize(block);

  if (!in.Next(line)) return ConfigReadResult::ReadError;
  const int order = Find(From(line, kLabelPrefix), kBlockOrderCount,
                         [](int i) { return std::string(BlockOrderText(i)); });
  if (order < 0) return ConfigReadResult::ReadError;
  target.SetBlockOrder(order);

  if (!in.Skip(4)) return ConfigReadResult::ReadError;
  for (int k = 0; k < kDataLines; ++k) {
    if (!in.Next(line)) return ConfigReadResult::ReadError;
    // Only the right-hand side counts: the k-th pin line is bus line Dk.
    const int v = Find(From(line, kPinPrefix), kDataLines, DataLineText);
    if (v < 0) return ConfigReadResult::ReadError;
    target.SetDataLine(k, v);
  }

  if (!in.Skip(4)) return ConfigReadResult::ReadError;
  for (int k = 0; k < n; ++k) {
    if (!in.Next(line)) return ConfigReadResult::ReadError;
    const int v = Find(From(line, kPinPrefix), n, AddressLineText);
    if (v < 0) return ConfigReadResult::ReadError;
    target.SetAddressLine(k, v);
  }
  return ConfigReadResult::Ok;
}

ConfigReadResult ReadConfigFile(const std::string& path, ConfigTarget& target) {
  // A configuration file is a few hundred bytes; whatever lies beyond the
  // first megabyte of a file chosen by mistake is never needed.
  std::string bytes;
  if (!ReadWholeFile(path, bytes, 1 << 20)) return ConfigReadResult::ReadError;
  return ReadConfig(bytes, target);
}

void SettingsTarget::SetAddressSize(int index) {
  s_.AddressLines = index + 1;
  s_.ResetLineMaps(s_.AddressLines);
}

}  // namespace pinswap
