#include "zebview/engine/playback.h"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "zebformat/frame.h"
#include "zebview/engine/control_work.h"
#include "zebview/engine/positions.h"
#include "zebview/engine/protocol.h"
#include "zebview/engine/wave_out.h"

namespace {

// How long the audio thread waits for a finished block before it asks the
// device whether it is still there.
constexpr std::chrono::milliseconds kDeviceCheckInterval{500};

LPARAM Handle(HWND hwnd) { return reinterpret_cast<LPARAM>(hwnd); }

// A bad frame was met: the control is told to stop with an error, after
// the positions reached before it. Under waveLock, so the audio thread only
// marks the error here and posts it after the lock (PostErrorAfterLock).
void ReportPlaybackError(ZEBCTRLWORK* work) {
  PostPendingPositions(work);
  if (std::this_thread::get_id() == work->windowThread) {
    // Priming: the window thread cannot wait for its own queue to empty.
    if (!PostMessage(work->hWnd, ZEB_ERROR_L, 0, 0)) work->bErrorNotPosted = 1;
  } else {
    work->bErrorToPost = 1;
  }
}

// Takes the audio thread's marked error under waveLock; the caller posts it
// once the lock is let go.
bool TakeErrorToPost(ZEBCTRLWORK* work) {
  const bool error = work->bErrorToPost != 0;
  work->bErrorToPost = 0;
  return error;
}

// Frees every block the device has finished and returns how many; the
// caller holds the wave lock.
int FreeFinishedBlocks(ZEBCTRLWORK* work) {
  int done = 0;
  const int buffers = work->nWaveBufferCount;
  for (int j = 0; j < buffers; ++j) {
    if (work->WaveHdr[j].dwFlags.load() & zeb::WHDR_DONE) {
      WaveBufferFree(work->hWaveOut.get(), &work->WaveHdr[j]);
      ++done;
    }
  }
  return done;
}

}  // namespace

