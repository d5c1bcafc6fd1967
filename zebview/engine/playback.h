// The playback threads of a player control. The wave device is the clock:
// each finished sound block wakes the audio thread, which moves the
// position on, reads and queues the next frames into the ring of ten frame
// buffers and wakes the video thread, which draws the frame now sounding.
#pragma once

#include "zebview/engine/messages.h"

struct ZEBCTRLWORK;

// Reads frame nNextFrame into the ring's write slot and queues its sound.
// True when done or when there is nothing left to read (also when the file
// ended before nLength frames, having shrunk while playing: nLength then
// becomes the count of frames read, so playback ends there); false for a bad
// frame (unreadable, over 1790 samples, or not queued): playback is then
// stopped (bPlaying cleared) and ZEB_ERROR_L posted to the control. The
// caller holds waveLock.
bool SendWave(ZEBCTRLWORK* work);

// On the window thread, once playback stopped at a bad frame and before the
// device is stopped: the blocks that finished since (the audio thread no
// longer looks at them) move the position on, up to the frames queued, as
// their sound was played; ZEBN_POSITION follows with CloseWave. Does
// nothing after a seek or a new start. Takes waveLock.
void CountBlocksPlayedAfterError(ZEBCTRLWORK* work);

// The thread procedures; each returns 0 when bQuit ends it.
int AudioThread(ZEBCTRLWORK* work);
int VideoThread(ZEBCTRLWORK* work);

// The start of playback at nNowFrame on the window thread: opens the wave
// output, primes nWaveBufferCount frames and draws the first. Returns 0
// when playback runs, 1 when refused (no file, already playing, the
// previous run not yet wound down, device failure) or when priming met a
// bad frame (the error path is then under way).
int StartPlayback(ZEBCTRLWORK* work);

// Posts until the queue accepts the message; gives up (false) once bQuit is
// set or the target window is gone, so that it never holds up CloseWave.
bool PostUntilAccepted(ZEBCTRLWORK* work, HWND target, UINT msg, WPARAM wParam, LPARAM lParam);
