// The sound device behind the player: 8-bit unsigned mono at 15750 Hz.
// Blocks are written with a header, play in the order written, and on
// finishing get the done mark in their header and signal the done event
// (which the device also signals when it opens and when it closes). Reset
// hands every queued block back as done. Errors are a non-zero code with a
// text. The device is the player's clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zeb {

class AutoResetEvent;

inline constexpr uint32_t WHDR_DONE = 0x01;
inline constexpr uint32_t WHDR_PREPARED = 0x02;
inline constexpr uint32_t WHDR_INQUEUE = 0x10;

// Error codes of the device operations.
inline constexpr int WAVERR_STILLPLAYING = 33;  // the header is still queued
inline constexpr int WAVERR_UNPREPARED = 34;    // written without Prepare
inline constexpr int WAVERR_CLOSED = 35;        // the device is closed

struct WaveHeader {
  uint8_t* lpData = nullptr;
  uint32_t dwBufferLength = 0;
  uint32_t dwBytesRecorded = 0;
  uintptr_t dwUser = 0;
  // Written by the device's thread (done mark) and by the player's threads.
  std::atomic<uint32_t> dwFlags{0};
  uint32_t dwLoops = 0;
};

class WaveDevice {
 public:
  virtual ~WaveDevice() = default;
  // Each returns 0 on success, else an error code for ErrorText.
  virtual int Prepare(WaveHeader* header) = 0;
  virtual int Unprepare(WaveHeader* header) = 0;
  virtual int Write(WaveHeader* header) = 0;
  // Writes the movie's last block. A device that waits for more sound while
  // its queue is empty stops waiting after this block and plays it out;
  // its done mark still comes only once it has been played.
  virtual int WriteLast(WaveHeader* header) { return Write(header); }
  virtual int Pause() = 0;
  virtual int Reset() = 0;
  virtual int Close() = 0;
  // True when the device has stopped working while open (removed, or its
  // driver failed): it finishes no more blocks. `errorText` gets its text.
  // Called on the audio thread with the device's users serialised.
  virtual bool Lost(std::string* errorText) {
    (void)errorText;
    return false;
  }
};

// Opens the device at 15750 Hz, 8-bit unsigned mono. On success returns the
// device, which signals `doneEvent` after every finished block; on failure
// returns null and sets `errorText` to the device's own text.
using WaveDeviceOpener =
    std::function<std::unique_ptr<WaveDevice>(AutoResetEvent* doneEvent, std::string* errorText)>;

// The program's sound device, chosen once at start-up (zebview takes SDL's,
// zebview/sdl). Without one, playing fails with "no sound device".
void SetDefaultWaveDeviceOpener(WaveDeviceOpener opener);

// The opener every new control uses: the one set here (tests put their own
// devices in), else the program's. An empty opener restores the program's.
void SetWaveDeviceOpener(WaveDeviceOpener opener);
WaveDeviceOpener GetWaveDeviceOpener();

}  // namespace zeb
