/*
 * Checks that a YJK picture travels through decoding, optional smoothing and optional colour
 * adjustment into a work record's pixel buffer, and from there onto a window's surface. The
 * fixture ties together a window, a surface that records what it is shown and a work record; the
 * tests feed raw bytes to DrawFrame and compare the buffer and the recorded pictures with what
 * they expect. Expected pictures come from calling the decoding and filter routines one by one, or
 * from uniform input worked out by hand. Further tests cover the picture lock, drawing without a
 * surface or window, and releasing and recreating the buffer.
 */
#include "zebview/engine/draw.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "zebview/engine/control_work.h"
#include "zebview/engine/filters.h"
#include "zebview/engine/tests/recording_surface.h"
#include "zebview/engine/yjk.h"

namespace {

using namespace zebformat;
using zeb::testing::RecordingSurface;
using Picture = std::vector<uint32_t>;

LRESULT PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

// A bare window with a recording surface, and a work record drawing to it.
class DrawTest : public ::testing::Test {
 protected:
  // The class must exist before the window, and the window before a surface can be attached to it.
  // The client area is twice the 128 by 106 picture in both directions, so showing the picture
  // involves a stretch.
  void SetUp() override {
    RegisterClass("DrawTestWindow", PlainProc);
    hwnd_ = CreateWindow("DrawTestWindow");
    ASSERT_NE(hwnd_, nullptr);
    SetWindowSurface(hwnd_, &surface_);
    work_ = std::make_unique<ZEBCTRLWORK>();
    work_->hWnd = hwnd_;
    work_->rcClient = RECT{0, 0, 256, 212};
    ASSERT_TRUE(CreateDIB(hwnd_, work_.get()));
  }
  // Undoes SetUp in reverse: buffer, window, class. surface_ is a member and is destroyed after
  // this, so the window does not outlive the surface it points to.
  void TearDown() override {
    DeleteDIB(work_.get());
    DestroyWindow(hwnd_);
    UnregisterClass("DrawTestWindow");
  }

  static std::vector<uint8_t> RandomYJK(unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> yjk(kPictureBytes);
    // Smooth luminance with noise so the filter has work on both sides of
    // its thresholds.
    for (size_t i = 0; i < yjk.size(); ++i) {
      // The top five bits rise from 0 to 25 along a row of 128 bytes, plus 0 to 2 of noise, so
      // they peak at 27 and fit their field. The low three bits are random.
      int y = static_cast<int>((i % 128) / 5 + (rng() % 3)) & 31;
      yjk[i] = static_cast<uint8_t>(y << 3 | (rng() & 7));
    }
    return yjk;
  }

  Picture Buffer() const { return Picture(work_->pBits, work_->pBits + kPixelCount); }

