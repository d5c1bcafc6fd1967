// One conversion run: block order, wiring check, byte pass, save, redraw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pinswap/core/pass.h"
#include "pinswap/core/settings.h"

namespace pinswap {

// What a run needs from its surroundings (the window, or the command line).
class ConversionHost : public PassObserver {
 public:
  // Copies the line lists into the settings' line maps.
  virtual void CaptureLineMaps(MappingSettings& s) = 0;
  // A failure, shown as a message box titled "Erro" with the critical icon.
  virtual void ShowError(std::string_view message) = 0;
  // Opens the progress window with an empty bar and disables the main window.
  virtual void BeginPass() = 0;
  // Closes the progress window and enables the main window again.
  virtual void EndPass() = 0;
  // The save dialog ("Salvar EPROM" when encoding, "Salvar ROM" when
  // decoding); empty when cancelled.
  virtual std::string AskOutputName(bool encode) = 0;
  // Redraws both views from offset 0.
  virtual void RedrawViews() = 0;
};

enum class ConversionOutcome {
  Saved,       // the result was written
  Cancelled,   // no output name: the result was discarded, no message
  Refused,     // a block or wiring check failed before or after the pass
  WriteFailed  // "Erro na gravação.": the result was discarded
};

// encode: rom -> eprom; otherwise eprom -> rom. Failures are reported through
// host.ShowError. The images are those the window holds.
ConversionOutcome RunConversion(bool encode, MappingSettings& settings, std::vector<uint8_t>& rom,
                                std::vector<uint8_t>& eprom, ConversionHost& host);

}  // namespace pinswap
