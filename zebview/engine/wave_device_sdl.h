// The wave device on SDL2 audio. SDL's device thread pulls the queued blocks
// through its callback; SDL converts 15750 Hz 8-bit mono to what the
// hardware takes. A block is done when its last sample has been handed to
// SDL. While nothing is queued the callback waits for the next block, so the
// stream SDL receives is exactly the blocks written, one after the other
// (silence follows only when the device is closed).
#pragma once

#include <memory>
#include <string>

#include "zebview/engine/wave_device.h"

namespace zeb {

// Opens the default SDL output device. On failure returns null with SDL's
// own error text.
std::unique_ptr<WaveDevice> OpenSdlWaveDevice(AutoResetEvent* doneEvent, std::string* errorText);

}  // namespace zeb
