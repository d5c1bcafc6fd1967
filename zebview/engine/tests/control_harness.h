// Drives a player control headless: a parent window that records the
// control's notifications, a recording surface, recorded message boxes,
// ZEB files made on the spot, and a pump that drains posted messages until
// something holds.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zebformat/frame.h"
#include "zebview/engine/control.h"
#include "zebview/engine/messages.h"
#include "zebview/engine/tests/recording_surface.h"
#include "zebview/engine/tests/zeb_fixture.h"
#include "zebview/engine/yjk.h"

namespace zeb::testing {

inline constexpr int kControlId = 100;

struct Notice {
  unsigned code;
  int id;
  HWND from;
  int nowFrame;  // the control's position when the notice arrived
};

struct Box {
  HWND owner;
  std::string text;
  std::string caption;
};

// Notices and boxes of the test running now (one at a time per process).
inline std::vector<Notice>* g_notices = nullptr;

inline LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && g_notices) {
    HWND from = reinterpret_cast<HWND>(lParam);
    int now = static_cast<int>(SendMessage(from, ZEB_GETNOWFRAME, 0, 0));
    g_notices->push_back(Notice{HIWORD(wParam), LOWORD(wParam), from, now});
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Drains posted messages until `done` holds; false after `timeout`.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    DrainPostedMessages();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Drains for a while (to show that nothing more arrives).
inline void PumpFor(std::chrono::milliseconds time) {
  PumpUntil([] { return false; }, time);
}

// Frame k of a test file: picture and samples made from k, `count` samples.
inline Frame TestFrame(int k, unsigned count = 1575) { return MakePlanarFrame(count, static_cast<unsigned>(k)); }

// The picture a frame decodes to with every setting off.
inline std::vector<uint32_t> Decoded(const Frame& frame) {
  std::vector<uint32_t> pixels(zebformat::kPixelCount);
  DecodeYJK32(pixels.data(), frame.data());
  return pixels;
}

// The samples of `frames` one after the other, scaled to `volume`.
std::vector<uint8_t> ConcatenatedSound(const std::vector<Frame>& frames, int volume = 256);

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_notices = &notices_;
    RegisterClass("EngineTestParent", ParentProc);
    RegisterZebControlClass();
    zeb::SetMessageBoxHook([this](HWND owner, const std::string& text, const std::string& caption) {
      std::lock_guard<std::mutex> lock(boxLock_);
      boxes_.push_back(Box{owner, text, caption});
    });
    parent_ = CreateWindow("EngineTestParent");
    ASSERT_NE(parent_, nullptr);
    control_ = CreateControl();
    ASSERT_NE(control_, nullptr);
  }
  void TearDown() override {
    if (IsWindow(parent_)) DestroyWindow(parent_);
    DrainPostedMessages();
    zeb::SetMessageBoxHook(nullptr);
    g_notices = nullptr;
    SetPostQueueLimit(10000);
  }

  HWND CreateControl() {
    HWND control = CreateWindow(kZebControlClass, parent_, kControlId);
    if (control) {
      SetWindowSurface(control, &surface_);
      SetClientSize(control, 256, 212);
    }
    return control;
  }

  LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { return SendMessage(control_, msg, wParam, lParam); }
  LRESULT Open(const std::string& path) { return Send(ZEB_OPEN, 0, reinterpret_cast<LPARAM>(path.c_str())); }
  int Now() { return static_cast<int>(Send(ZEB_GETNOWFRAME)); }

  // Writes `frames` (with `tail` extra bytes) and opens them.
  std::string MakeFile(const std::vector<Frame>& frames, size_t tail = 0, const std::string& name = "movie.zeb") {
    std::string path = dir_.File(name);
    WriteFrames(path, frames, tail);
    return path;
  }
  static std::vector<Frame> Frames(int n, unsigned count = 1575) {
    std::vector<Frame> frames;
    for (int k = 0; k < n; ++k) frames.push_back(TestFrame(k, count));
    return frames;
  }

  std::vector<unsigned> Codes() const {
    std::vector<unsigned> codes;
    for (const Notice& n : notices_) codes.push_back(n.code);
    return codes;
  }
  int Count(unsigned code) const {
    int c = 0;
    for (const Notice& n : notices_) c += n.code == code;
    return c;
  }
  bool Has(unsigned code) const { return Count(code) > 0; }
  std::vector<Box> Boxes() {
    std::lock_guard<std::mutex> lock(boxLock_);
    return boxes_;
  }

  // Which frame of `frames` a shown picture is; -1 when none.
  static int FrameOf(const std::vector<uint32_t>& pixels, const std::vector<Frame>& frames) {
    for (size_t k = 0; k < frames.size(); ++k)
      if (Decoded(frames[k]) == pixels) return static_cast<int>(k);
    return -1;
  }
  int LastShownFrame(const std::vector<Frame>& frames) const {
    if (surface_.PictureCount() == 0) return -1;
    return FrameOf(surface_.LastPicture().pixels, frames);
  }

  TempDir dir_;
  RecordingSurface surface_;
  std::vector<Notice> notices_;
  std::mutex boxLock_;
  std::vector<Box> boxes_;
  HWND parent_ = nullptr;
  HWND control_ = nullptr;
};

inline std::vector<uint8_t> ConcatenatedSound(const std::vector<Frame>& frames, int volume) {
  std::vector<uint8_t> out;
  for (const Frame& f : frames) {
    unsigned count = zebformat::GetSampleCount(f.data());
    for (unsigned i = 0; i < count; ++i) {
      int s = f[zebformat::kSoundOffset + i];
      out.push_back(volume >= 256 ? static_cast<uint8_t>(s) : static_cast<uint8_t>(128 + (s - 128) * volume / 256));
    }
  }
  return out;
}

}  // namespace zeb::testing
