// pinswap's configuration reader on any file, then the wiring check and an
// encode and a decode pass over small images with whatever wiring it left.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "pinswap/core/config_file.h"
#include "pinswap/core/conversion.h"
#include "pinswap/core/wiring_check.h"

namespace {

using namespace pinswap;

// A window that shows nothing and saves nothing.
class QuietHost : public ConversionHost {
 public:
  void CaptureLineMaps(MappingSettings&) override {}
  void ShowError(std::string_view message) override { FUZZ_CHECK(!message.empty()); }
  void BeginPass() override {}
  void EndPass() override {}
  std::string AskOutputName(bool) override { return {}; }
  void RedrawViews() override {}
  void ReportProgress(uint64_t i, uint64_t n) override { FUZZ_CHECK(i < n); }
  void ProcessEvents() override {}
};

bool SameWiring(const MappingSettings& a, const MappingSettings& b) {
  return a.AddressLines == b.AddressLines && a.BlockSizeKB == b.BlockSizeKB &&
         a.BlockOrderIndex == b.BlockOrderIndex && a.DataLineMap == b.DataLineMap &&
         a.AddressLineMap == b.AddressLineMap && a.comment == b.comment;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  MappingSettings settings;
  settings.AddressLines = 15;
  settings.BlockSizeKB = 1;
  settings.ResetLineMaps(15);
  SettingsTarget target(settings);
  const ConfigReadResult result =
      ReadConfig(std::string_view(reinterpret_cast<const char*>(data), size), target);
  FUZZ_CHECK(result != ConfigReadResult::Ok || ConfigReadMessage(result)[0] == '\0');

  if (result == ConfigReadResult::Ok) {
    // What was read is written back as a file that reads the same.
    MappingSettings again;
    SettingsTarget againTarget(again);
    FUZZ_CHECK(ReadConfig(FormatConfig(settings), againTarget) == ConfigReadResult::Ok);
    FUZZ_CHECK(SameWiring(settings, again));
  }

  QuietHost host;
  for (size_t kb : {1u, 3u, 16u}) {
    const size_t length = kb * 1024;
    (void)CheckWiring(settings, length);
    std::vector<uint8_t> rom(length), eprom;
    for (size_t i = 0; i < length; ++i) rom[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    MappingSettings s = settings;
    RunConversion(true, s, rom, eprom, host);
    std::vector<uint8_t> dump(length), back;
    for (size_t i = 0; i < length; ++i) dump[i] = static_cast<uint8_t>(i * 13 + 5);
    s = settings;
    RunConversion(false, s, back, dump, host);
  }
  return 0;
}
