#include "zebview/engine/wave_device.h"

#include <mutex>

#include "zebview/engine/wave_device_sdl.h"

namespace zeb {
namespace {

std::mutex g_openerLock;
WaveDeviceOpener g_opener;

}  // namespace

void SetWaveDeviceOpener(WaveDeviceOpener opener) {
  std::lock_guard<std::mutex> lock(g_openerLock);
  g_opener = std::move(opener);
}

WaveDeviceOpener GetWaveDeviceOpener() {
  std::lock_guard<std::mutex> lock(g_openerLock);
  if (g_opener) return g_opener;
  return &OpenSdlWaveDevice;
}

}  // namespace zeb
