// ZEBCTRLWORK: the work record of one player control window. The window
// thread, the audio thread and the video thread share it. The plain values
// the worker threads read or write while playing are atomic (each has one
// writer at a time); the file, the wave headers, nNextHeader, the device and
// the ring slots being filled are used under waveLock; the picture buffer
// under pictureLock; the rest is touched only by the window thread or before
// the threads start.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "zebformat/frame.h"
#include "zebview/engine/auto_reset_event.h"
#include "zebview/engine/file.h"
#include "zebview/engine/messages.h"
#include "zebview/engine/wave_device.h"

inline constexpr int kFrameRingSize = 10;
inline constexpr int kMaxWaveHeaders = 8;

struct ZEBCTRLWORK {
  int bInterleaved = 0;
  uint8_t FrameRing[kFrameRingSize][zebformat::kFrameBytes] = {};
  std::atomic<int> nWriteSlot{0};
  std::atomic<int> nReadSlot{0};
  zeb::File hFile;
  std::atomic<int> bPlaying{0};
  std::atomic<int> nNextFrame{0};
  std::atomic<int> nNowFrame{0};
  std::atomic<int> nLength{0};
  std::atomic<int> nRate{0};
  HWND hWnd = nullptr;
  RECT rcClient;
  // Picture buffer: 128 x 106 pixels 0x00RRGGBB, bottom row first.
  std::unique_ptr<uint32_t[]> hDIB;
  uint32_t* pBits = nullptr;
  // Held while the picture buffer is written or shown, so a repaint on the
  // window thread never reads a half-drawn picture.
  std::mutex pictureLock;
  std::atomic<int> nContrast{0};
  std::atomic<int> nBright{0};
  std::atomic<int> bMono{0};
  std::atomic<int> bRGB{0};
  std::atomic<int> nVolume{256};
  std::atomic<int> bFilter{0};
  std::unique_ptr<zeb::WaveDevice> hWaveOut;
  int nNextHeader = 0;
  zeb::WaveHeader WaveHdr[kMaxWaveHeaders];
  // Changed only while no playback thread runs, read by the audio thread.
  std::atomic<int> nWaveBufferCount{4};
  std::atomic<int> bQuit{0};
  std::thread hAudioThread;
  std::unique_ptr<zeb::AutoResetEvent> hAudioEvent;
  std::thread hVideoThread;
  std::unique_ptr<zeb::AutoResetEvent> hVideoEvent;

  // Held by whoever reads the file ahead, queues or releases sound blocks,
  // moves the ring slots or closes the device: priming on the window thread,
  // each step of the audio thread, StopWave/CloseWave, and the video
  // thread's choice of its next slot. So priming and the audio thread never
  // read the file at once, each header is released exactly once, and the
  // device is never closed under a thread that is using it.
  std::mutex waveLock;
  // The thread that created the control (the window thread).
  std::thread::id windowThread;
  // Set when a read error was met on the window thread (priming) and its
  // ZEB_ERROR_L could not be posted; priming then sends it itself.
  int bErrorNotPosted = 0;
  // Set under waveLock when the audio thread met a bad frame: it posts
  // ZEB_ERROR_L once it has let go of the lock, since the window thread may
  // be waiting for that lock and so not emptying the queue the post waits
  // for.
  int bErrorToPost = 0;
  // Set under waveLock when a bad frame stopped playback while blocks were
  // still queued: until the error is handled, the blocks that finish still
  // move the position on (CountBlocksPlayedAfterError). Cleared by a seek
  // and by the next start.
  std::atomic<int> bCountAfterError{0};
  // The sound device's text when it failed while playing: written by the
  // audio thread under waveLock before it posts ZEB_ERROR_L, read by the
  // window thread once the threads have ended.
  std::string szDeviceError;
  // Positions the audio thread reached while playing whose ZEBN_POSITION
  // the video thread posts once it has drawn the picture (under waveLock):
  // the window then shows the picture and the position in one repaint,
  // woken once instead of twice a frame.
  int nPositionsToPost = 0;
};

// What the control does on its record with the frames library: reading
// frames (control_reader.cpp) and drawing them into its picture buffer
// (control_picture.cpp).

// The control's reader: ReadFrameFrom on work->hFile with the file's layout.
bool ReadFrame(ZEBCTRLWORK* work, uint8_t* dest, int* count);

// MeasureRate on work->hFile into bInterleaved (only when a frame was read)
// and nRate. False when no whole frame could be read (nRate 0).
bool CheckRate(ZEBCTRLWORK* work);

// ComposePicture into the record's picture buffer with its current
// settings, then shows it stretched
// over rcClient through the control window's surface. Returns 1. Safe on the
// video thread: it holds pictureLock while it writes and shows the buffer
// (and reads rcClient under it, so write rcClient under the lock too).
int DrawFrame(ZEBCTRLWORK* work, const uint8_t* yjk);

// Shows the picture buffer stretched over rcClient on the window's surface
// (nothing without a surface). The caller holds pictureLock.
void BlitPicture(ZEBCTRLWORK* work);

// Creates the 128 x 106 picture buffer (hDIB, pBits), black, replacing any
// buffer there was. True on success. `hwnd` may be null (a record drawn
// without a window). Takes pictureLock itself: do not call while holding it.
bool CreateDIB(HWND hwnd, ZEBCTRLWORK* work);
// Releases the picture buffer if there is one (safe to repeat). Takes
// pictureLock itself. Without a buffer DrawFrame draws nothing.
void DeleteDIB(ZEBCTRLWORK* work);
