/*
 * Builds and tears down a control's sound output and feeds it blocks. OpenWave creates the events,
 * the device and the threads in that order and undoes the finished steps when one fails.
 * OutputWave copies samples into a heap block owned by the next header of the WaveHdr ring until
 * WaveBufferFree releases it. CloseWave raises bQuit, takes back the blocks, closes the device and
 * only then joins the threads and drops their events.
 */
#include "zebview/engine/wave_out.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "zebview/engine/control.h"
#include "zebview/engine/control_work.h"
#include "zebview/engine/playback.h"

namespace {

std::mutex g_gateLock;
std::function<bool(const char*)> g_threadGate;

// The gate runs with g_gateLock held, so it must not call SetPlaybackThreadGate, which would
// deadlock.
bool ThreadMayStart(const char* name) {
  std::lock_guard<std::mutex> lock(g_gateLock);
  return !g_threadGate || g_threadGate(name);
}

// Starts `proc` on a new thread; false when the thread cannot be had.
bool StartThread(std::thread* thread, const char* name, int (*proc)(ZEBCTRLWORK*), ZEBCTRLWORK* work) {
  if (!ThreadMayStart(name)) return false;
  try {
    *thread = std::thread(proc, work);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void Message(ZEBCTRLWORK* work, const std::string& text) { zeb::MessageBox(work->hWnd, text, szZebCtrlName); }

// Closing and clearing the pointer happen under waveLock, so another holder of the lock sees the
// device either open or gone. The caller must not hold the lock already.
void CloseDevice(ZEBCTRLWORK* work) {
  std::lock_guard<std::mutex> lock(work->waveLock);
  work->hWaveOut->Close();
  work->hWaveOut.reset();
}

// bQuit must be set before this call: the event only wakes the thread, and one that went back to
// waiting would hang the join.
void EndThread(std::thread* thread, zeb::AutoResetEvent* event) {
  event->Set();
  if (thread->joinable()) thread->join();
}

}  // namespace

void SetPlaybackThreadGate(std::function<bool(const char* thread)> gate) {
  std::lock_guard<std::mutex> lock(g_gateLock);
  g_threadGate = std::move(gate);
}

bool OpenWave(ZEBCTRLWORK* work) {
  // Both are reset before the threads start; a bQuit left at 1 from the last close would end them
  // at once.
  work->nNextHeader = 0;
  work->bQuit = 0;

  work->hAudioEvent.reset(new (std::nothrow) zeb::AutoResetEvent);
  if (!work->hAudioEvent) {
    Message(work, "can not create audio event");
    return false;
  }
  work->hVideoEvent.reset(new (std::nothrow) zeb::AutoResetEvent);
  if (!work->hVideoEvent) {
    Message(work, "can not create video event");
    work->hAudioEvent.reset();
    return false;
  }

  std::string errorText;
  // The device keeps the raw event pointer and signals through it, so the event is created first
  // and must outlive the device.
  std::unique_ptr<zeb::WaveDevice> device = zeb::GetWaveDeviceOpener()(work->hAudioEvent.get(), &errorText);
  if (!device) {
    if (errorText.size() > 256) errorText.resize(256);
    Message(work, errorText);
    work->hVideoEvent.reset();
    work->hAudioEvent.reset();
    return false;
  }
  work->hWaveOut = std::move(device);

  if (!StartThread(&work->hAudioThread, "audio", &AudioThread, work)) {
    Message(work, "can not create audio thread");
    CloseDevice(work);
    work->hVideoEvent.reset();
    work->hAudioEvent.reset();
    return false;
  }
  if (!StartThread(&work->hVideoThread, "video", &VideoThread, work)) {
    Message(work, "can not create video thread");
    // The audio thread is already running here, so it needs the quit flag before it is woken and
    // joined.
    work->bQuit = 1;
    EndThread(&work->hAudioThread, work->hAudioEvent.get());
    CloseDevice(work);
    work->hVideoEvent.reset();
    work->hAudioEvent.reset();
    return false;
  }
  return true;
}

uint8_t ScaleSample(uint8_t sample, int volume) {
  if (volume >= 256) return sample;
  // The volume comes from the settings file unchecked; below 0 is silence
  // (and keeps the product in range).
  if (volume < 0) volume = 0;
  // Multiplied before dividing, since 128 / 256 alone would be 0. At volume 128, sample 255 gives
  // 128 + 63 = 191 and sample 0 gives 128 - 64 = 64.
  return static_cast<uint8_t>(128 + (static_cast<int>(sample) - 128) * volume / 256);
}

bool OutputWave(ZEBCTRLWORK* work, const uint8_t* samples, int count, int volume, bool last) {
  zeb::WaveDevice* device = work->hWaveOut.get();
  if (!device || count <= 0) return false;
  // The device reads the samples after this call returns, so it gets a copy of its own.
  uint8_t* block = new (std::nothrow) uint8_t[count];
  if (!block) return false;
  if (volume >= 256) {
    std::copy(samples, samples + count, block);
  } else {
    for (int i = 0; i < count; ++i) block[i] = ScaleSample(samples[i], volume);
  }

  zeb::WaveHeader& header = work->WaveHdr[work->nNextHeader];
  if (header.dwFlags.load() & zeb::WHDR_PREPARED) {
    // Still holds a block the device has not finished: never reuse it.
    delete[] block;
    return false;
  }
  header.lpData = block;
  header.dwBufferLength = static_cast<uint32_t>(count);
  header.dwBytesRecorded = static_cast<uint32_t>(count);
  header.dwUser = static_cast<uintptr_t>(work->nNextHeader);
  header.dwFlags = 0;
  header.dwLoops = 0;
  if (device->Prepare(&header) != 0) {
    delete[] block;
    header.lpData = nullptr;
    return false;
  }
  // A refused block was never queued, so it can be freed here. nNextHeader stays put, and the next
  // call tries the same header.
  if ((last ? device->WriteLast(&header) : device->Write(&header)) != 0) {
    device->Unprepare(&header);
    header.dwFlags = 0;
    delete[] block;
    header.lpData = nullptr;
    return false;
  }
  // Headers are used in a ring: with 4 buffers, 3 is followed by 0.
  work->nNextHeader = (work->nNextHeader + 1) % work->nWaveBufferCount;
  return true;
}

// Call this only for a block the device has finished or handed back: the result of Unprepare is
// not looked at, and the memory is freed regardless.
void WaveBufferFree(zeb::WaveDevice* device, zeb::WaveHeader* header) {
  device->Unprepare(header);
  header->dwFlags = 0;
  delete[] header->lpData;
  header->lpData = nullptr;
}

bool StopWave(ZEBCTRLWORK* work) {
  if (!work->hWaveOut) return false;
  std::lock_guard<std::mutex> lock(work->waveLock);
  zeb::WaveDevice* device = work->hWaveOut.get();
  device->Pause();
  // Reset hands back every queued block, which is what allows the loop below to free them.
  device->Reset();
  for (zeb::WaveHeader& header : work->WaveHdr) {
    if (header.dwFlags.load() & zeb::WHDR_PREPARED) WaveBufferFree(device, &header);
  }
  return true;
}

bool CloseWave(ZEBCTRLWORK* work) {
  if (!work->hWaveOut) return false;
  // Set first: a thread that wakes from here on leaves at once, without
  // touching the headers, and a thread repeating a post gives up.
  work->bQuit = 1;
  // StopWave has released waveLock by the time it returns, so CloseDevice can take it again.
  StopWave(work);
  CloseDevice(work);
  EndThread(&work->hAudioThread, work->hAudioEvent.get());
  work->hAudioEvent.reset();
  EndThread(&work->hVideoThread, work->hVideoEvent.get());
  work->hVideoEvent.reset();
  // Positions reached before the stop whose picture was not drawn.
  PostPendingPositions(work);
  return true;
}
