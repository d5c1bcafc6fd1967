// Sound output of a player control: the device, the two events and the two
// playback threads come and go together (OpenWave, CloseWave); one block of
// volume-scaled samples is queued per frame (OutputWave) and released once
// the device has finished it (WaveBufferFree).
#pragma once

#include <cstdint>
#include <functional>

#include "zebview/engine/wave_device.h"

struct ZEBCTRLWORK;

// A playback thread's procedure (playback.h: AudioThread, VideoThread),
// handed in by whoever starts playback; it returns when bQuit ends it.
using PlaybackThreadProc = int (*)(ZEBCTRLWORK* work);

// Sets nNextHeader and bQuit to 0, creates hAudioEvent and hVideoEvent,
// opens the device and starts `audioThread` and `videoThread` on the audio
// and video threads. On any failure shows its message box (caption "ZEB
// CONTROL"), releases what it took and returns false.
bool OpenWave(ZEBCTRLWORK* work, PlaybackThreadProc audioThread, PlaybackThreadProc videoThread);

// Queues `count` samples scaled by `volume` (256 or more: unchanged; 0 or
// less: silence) with
// the header nNextHeader, then moves nNextHeader on. False when no device
// is open, the count is 0, or the block cannot be allocated or written.
// `last` marks the movie's last block: the device then plays out what it
// holds without waiting for more (WaveDevice::WriteLast).
bool OutputWave(ZEBCTRLWORK* work, const uint8_t* samples, int count, int volume, bool last = false);

// One output sample at `volume`: 128 + (s - 128) * volume / 256, the
// quotient truncated toward zero; unchanged at 256 and above, silence (128)
// at 0 and below.
uint8_t ScaleSample(uint8_t sample, int volume);

// Unprepares the header, clears its flags and frees its block.
void WaveBufferFree(zeb::WaveDevice* device, zeb::WaveHeader* header);

// Pauses and resets the device and releases every prepared header. False
// when no device is open.
bool StopWave(ZEBCTRLWORK* work);

// Sets bQuit, stops and closes the device, ends both threads and closes both
// events. False when no device is open.
bool CloseWave(ZEBCTRLWORK* work);

// For tests of the failure paths: asked before each playback thread is
// started ("audio", then "video"); false makes that start fail. An empty
// function lets every start go ahead.
void SetPlaybackThreadGate(std::function<bool(const char* thread)> gate);
