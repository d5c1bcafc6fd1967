/*
 * Runs one conversion in either direction and reports refusals and write failures through the
 * host. Encoding reorders the blocks of rom first and then sends the bytes through the line mapper
 * into eprom; decoding mirrors this, mapping eprom into rom and undoing the block order last. Both
 * check the wiring before their byte pass and end in SaveResult, which settles what stays in the
 * result buffer.
 */
#include "pinswap/core/conversion.h"

#include "pinswap/core/blocks.h"
#include "pinswap/core/image_file.h"
#include "pinswap/core/mapping.h"
#include "pinswap/core/messages.h"
#include "pinswap/core/wiring_check.h"

namespace pinswap {

namespace {

bool WiringAccepted(const MappingSettings& s, uint64_t length, ConversionHost& host) {
  const WiringResult w = CheckWiring(s, length);
  if (w == WiringResult::Ok) return true;
  host.ShowError(WiringRefusal(s, w));
  return false;
}

// Asks for the name and writes result there; a cancelled dialog or a failed
// write discards the result.
ConversionOutcome SaveResult(bool encode, std::vector<uint8_t>& result, ConversionHost& host) {
  const std::string name = host.AskOutputName(encode);
  ConversionOutcome outcome = ConversionOutcome::Saved;
  if (name.empty()) {
    result.clear();
    outcome = ConversionOutcome::Cancelled;
  } else if (!WriteFileReplacing(name, std::span<const uint8_t>(result))) {
    result.clear();
    host.ShowError(kMsgWriteError);
    outcome = ConversionOutcome::WriteFailed;
  }
  // Runs for all three outcomes, since a discarded result has just been emptied and the views must
  // stop showing it.
  host.RedrawViews();
  return outcome;
}

}  // namespace

ConversionOutcome RunConversion(bool encode, MappingSettings& settings, std::vector<uint8_t>& rom,
                                std::vector<uint8_t>& eprom, ConversionHost& host) {
  if (encode) {
    std::vector<uint8_t> ordered;
    const ReorderResult r = ReorderBlocks(settings, rom, ordered);
    // The reordered bytes go to a separate buffer, so a refusal up to the byte pass leaves both
    // images unchanged.
    if (r != ReorderResult::Ok) {
      host.ShowError(ReorderMessage(r));
      return ConversionOutcome::Refused;
    }
    // Must come before the check and the LineMapper, which both read the line maps from settings.
    host.CaptureLineMaps(settings);
    if (!WiringAccepted(settings, ordered.size(), host)) return ConversionOutcome::Refused;
    // Refused before anything is written; decoding never loses bytes this way.
    if (EncodeLosesBytes(settings, ordered)) {
      host.ShowError(LostBytesMessage(settings.AddressLines, ordered.size()));
      return ConversionOutcome::Refused;
    }
    const LineMapper mapper(settings);
    host.BeginPass();
    EncodePass(mapper, ordered, eprom, &host);
    host.EndPass();
    return SaveResult(true, eprom, host);
  }

  host.CaptureLineMaps(settings);
  if (!WiringAccepted(settings, eprom.size(), host)) return ConversionOutcome::Refused;
  const LineMapper mapper(settings);
  host.BeginPass();
  DecodePass(mapper, eprom, rom, &host);
  host.EndPass();
  std::vector<uint8_t> ordered;
  const ReorderResult r = ReorderBlocks(settings, rom, ordered);
  if (r != ReorderResult::Ok) {
    // The decoded bytes stay in rom, not reordered; nothing is saved or redrawn.
    host.ShowError(ReorderMessage(r));
    return ConversionOutcome::Refused;
  }
  // Has to precede SaveResult, which writes rom itself, not the local buffer.
  rom.swap(ordered);
  return SaveResult(false, rom, host);
}

}  // namespace pinswap
