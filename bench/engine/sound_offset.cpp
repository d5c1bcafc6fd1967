// How far a picture and its sound are apart while playing: plays a 10 fps
// ZEB file on SDL's disk driver, paced in real time (the driver waits one
// buffer's time after each write), and for every frame compares the moment
// its picture is drawn with the moment its first sample reaches the device
// (is written to the driver's file, which a watcher thread flushes and reads
// every half millisecond). Each frame has its own picture and its own sample
// value, so both are recognised by content. Positive offsets: the picture
// follows its sound.
//
// Usage: sound_offset [FRAMES]   (default 30, at most 31)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zebformat/frame.h"
#include "zebview/engine/control.h"
#include "zebview/engine/messages.h"
#include "zebview/engine/surface.h"
#include "zebview/sdl/wave_device_sdl.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMaxFrames = 31;

std::mutex g_lock;
Clock::time_point g_drawn[kMaxFrames + 1];
Clock::time_point g_sounded[kMaxFrames + 1];
bool g_hasDrawn[kMaxFrames + 1];
bool g_hasSounded[kMaxFrames + 1];

// Frame k's picture is a flat grey of luminance k + 1 (so never black).
int FrameOfPixel(uint32_t pixel) {
  const int v = static_cast<int>((pixel >> 8) & 0xff);  // green: Y + K, K = 0
  for (int k = 0; k < kMaxFrames; ++k) {
    const int y = k + 1;
    if (v == ((y << 3) | (y >> 2))) return k;
  }
  return -1;
}
uint8_t SampleOfFrame(int k) { return static_cast<uint8_t>(0x10 + k); }

class TimingSurface : public zeb::Surface {
 public:
  void StretchPicture(const uint32_t* bits, int, int) override {
    const auto now = Clock::now();
    const int k = FrameOfPixel(bits[0]);
    std::lock_guard<std::mutex> lock(g_lock);
    if (k >= 0 && !g_hasDrawn[k]) g_drawn[k] = now, g_hasDrawn[k] = true;
  }
  void FillBlack(int, int) override {}
  void Invalidate() override {}
};

LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && HIWORD(wParam) == ZEBN_END) PostQuitMessage(0);
  if (msg == WM_COMMAND && HIWORD(wParam) == ZEBN_ERROR) PostQuitMessage(1);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

void WriteMovie(const std::string& path, int frames) {
  using namespace zebformat;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<uint8_t> frame(kFrameBytes);
  for (int k = 0; k < frames; ++k) {
    std::fill(frame.begin(), frame.begin() + kPictureBytes, static_cast<uint8_t>((k + 1) << 3));
    std::fill(frame.begin() + kSoundOffset, frame.begin() + kSoundOffset + 1575, SampleOfFrame(k));
    SetSampleCount(frame.data(), 1575);
    out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
  }
}

// Flushes the driver's output and notes when each frame's first sample
// appears in the file.
void Watch(const std::string& soundPath, std::atomic<bool>* stop) {
  std::vector<uint8_t> chunk(1 << 16);
  size_t done = 0;
  while (!stop->load()) {
    std::fflush(nullptr);  // the disk driver writes through stdio
    const auto now = Clock::now();
    if (FILE* f = std::fopen(soundPath.c_str(), "rb")) {
      std::fseek(f, static_cast<long>(done), SEEK_SET);
      size_t got;
      while ((got = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) {
        std::lock_guard<std::mutex> lock(g_lock);
        for (size_t i = 0; i < got; ++i) {
          const int k = chunk[i] - 0x10;
          if (k >= 0 && k < kMaxFrames && !g_hasSounded[k]) g_sounded[k] = now, g_hasSounded[k] = true;
        }
        done += got;
      }
      std::fclose(f);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 30;
  if (frames < 2 || frames > kMaxFrames) {
    std::fprintf(stderr, "usage: sound_offset [FRAMES]   (2..%d)\n", kMaxFrames);
    return 2;
  }
  const auto dir = std::filesystem::temp_directory_path();
  const std::string stem = "sound_offset_" + std::to_string(getpid());
  const std::string moviePath = (dir / (stem + ".zeb")).string();
  const std::string soundPath = (dir / (stem + ".raw")).string();
  WriteMovie(moviePath, frames);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", soundPath.c_str(), 1);
  unsetenv("SDL_DISKAUDIODELAY");  // paced: one buffer's time per buffer

  RegisterClass("OffsetParent", ParentProc);
  RegisterZebControlClass();
  zeb::UseSdlWaveDevice();
  zeb::SetMessageBoxHook([](HWND, const std::string& text, const std::string&) {
    std::fprintf(stderr, "sound_offset: %s\n", text.c_str());
  });
  HWND parent = CreateWindow("OffsetParent");
  HWND control = CreateWindow(kZebControlClass, parent, 100);
  TimingSurface surface;
  SetWindowSurface(control, &surface);
  SetClientSize(control, 128, 106);
  if (SendMessage(control, ZEB_OPEN, 0, reinterpret_cast<LPARAM>(moviePath.c_str())) != 0) return 1;
  {
    // The preview of frame 0 at open is not a playing picture.
    std::lock_guard<std::mutex> lock(g_lock);
    g_hasDrawn[0] = false;
  }
  std::atomic<bool> stop{false};
  std::thread watcher(Watch, soundPath, &stop);
  const int code = SendMessage(control, ZEB_PLAY, 0, 0) == 0 ? RunMessageLoop() : 1;
  stop = true;
  watcher.join();
  DestroyWindow(parent);
  std::filesystem::remove(moviePath);
  std::filesystem::remove(soundPath);
  if (code != 0) return 1;

  // Frame 0 is drawn at the start, before any sound has been written; the
  // offsets are taken from frame 1 on.
  std::vector<double> offsets;
  for (int k = 1; k < frames; ++k) {
    if (!g_hasDrawn[k] || !g_hasSounded[k]) continue;
    offsets.push_back(std::chrono::duration<double, std::milli>(g_drawn[k] - g_sounded[k]).count());
  }
  if (offsets.empty()) return 1;
  std::sort(offsets.begin(), offsets.end());
  std::printf("picture after its sound reached the device, over %zu frames of 100 ms:\n", offsets.size());
  std::printf("min %.1f ms, median %.1f ms, max %.1f ms\n", offsets.front(), offsets[offsets.size() / 2],
              offsets.back());
  return 0;
}
