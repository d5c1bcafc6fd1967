// The wave device on SDL2 audio. SDL's device thread pulls the queued blocks
// through its callback, 512 samples (32 ms) at a time; SDL converts 15750 Hz
// 8-bit mono to what the hardware takes. A block is done when the buffer
// holding its last sample has gone on to the device: at the next callback,
// which SDL makes once it has played (or handed on) the previous buffer. So
// the picture of the next frame, drawn at that mark, follows its sound by
// at most about one buffer. While nothing is queued the callback waits for
// the next block, so the stream SDL receives is exactly the blocks written,
// one after the other; after the movie's last block (WriteLast) it returns
// the buffer at once, padded with silence, so that the end is played out and
// marked done at the next callback, before the player closes the device.
#pragma once

#include <memory>
#include <string>

#include "zebview/engine/wave_device.h"

namespace zeb {

// Opens the default SDL output device. On failure returns null with SDL's
// own error text.
std::unique_ptr<WaveDevice> OpenSdlWaveDevice(AutoResetEvent* doneEvent, std::string* errorText);

// Makes SDL's device the program's sound device (SetDefaultWaveDeviceOpener).
void UseSdlWaveDevice();

}  // namespace zeb
