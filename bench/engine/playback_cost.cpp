// Plays a 10 frames per second ZEB file in real time on SDL's audio device
// (the dummy driver unless SDL_AUDIODRIVER says otherwise), drawing every
// frame into a surface that shows nothing, and prints what it cost: CPU
// time of the whole process (getrusage) against wall time, and the
// allocations made per frame while playing.
//
// Usage: playback_cost [SECONDS]   (default 20)
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "zebformat/frame.h"
#include "zebview/engine/control.h"
#include "zebview/engine/messages.h"
#include "zebview/engine/surface.h"
#include "zebview/sdl/wave_device_sdl.h"

namespace {

// Counted in the replaced operator new below, which any thread may call, so it is atomic. Relaxed
// order is enough because only the total is read.
std::atomic<long> g_allocations{0};

class NullSurface : public zeb::Surface {
 public:
  void StretchPicture(const uint32_t*, int, int) override {}
  void FillBlack(int, int) override {}
  void Invalidate() override {}
};

// Ends RunMessageLoop in main: the end of the movie quits with code 0, an error with code 1, and
// main prints figures only for 0.
LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && HIWORD(wParam) == ZEBN_END) PostQuitMessage(0);
  if (msg == WM_COMMAND && HIWORD(wParam) == ZEBN_ERROR) PostQuitMessage(1);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// A planar 10 fps movie whose pictures change from frame to frame.
void WriteMovie(const std::string& path, int frames) {
  using namespace zebformat;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<uint8_t> frame(kFrameBytes);
  for (int k = 0; k < frames; ++k) {
    // The byte wraps modulo 256, so each frame is the previous one shifted by 29: byte 0 is 0 in
    // frame 0, 29 in frame 1 and 5 in frame 9 (261 - 256).
    for (size_t i = 0; i < kPictureBytes; ++i) frame[i] = static_cast<uint8_t>(i * 7 + k * 29);
    // A sawtooth from 96 to 159 around the middle value 128. 1575 samples are a tenth of a second
    // at 15750 Hz, which is what makes the movie run at 10 fps.
    for (size_t s = 0; s < 1575; ++s) frame[kSoundOffset + s] = static_cast<uint8_t>(128 + (s % 64) - 32);
    SetSampleCount(frame.data(), 1575);
    out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
  }
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

}  // namespace

// Replaces the global allocator so that C++ allocations made anywhere in the process are counted;
// direct malloc calls are not. A size of 0 asks for one byte, since malloc(0) may return null and
// would then look like a failure.
void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Forwards to the single-object form, which does the counting, so an array counts once.
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// The replaced forms of new take their memory from malloc, so each form of delete must hand it to
// free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  // Text that is no number gives 0 from atoi and so ends in the usage message too.
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: playback_cost [SECONDS]\n");
    return 2;
  }
  // The last argument 0 keeps a driver already set in the environment. It has to be set before SDL
  // opens its audio.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const int frames = seconds * 10;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("playback_cost_" + std::to_string(getpid()) + ".zeb")).string();
  // Written before the first getrusage, so making the movie is not part of the cost.
  WriteMovie(path, frames);

  RegisterClass("CostParent", ParentProc);
  RegisterZebControlClass();
  zeb::UseSdlWaveDevice();
  zeb::SetMessageBoxHook([](HWND, const std::string& text, const std::string&) {
    std::fprintf(stderr, "playback_cost: %s\n", text.c_str());
  });
  HWND parent = CreateWindow("CostParent");
  HWND control = CreateWindow(kZebControlClass, parent, 100);
  NullSurface surface;
  SetWindowSurface(control, &surface);
  SetClientSize(control, 640, 530);
  if (SendMessage(control, ZEB_OPEN, 0, reinterpret_cast<LPARAM>(path.c_str())) != 0) {
    std::fprintf(stderr, "playback_cost: cannot open %s\n", path.c_str());
    return 1;
  }

  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  if (SendMessage(control, ZEB_PLAY, 0, 0) != 0) return 1;
  // Taken after ZEB_PLAY has returned: allocations made while starting are left out, though their
  // CPU time is in the figures.
  const long allocationsAtStart = g_allocations.load();
  const int code = RunMessageLoop();
  const long allocations = g_allocations.load() - allocationsAtStart;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  getrusage(RUSAGE_SELF, &after);
  // Asked before the windows are destroyed, while the control can still answer.
  const int played = static_cast<int>(SendMessage(control, ZEB_GETNOWFRAME, 0, 0));
  DestroyWindow(parent);
  std::filesystem::remove(path);
  if (code != 0) return 1;

  const double user = Seconds(after.ru_utime) - Seconds(before.ru_utime);
  const double sys = Seconds(after.ru_stime) - Seconds(before.ru_stime);
  // CPU time of all threads over wall time: 0.4 s of CPU in 20 s is 2 %.
  const double percent = 100.0 * (user + sys) / wall;
  std::printf("played %d frames at 10 fps in %.2f s wall (device: %s)\n", played, wall, getenv("SDL_AUDIODRIVER"));
  std::printf("cpu: user %.3f s + sys %.3f s = %.3f %% of one core\n", user, sys, percent);
  std::printf("allocations while playing: %ld, %.2f per frame\n", allocations,
              played ? static_cast<double>(allocations) / played : 0.0);
  // Below 1 is within the budget: 0.5 % of a core prints 0.250.
  std::printf("ratio to the 2 %% budget: %.3f\n", percent / 2.0);
  return 0;
}