  HWND hwnd_ = nullptr;
  RecordingSurface surface_;
  std::unique_ptr<ZEBCTRLWORK> work_;
};

TEST_F(DrawTest, NewBufferIsBlack) {
  ASSERT_NE(work_->pBits, nullptr);
  EXPECT_EQ(work_->pBits, work_->hDIB.get());
  EXPECT_EQ(Buffer(), Picture(kPixelCount, 0));
}

struct Settings {
  int filter, contrast, bright, mono;
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of Settings.
void PrintTo(const Settings& s, std::ostream* os) {
  *os << "filter " << s.filter << " contrast " << s.contrast << " bright " << s.bright << " mono " << s.mono;
}

class DrawChainTest : public DrawTest, public ::testing::WithParamInterface<Settings> {};

TEST_P(DrawChainTest, BufferHoldsTheFilteredPictureAndIsShown) {
  const Settings s = GetParam();
  work_->bFilter = s.filter;
  work_->nContrast = s.contrast;
  work_->nBright = s.bright;
  work_->bMono = s.mono;
  // Each listed setting gets its own repeatable seed. A negative sum, such as -70 for brightness
  // -7, wraps to a large unsigned value.
  std::vector<uint8_t> yjk = RandomYJK(s.filter * 1000 + s.contrast * 100 + s.bright * 10 + s.mono);

  // What the picture should be: the same routines, one after the other.
  Picture want(kPixelCount), smooth(kPixelCount);
  DecodeYJK32(want.data(), yjk.data());
  if (s.filter) {
    // Smoothing reads neighbouring pixels, so it writes to a second buffer: overwriting its source
    // would feed smoothed pixels into later ones. Adjust treats each pixel by itself and can run
    // in place.
    LPF(smooth.data(), want.data());
    want = smooth;
  }
  if (s.contrast || s.bright || s.mono) Adjust(want.data(), want.data(), s.contrast, s.bright, s.mono);

  EXPECT_EQ(DrawFrame(work_.get(), yjk.data()), 1);
  EXPECT_EQ(Buffer(), want);
  ASSERT_EQ(surface_.PictureCount(), 1u);
  RecordingSurface::Shown shown = surface_.LastPicture();
  EXPECT_EQ(shown.pixels, want);
  EXPECT_EQ(shown.width, 256);
  EXPECT_EQ(shown.height, 212);

  // The core alone, over a plain buffer, composes the same picture.
  Picture plain(kPixelCount, 0x123456);
  // PictureLook takes the filter flag last, while Settings has it first.
  ComposePicture(plain.data(), yjk.data(), PictureLook{s.contrast, s.bright, s.mono, s.filter});
  EXPECT_EQ(plain, want);
}

INSTANTIATE_TEST_SUITE_P(Settings, DrawChainTest,
                         ::testing::Values(Settings{0, 0, 0, 0}, Settings{1, 0, 0, 0}, Settings{0, 5, 0, 0},
                                           Settings{0, 0, -7, 0}, Settings{0, 0, 0, 1}, Settings{1, 3, 4, 1},
                                           Settings{1, -31, 31, 0}, Settings{1, 0, 0, 1}));

TEST_F(DrawTest, SettingsAreReadOnEveryCall) {
  std::vector<uint8_t> yjk(kPictureBytes, 128);  // grey (132, 132, 165)
  DrawFrame(work_.get(), yjk.data());
  EXPECT_EQ(work_->pBits[0], 0x008484a5u);
  work_->bMono = 1;
  DrawFrame(work_.get(), yjk.data());
  // The weights add up to 15 of 16, so grey comes out a little darker: (528 + 1188 + 330) / 16 =
  // 127.
  uint32_t grey = (4 * 132 + 9 * 132 + 2 * 165) / 16;
  EXPECT_EQ(work_->pBits[0], grey << 16 | grey << 8 | grey);
  work_->bMono = 0;
  // The smaller client area is set without a new CreateDIB: it changes the size shown, not the
  // buffer.
  work_->rcClient = RECT{0, 0, 128, 106};
  DrawFrame(work_.get(), yjk.data());
  EXPECT_EQ(work_->pBits[0], 0x008484a5u);
  ASSERT_EQ(surface_.PictureCount(), 3u);
  EXPECT_EQ(surface_.LastPicture().width, 128);
  EXPECT_EQ(surface_.LastPicture().height, 106);
}

TEST_F(DrawTest, ShowsWhileHoldingThePictureLock) {
  bool heldByDrawer = false;
  surface_.SetOnStretch([&] {
    // Another thread cannot take the lock while the picture is shown.
    std::thread probe([&] { heldByDrawer = !work_->pictureLock.try_lock(); });
    // The probe needs its own thread because calling try_lock on a std::mutex the calling thread
    // already owns is undefined. Joining first makes its result visible here.
    probe.join();
    if (!heldByDrawer) work_->pictureLock.unlock();
  });
  std::vector<uint8_t> yjk(kPictureBytes, 0);
  DrawFrame(work_.get(), yjk.data());
  EXPECT_TRUE(heldByDrawer);
  // BlitPicture alone shows the buffer as it stands.
  work_->pBits[5] = 0x123456;
  {
    // BlitPicture is called with the lock already held. std::mutex is not recursive, so it could
    // not take the lock again itself.
    std::lock_guard<std::mutex> lock(work_->pictureLock);
    BlitPicture(work_.get());
  }
  ASSERT_EQ(surface_.PictureCount(), 2u);
  EXPECT_EQ(surface_.LastPicture().pixels[5], 0x123456u);
}

TEST_F(DrawTest, WithoutSurfaceTheBufferStillGetsThePicture) {
  SetWindowSurface(hwnd_, nullptr);
  std::vector<uint8_t> yjk(kPictureBytes, 0xf8);  // white
  EXPECT_EQ(DrawFrame(work_.get(), yjk.data()), 1);
  EXPECT_EQ(Buffer(), Picture(kPixelCount, 0xffffff));
  EXPECT_EQ(surface_.PictureCount(), 0u);

  // A record with no window at all draws into its buffer just the same.
  auto alone = std::make_unique<ZEBCTRLWORK>();
  ASSERT_TRUE(CreateDIB(nullptr, alone.get()));
  EXPECT_EQ(DrawFrame(alone.get(), yjk.data()), 1);
  EXPECT_EQ(alone->pBits[kPixelCount - 1], 0xffffffu);
  DeleteDIB(alone.get());
}

TEST_F(DrawTest, DeleteAndCreateAgain) {
  std::vector<uint8_t> yjk(kPictureBytes, 0xf8);
  DrawFrame(work_.get(), yjk.data());
  DeleteDIB(work_.get());
  EXPECT_EQ(work_->pBits, nullptr);
  EXPECT_EQ(work_->hDIB, nullptr);
  DeleteDIB(work_.get());  // a second release does nothing
  // Drawing without a buffer shows nothing and does not crash.
  EXPECT_EQ(DrawFrame(work_.get(), yjk.data()), 1);
  // Still the one picture from before the release, although DrawFrame returned 1 again.
  EXPECT_EQ(surface_.PictureCount(), 1u);
  ASSERT_TRUE(CreateDIB(hwnd_, work_.get()));
  EXPECT_EQ(Buffer(), Picture(kPixelCount, 0));
  // Creating over an existing buffer replaces it with a black one.
  DrawFrame(work_.get(), yjk.data());
  // The buffer is white at this point, so black afterwards shows that the old pixels were not
  // kept.
  ASSERT_TRUE(CreateDIB(hwnd_, work_.get()));
  EXPECT_EQ(Buffer(), Picture(kPixelCount, 0));
}

}  // namespace
