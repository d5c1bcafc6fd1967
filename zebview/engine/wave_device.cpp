/*
 * Keeps two device openers under one mutex and hands out the override first, then the program's
 * default, then a stub that fails with a text, so the caller gets something it can call.
 */
#include "zebview/engine/wave_device.h"

#include <mutex>

namespace zeb {
namespace {

std::mutex g_openerLock;
WaveDeviceOpener g_default;
WaveDeviceOpener g_opener;

std::unique_ptr<WaveDevice> OpenNoDevice(AutoResetEvent* /*doneEvent*/, std::string* errorText) {
  if (errorText) *errorText = "no sound device";
  return nullptr;
}

}  // namespace

void SetDefaultWaveDeviceOpener(WaveDeviceOpener opener) {
  std::lock_guard<std::mutex> lock(g_openerLock);
  g_default = std::move(opener);
}

void SetWaveDeviceOpener(WaveDeviceOpener opener) {
  std::lock_guard<std::mutex> lock(g_openerLock);
  g_opener = std::move(opener);
}

// Returns a copy, so the device is opened after the lock is released.
WaveDeviceOpener GetWaveDeviceOpener() {
  std::lock_guard<std::mutex> lock(g_openerLock);
  if (g_opener) return g_opener;
  if (g_default) return g_default;
  return &OpenNoDevice;
}

}  // namespace zeb