bool PostUntilAccepted(ZEBCTRLWORK* work, HWND target, UINT msg, WPARAM wParam, LPARAM lParam) {
  while (!PostMessage(target, msg, wParam, lParam)) {
    if (work->bQuit || !IsWindow(target)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool SendWave(ZEBCTRLWORK* work) {
  if (work->nNextFrame >= work->nLength) return true;
  const int slot = work->nWriteSlot;
  uint8_t* frame = work->FrameRing[slot];
  int count = 0;
  const bool read = ReadFrame(work, frame, &count);
  if (!read && work->hFile.LastReadError() == 0) {
    // The file ended before its last frame: it shrank while playing. The
    // frames read so far are the whole movie now; they play to the end.
    work->nLength = work->nNextFrame.load();
    return true;
  }
  bool good = read && count <= static_cast<int>(zebformat::kMaxPlanarSamples) &&
              OutputWave(work, frame + zebformat::kSoundOffset, count, work->nVolume,
                         work->nNextFrame + 1 == work->nLength);
  if (!good) {
    // The blocks queued before this frame play on until the error is
    // handled; the position follows them (CountBlocksPlayedAfterError).
    work->bCountAfterError = 1;
    work->bPlaying = 0;
    ReportPlaybackError(work);
    return false;
  }
  // Never onto the slot the video thread draws next: the following frame
  // then overwrites this one.
  const int next = (slot + 1) % kFrameRingSize;
  if (next != work->nReadSlot) work->nWriteSlot = next;
  work->nNextFrame += 1;
  return true;
}

int AudioThread(ZEBCTRLWORK* work) {
  const HWND hwnd = work->hWnd;
  const HWND parent = GetParent(hwnd);
  const int id = GetDlgCtrlID(hwnd);
  // This thread lives for one run: the end is reported once per run, even
  // when the device wakes it again before the stop arrives.
  bool endReported = false;
  for (;;) {
    // A device that is gone finishes no block and may never signal: it is
    // asked after every wake and whenever no block finished for a while.
    const bool woken = work->hAudioEvent->WaitFor(kDeviceCheckInterval);
    if (work->bQuit) return 0;
    bool wakeVideo = false;
    bool atEnd = false;
    bool deviceLost = false;
    bool badFrame = false;
    {
      std::lock_guard<std::mutex> lock(work->waveLock);
      if (work->bQuit) return 0;
      std::string lostText;
      if (work->bPlaying && !endReported && work->hWaveOut && work->hWaveOut->Lost(&lostText)) {
        work->bPlaying = 0;
        work->szDeviceError = lostText;
        deviceLost = true;
        PostPositions(work, parent, id);
      }
    }
    if (deviceLost) {
      PostUntilAccepted(work, hwnd, ZEB_ERROR_L, ZEB_ERROR_DEVICE, 0);
      continue;
    }
    if (!woken) continue;
    {
      std::lock_guard<std::mutex> lock(work->waveLock);
      if (work->bQuit) return 0;
      // Stopped: the blocks that finish from here on are the window
      // thread's (StopWave, CountBlocksPlayedAfterError), so the position
      // after a bad frame never depends on which thread saw them first.
      if (!work->bPlaying) continue;
      int done = FreeFinishedBlocks(work);
      if (!work->bPlaying || endReported) continue;
      const int now = work->nNowFrame + done;
      if (now < work->nLength) {
        work->nNowFrame = now;
        // The video thread posts the position with its picture; with no
        // picture to come it goes now (a bad frame posts it before its
        // error).
        ++work->nPositionsToPost;
        // After a bad frame (bPlaying cleared) nothing more is read.
        for (int i = 0; i < done && work->bPlaying; ++i) SendWave(work);
        wakeVideo = work->bPlaying != 0;
        if (!wakeVideo) PostPositions(work, parent, id);
        // A file that shrank may leave nothing queued: no block will wake
        // this thread again, so the end is reported now.
        if (work->bPlaying && work->nNowFrame >= work->nLength) atEnd = endReported = true;
      } else {
        work->nNowFrame = work->nLength.load();
        atEnd = endReported = true;
      }
      // Every position goes before the end.
      if (atEnd) PostPositions(work, parent, id);
      badFrame = TakeErrorToPost(work);
    }
    if (badFrame) PostUntilAccepted(work, hwnd, ZEB_ERROR_L, 0, 0);
    if (wakeVideo) work->hVideoEvent->Set();
    if (atEnd) {
      PostUntilAccepted(work, hwnd, ZEB_STOP_L, 0, 0);
      PostUntilAccepted(work, parent, WM_COMMAND, MAKEWPARAM(id, ZEBN_POSITION), Handle(hwnd));
      PostUntilAccepted(work, parent, WM_COMMAND, MAKEWPARAM(id, ZEBN_END), Handle(hwnd));
    }
  }
}

int VideoThread(ZEBCTRLWORK* work) {
  const HWND parent = GetParent(work->hWnd);
  const int id = GetDlgCtrlID(work->hWnd);
  for (;;) {
    work->hVideoEvent->Wait();
    if (work->bQuit) return 0;
    int slot = -1;
    {
      // The frame now sounding, nNowFrame, sits `queued` slots behind the
      // write slot: ten slots hold the at most eight queued frames, as long
      // as this thread keeps up (the writer never moves onto nReadSlot, so
      // a thread lagging far behind costs pictures, never a torn one).
      // Taking the slot at each wake draws the right picture also when
      // several blocks finished at once, after a wake without a finished
      // block, and near the end of the file where fewer frames are queued.
      std::lock_guard<std::mutex> lock(work->waveLock);
      if (work->bQuit) return 0;
      const int queued = work->nNextFrame - work->nNowFrame;
      if (queued > 0) {  // else the end: nothing sounds any more
        slot = ((work->nWriteSlot - queued) % kFrameRingSize + kFrameRingSize) % kFrameRingSize;
        work->nReadSlot = slot;
      }
    }
    if (slot >= 0) DrawFrame(work, work->FrameRing[slot]);
    std::lock_guard<std::mutex> lock(work->waveLock);
    if (work->bQuit) return 0;
    PostPositions(work, parent, id);
  }
}

void CountBlocksPlayedAfterError(ZEBCTRLWORK* work) {
  std::lock_guard<std::mutex> lock(work->waveLock);
  if (!work->bCountAfterError || !work->hWaveOut) return;
  work->bCountAfterError = 0;
  int done = FreeFinishedBlocks(work);
  // Only frames that were queued can have finished.
  const int queued = work->nNextFrame - work->nNowFrame;
  if (done > queued) done = queued;
  if (done <= 0) return;
  work->nNowFrame += done;
  ++work->nPositionsToPost;  // posted by CloseWave
}

int StartPlayback(ZEBCTRLWORK* work) {
  if (work->nNowFrame > work->nLength) work->nNowFrame = work->nLength.load();
  // A device still open while not playing belongs to a run that met a bad
  // frame and whose ZEB_ERROR_L has not arrived yet.
  if (!work->hFile.IsOpen() || work->bPlaying || work->hWaveOut) return 1;
  if (!OpenWave(work, &AudioThread, &VideoThread)) return 1;

  bool failed = false;
  {
    // Held over the whole priming: the audio thread reads nothing meanwhile,
    // and the video thread picks its slot once all is queued.
    std::lock_guard<std::mutex> lock(work->waveLock);
    work->bErrorNotPosted = 0;
    work->bErrorToPost = 0;
    work->bCountAfterError = 0;
    work->bPlaying = 1;
    work->hFile.Seek(static_cast<uint64_t>(work->nNowFrame) * zebformat::kFrameBytes);
    work->nWriteSlot = 0;
    work->nReadSlot = 0;
    work->nNextFrame = work->nNowFrame.load();
    work->nPositionsToPost = 0;
    bool drawing = false;
    const int buffers = work->nWaveBufferCount;
    for (int i = 0; i < buffers; ++i) {
      const int before = work->nNextFrame;
      if (!SendWave(work)) {
        failed = true;
        break;
      }
      // The first frame is drawn as soon as priming lets go of the lock.
      if (!drawing && work->nNextFrame != before) {
        work->hVideoEvent->Set();
        drawing = true;
      }
    }
    // Started at the end: no block will ever finish, so wake the audio
    // thread to report the end now.
    if (!failed && work->nNextFrame == work->nNowFrame) work->hAudioEvent->Set();
  }
  if (failed && work->bErrorNotPosted) {
    work->bErrorNotPosted = 0;
    SendMessage(work->hWnd, ZEB_ERROR_L, 0, 0);
  }
  return failed ? 1 : 0;
}
