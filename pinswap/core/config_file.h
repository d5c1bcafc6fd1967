// The wiring description as a small text report: Windows-1252, CR LF after
// every line, values stored as the texts of the selection lists.
#pragma once

#include <string>
#include <string_view>

#include "pinswap/core/settings.h"

namespace pinswap {

// The file's fixed texts, in UTF-8.
inline constexpr const char* kConfigHeader = "Codificador/Decodificador de ROM para EPROM";
inline constexpr const char* kConfigNotice = "Gerado por pinswap - mapeamento de vias de ROM para EPROM";

// The whole file, byte for byte.
std::string FormatConfig(const MappingSettings& s);

// Where the reader puts what it reads, value by value as soon as each is read.
class ConfigTarget {
 public:
  virtual ~ConfigTarget() = default;
  virtual void SetComment(const std::string& utf8) = 0;
  // Selects an address size (entry 0 = "1 bit"); selecting one resets the line
  // maps to the identity for that many lines.
  virtual void SetAddressSize(int index) = 0;
  virtual void ResetLineLists(int address_lines) = 0;
  virtual void SetBlockSize(int index) = 0;   // entry 0 = "1 kB"
  virtual void SetBlockOrder(int index) = 0;
  virtual void SetDataLine(int bus_line, int eprom_line) = 0;
  virtual void SetAddressLine(int bus_line, int eprom_line) = 0;
};

enum class ConfigReadResult { Ok, NotConfig, ReadError };
const char* ConfigReadMessage(ConfigReadResult r);  // "" for Ok

// Reads a file's bytes. Values read before a failing line stay applied.
ConfigReadResult ReadConfig(std::string_view bytes, ConfigTarget& target);
// Opens and reads a file; a file that cannot be read is a ReadError.
ConfigReadResult ReadConfigFile(const std::string& path, ConfigTarget& target);

// A target that fills a MappingSettings record.
class SettingsTarget : public ConfigTarget {
 public:
  explicit SettingsTarget(MappingSettings& s) : s_(s) {}
  void SetComment(const std::string& utf8) override { s_.comment = utf8; }
  void SetAddressSize(int index) override;
  void ResetLineLists(int address_lines) override { s_.ResetLineMaps(address_lines); }
  void SetBlockSize(int index) override { s_.BlockSizeKB = BlockSizeKBOf(index); }
  void SetBlockOrder(int index) override { s_.BlockOrderIndex = index; }
  void SetDataLine(int bus_line, int eprom_line) override { s_.DataLineMap[bus_line] = eprom_line; }
  void SetAddressLine(int bus_line, int eprom_line) override {
    s_.AddressLineMap[bus_line] = eprom_line;
  }

 private:
  MappingSettings& s_;
};

}  // namespace pinswap
