#include "zebview/sdl/wave_device_sdl.h"

#include <SDL.h>

#include <cstring>
#include <mutex>

#include "zebformat/frame.h"
#include "zebview/engine/auto_reset_event.h"
#include "zebview/engine/wave_queue.h"

namespace zeb {
namespace {

// SDL's audio subsystem is initialised once per open device (SDL counts
// them); opening and closing happen under this lock.
std::mutex g_sdlLock;

// About 33 ms per callback at 15750 Hz: a picture and its sound stay within
// one frame of each other (sound_offset measures it) for rates up to 25 fps,
// with half the wake-ups of 256 samples. 1024 would put a 15 fps picture a
// frame behind its sound.
constexpr Uint16 kCallbackSamples = 512;

class SdlWaveDevice : public WaveDevice {
 public:
  explicit SdlWaveDevice(AutoResetEvent* doneEvent) : doneEvent_(doneEvent), queue_(doneEvent) {}
  ~SdlWaveDevice() override { Close(); }

  bool Open(std::string* errorText) {
    std::lock_guard<std::mutex> lock(g_sdlLock);
    // Without this SDL takes over SIGINT and SIGTERM and Ctrl+C stops working.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      *errorText = SDL_GetError();
      return false;
    }
    SDL_AudioSpec want{};
    want.freq = zebformat::kSampleRate;
    want.format = AUDIO_U8;
    want.channels = 1;
    want.samples = kCallbackSamples;
    want.callback = &SdlWaveDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts our format to the hardware's.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      *errorText = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    silence_ = have.silence;
    SDL_PauseAudioDevice(device_, 0);
    doneEvent_->Set();
    return true;
  }

  int Prepare(WaveHeader* header) override { return device_ ? queue_.Prepare(header) : WAVERR_CLOSED; }
  int Unprepare(WaveHeader* header) override { return queue_.Unprepare(header); }
  int Write(WaveHeader* header) override { return device_ ? queue_.Write(header) : WAVERR_CLOSED; }
  int WriteLast(WaveHeader* header) override { return device_ ? queue_.WriteLast(header) : WAVERR_CLOSED; }
  // Our own pause: SDL's would take the device lock that a waiting callback
  // holds.
  int Pause() override {
    queue_.Pause();
    return 0;
  }
  int Reset() override {
    queue_.Reset();
    return 0;
  }
  int Close() override {
    if (device_ == 0) return 0;
    // Let a waiting callback return before SDL stops its thread.
    queue_.Shutdown();
    {
      std::lock_guard<std::mutex> lock(g_sdlLock);
      SDL_CloseAudioDevice(device_);
      device_ = 0;
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // Blocks still queued were never played; hand them back.
    queue_.Reset();
    doneEvent_->Set();
    return 0;
  }
  // SDL stops a device that was unplugged or whose driver failed (and
  // reports SDL_AUDIODEVICEREMOVED); it calls back no more.
  bool Lost(std::string* errorText) override {
    if (device_ == 0 || SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED) return false;
    *errorText = "The sound device is no longer available";
    return true;
  }

 private:
  static void SDLCALL Callback(void* userdata, Uint8* stream, int len) {
    auto* self = static_cast<SdlWaveDevice*>(userdata);
    size_t got = self->queue_.PullPlayedLater(stream, static_cast<size_t>(len));
    if (got < static_cast<size_t>(len)) std::memset(stream + got, self->silence_, len - got);
  }

  AutoResetEvent* doneEvent_;
  WaveQueue queue_;
  SDL_AudioDeviceID device_ = 0;
  Uint8 silence_ = 0x80;
};

}  // namespace

std::unique_ptr<WaveDevice> OpenSdlWaveDevice(AutoResetEvent* doneEvent, std::string* errorText) {
  auto device = std::make_unique<SdlWaveDevice>(doneEvent);
  std::string text;
  if (!device->Open(&text)) {
    if (errorText) *errorText = text;
    return nullptr;
  }
  return device;
}

void UseSdlWaveDevice() { SetDefaultWaveDeviceOpener(&OpenSdlWaveDevice); }

}  // namespace zeb
