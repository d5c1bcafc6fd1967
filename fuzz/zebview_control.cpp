// The player control driven by random message sequences, against a model
// of what it must do. The test wave device finishes blocks only when the
// input says so, so every step is settled before the next: the control's
// position and length, whether it plays, the parent's idea of playing (from
// the notifications it was sent), the notifications other than
// ZEBN_POSITION, the message boxes, the blocks queued and every sound byte
// the device played must be what the model says.
//
// Input: a movie, then steps.
//   byte 0: frames (mod 13); byte 1: bit 0 adds 100 bytes after the last
//   frame; byte 2: seed of the frames' bytes; then one byte per frame for
//   its sample count (below 32: 40 x byte, else 1240 + 3 x (byte - 32), so
//   the first frame decides the layout and counts above 1790 are bad).
//   Then steps of two bytes: operation (mod 21), argument.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "zebformat/frame.h"
#include "zebview/engine/control.h"
#include "zebview/engine/control_work.h"
#include "zebview/engine/frame_reader.h"
#include "zebview/engine/messages.h"
#include "zebview/engine/wave_device_test.h"
#include "zebview/engine/wave_out.h"

namespace {

using zebformat::kFrameBytes;
constexpr int kControlId = 100;
constexpr int kMaxFrames = 12;
constexpr int kMaxSteps = 64;

enum Op {
  kOpenMovie, kOpenMissing, kOpenShort, kClose, kPlay, kPause, kStop, kSeek, kSetVol,
  kSetBuffers, kAdjust, kSetMono, kEnableFilter, kSetRGB, kFinish, kFinishMore, kWake,
  kFailOpen, kFailWrite, kLoseDevice, kReadFault, kOpCount
};

// What the parent hears and the user sees, gathered by the parent window
// and the message box hook.
struct Seen {
  std::vector<unsigned> codes;  // without ZEBN_POSITION
  bool parentPlaying = false;
  std::vector<std::string> boxes;
};
Seen* g_seen = nullptr;

LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && g_seen) {
    const unsigned code = HIWORD(wParam);
    if (code == ZEBN_POSITION) return 0;
    g_seen->codes.push_back(code);
    g_seen->parentPlaying = code == ZEBN_PLAY;
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The movie: each frame as stored, and what it plays (empty for a bad frame).
struct Movie {
  std::vector<std::vector<uint8_t>> raw;
  std::vector<std::vector<uint8_t>> sound;
  size_t tail = 0;
};

Movie MakeMovie(const uint8_t*& data, const uint8_t* end) {
  auto next = [&]() -> uint8_t { return data < end ? *data++ : 0; };
  Movie movie;
  const int frames = next() % (kMaxFrames + 1);
  movie.tail = (next() & 1) ? 100 : 0;
  const uint8_t seed = next();
  bool interleaved = false;
  for (int k = 0; k < frames; ++k) {
    const uint8_t c = next();
    const unsigned count = c < 32 ? c * 40u : 1240u + 3u * (c - 32u);
    std::vector<uint8_t> raw(kFrameBytes);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(seed + k * 31 + i * 7 + (i >> 8));
    raw[kFrameBytes - 2] = static_cast<uint8_t>(count & 0xFF);
    raw[kFrameBytes - 1] = static_cast<uint8_t>(count >> 8);
    if (k == 0) interleaved = count < 1440;
    std::vector<uint8_t> planar(kFrameBytes);
    const int played = UnpackFrame(planar.data(), raw.data(), interleaved);
    std::vector<uint8_t> sound;
    if (played <= static_cast<int>(zebformat::kMaxPlanarSamples))
      sound.assign(planar.begin() + zebformat::kSoundOffset, planar.begin() + zebformat::kSoundOffset + played);
    movie.raw.push_back(std::move(raw));
    movie.sound.push_back(std::move(sound));
  }
  return movie;
}

void WriteMovie(const std::string& path, const Movie& movie) {
  std::vector<uint8_t> bytes;
  for (const auto& f : movie.raw) bytes.insert(bytes.end(), f.begin(), f.end());
  bytes.insert(bytes.end(), movie.tail, 0xEE);
  fuzz::WriteFile(path, bytes.data(), bytes.size());
}

// The model of the control and its device.
struct Model {
  const Movie* movie = nullptr;
  bool fileOpen = false;
  bool openIsMovie = false;  // the open file is the movie (else the short one)
  int length = 0;
  int now = 0;
  bool playing = false;
  int buffers = 4;
  int volume = 256;
  int next = 0;                       // next frame to read while playing
  std::vector<int> queuedVolumes;     // volume of each queued block, oldest first
  uint64_t faultAt = UINT64_MAX;      // injected read error
  bool failOpen = false;
  int writesBeforeFailure = -1;
  std::vector<unsigned> codes;
  std::vector<std::string> boxes;
  std::vector<uint8_t> played;

  bool Readable(int frame) const {
    if (frame < 0 || frame >= length) return false;
    return static_cast<uint64_t>(frame + 1) * kFrameBytes <= faultAt;
  }
  bool BadFrame(int frame) const {
    return !Readable(frame) || (openIsMovie && movie->sound[static_cast<size_t>(frame)].empty());
  }

  void StopPlaying() {
    playing = false;
    queuedVolumes.clear();
  }
  // The error path: playback stopped, the file closed, the parent told.
  void Error(const std::string& box) {
    StopPlaying();
    fileOpen = false;
    codes.push_back(ZEBN_STOP);
    codes.push_back(ZEBN_ERROR);
    boxes.push_back(box);
  }
  void End() {
    StopPlaying();
    now = length;
    codes.push_back(ZEBN_END);
  }
  // Reads frame `next` and queues its sound; false after a bad frame (the
  // error path has run).
  bool SendWave() {
    if (next >= length) return true;
    if (BadFrame(next)) {
      Error("Cannot play this data");
      return false;
    }
    if (writesBeforeFailure == 0) {
      writesBeforeFailure = -1;
      Error("Cannot play this data");
      return false;
    }
    if (writesBeforeFailure > 0) --writesBeforeFailure;
    queuedVolumes.push_back(volume);
    ++next;
    return true;
  }
  // ZEB_PLAY_L: 0 started (it may end at once), 1 not.
  enum class Start { kStarted, kRefused, kNoDevice, kBadFrame };
  Start StartPlayback() {
    if (now > length) now = length;
    if (!fileOpen || playing) return Start::kRefused;
    if (failOpen) {
      failOpen = false;
      boxes.push_back("no sound device here");
      return Start::kNoDevice;
    }
    playing = true;
    next = now;
    for (int i = 0; i < buffers; ++i)
      if (!SendWave()) return Start::kBadFrame;
    return Start::kStarted;
  }
  // Started at the end: the audio thread reports the end at once.
  void EndIfNothingQueued() {
    if (playing && queuedVolumes.empty()) End();
  }
  // ZEB_PLAY; its result.
  int Play() {
    if (StartPlayback() != Start::kStarted) return 1;
    codes.push_back(ZEBN_PLAY);
    EndIfNothingQueued();
    return 0;
  }
  void Stop() {
    StopPlaying();
    codes.push_back(ZEBN_STOP);
  }
  // A seek or an RGB change while playing.
  void Restart() {
    StopPlaying();
    if (StartPlayback() == Start::kNoDevice) codes.push_back(ZEBN_STOP);
  }
  void Seek(int f) {
    f = std::clamp(f, 0, length);
    if (playing) {
      StopPlaying();
      now = f;
      if (f < length)
        Restart();
      else
        codes.push_back(ZEBN_END);
    } else {
      now = f;
    }
  }
  void Finish(int count) {
    if (!playing) return;
    const int done = std::min<int>(count, static_cast<int>(queuedVolumes.size()));
    if (done == 0) return;
    for (int i = 0; i < done; ++i) {
      const auto& sound = movie->sound[static_cast<size_t>(now + i)];
      for (uint8_t s : sound) played.push_back(ScaleSample(s, queuedVolumes[static_cast<size_t>(i)]));
    }
    queuedVolumes.erase(queuedVolumes.begin(), queuedVolumes.begin() + done);
    if (now + done >= length) {
      // The stop of the end comes before the notifications.
      End();
      return;
    }
    now += done;
    for (int i = 0; i < done && playing; ++i) SendWave();
  }
};

class Run {
 public:
  Run() {
    static bool registered = [] {
      RegisterClass("FuzzControlParent", ParentProc);
      RegisterZebControlClass();
      return true;
    }();
    (void)registered;
    g_seen = &seen_;
    zeb::SetMessageBoxHook([this](HWND, const std::string& text, const std::string&) {
      seen_.boxes.push_back(text);
    });
    parent_ = CreateWindow("FuzzControlParent");
    control_ = CreateWindow(kZebControlClass, parent_, kControlId);
    if (!parent_ || !control_) fuzz::Fail("cannot create the control");
    SetClientSize(control_, 128, 106);
  }
  ~Run() {
    if (IsWindow(parent_)) DestroyWindow(parent_);
    DrainPostedMessages();
    zeb::SetMessageBoxHook(nullptr);
    g_seen = nullptr;
  }

  void Step(Model& m, int op, uint8_t arg, const std::string& moviePath, const std::string& shortPath,
            const std::string& missingPath) {
    switch (op) {
      case kOpenMovie:
      case kOpenShort:
      case kOpenMissing: {
        const std::string& path = op == kOpenMovie ? moviePath : op == kOpenShort ? shortPath : missingPath;
        const LRESULT r = Send(ZEB_OPEN, 0, reinterpret_cast<LPARAM>(path.c_str()));
        int expected = 1;
        if (!m.playing) {
          m.fileOpen = false;
          if (op == kOpenMissing) {
            m.boxes.push_back("Cannot open file");
          } else {
            m.fileOpen = true;
            m.openIsMovie = op == kOpenMovie;
            m.length = op == kOpenMovie ? static_cast<int>(m.movie->raw.size()) : 0;
            m.now = 0;
            expected = m.Readable(0) ? 0 : 1;
          }
        }
        FUZZ_CHECK(r == expected);
        break;
      }
      case kClose:
        FUZZ_CHECK(Send(ZEB_CLOSE) == 0);
        if (m.playing) m.Stop();
        m.fileOpen = false;
        break;
      case kPlay:
        FUZZ_CHECK(Send(ZEB_PLAY) == m.Play());
        break;
      case kPause:
        FUZZ_CHECK(Send(ZEB_STOP) == 0);
        m.Stop();
        break;
      case kStop:
        FUZZ_CHECK(Send(ZEB_STOP) == 0);
        m.Stop();
        FUZZ_CHECK(Send(ZEB_SEEK, 0, 0) == 0);
        m.Seek(0);
        break;
      case kSeek:
        FUZZ_CHECK(Send(ZEB_SEEK, 0, arg % 16) == 0);
        m.Seek(arg % 16);
        break;
      case kSetVol:
        m.volume = arg * 2 - 100;
        FUZZ_CHECK(Send(ZEB_SETVOL, static_cast<WPARAM>(m.volume)) == 0);
        break;
      case kSetBuffers:
        FUZZ_CHECK(Send(ZEB_SETWAVEBUFFERCOUNT, arg % 11) == 0);
        if (!m.playing) m.buffers = std::clamp(arg % 11, 2, kMaxWaveHeaders);
        break;
      case kAdjust:
        FUZZ_CHECK(Send(ZEB_ADJUST, static_cast<WPARAM>(arg % 64 - 32), 31 - arg % 64) == 0);
        break;
      case kSetMono:
        FUZZ_CHECK(Send(ZEB_SETMONO, 0, arg & 1) == 0);
        break;
      case kEnableFilter:
        FUZZ_CHECK(Send(ZEB_ENABLEFILTER, arg & 1) == 0);
        break;
      case kSetRGB:
        FUZZ_CHECK(Send(ZEB_SETRGB, 0, arg & 1) == 0);
        if (m.playing) m.Restart();
        break;
      case kFinish:
      case kFinishMore: {
        const int count = op == kFinish ? 1 : 1 + arg % 8;
        devices_.Finish(static_cast<size_t>(count));
        m.Finish(count);
        break;
      }
      case kWake:
        devices_.Wake();  // a wake without a finished block changes nothing
        break;
      case kFailOpen:
        devices_.FailNextOpen("no sound device here");
        m.failOpen = true;
        break;
      case kFailWrite:
        devices_.FailWriteAfter(arg % 6);
        m.writesBeforeFailure = arg % 6;
        break;
      case kLoseDevice:
        if (m.playing) {
          devices_.LoseDevice("sound device removed", true);
          m.Error("sound device removed");
        }
        break;
      case kReadFault: {
        const uint64_t at = static_cast<uint64_t>(arg % 14) * kFrameBytes + (arg / 14) * 800u;
        Work()->hFile.InjectReadErrorAt(at);
        m.faultAt = at;
        break;
      }
    }
    Settle(m, op);
  }

  void Destroy(Model& m) {
    DestroyWindow(control_);
    if (m.playing) m.StopPlaying();
    m.codes.push_back(ZEBN_STOP);  // destroying stops, and says so
    DrainPostedMessages();
    FUZZ_CHECK(seen_.codes == m.codes);
    FUZZ_CHECK(!devices_.IsOpen());
    FUZZ_CHECK(devices_.Opens() == devices_.Closes());
    FUZZ_CHECK(devices_.Played() == m.played);
  }

 private:
  LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { return SendMessage(control_, msg, wParam, lParam); }
  ZEBCTRLWORK* Work() { return reinterpret_cast<ZEBCTRLWORK*>(GetWindowUserData(control_)); }

  bool Matches(const Model& m) {
    ZEBCTRLWORK* work = Work();
    return seen_.codes == m.codes && seen_.boxes == m.boxes && (work->bPlaying != 0) == m.playing &&
           work->nNowFrame == m.now && work->nLength == m.length && devices_.IsOpen() == m.playing &&
           (!m.playing || devices_.Queued() == m.queuedVolumes.size()) && work->hFile.IsOpen() == m.fileOpen;
  }

  // Waits for the worker threads and the messages they post until the
  // control is where the model is; then checks it in detail.
  void Settle(const Model& m, int op) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      DrainPostedMessages();
      if (Matches(m)) break;
      if (std::chrono::steady_clock::now() > end) {
        ZEBCTRLWORK* work = Work();
        std::fprintf(stderr,
                     "after op %d: codes %zu/%zu boxes %zu/%zu playing %d/%d now %d/%d length %d/%d "
                     "device %d queued %zu/%zu file %d/%d\n",
                     op, seen_.codes.size(), m.codes.size(), seen_.boxes.size(), m.boxes.size(),
                     work->bPlaying.load(), m.playing, work->nNowFrame.load(), m.now, work->nLength.load(),
                     m.length, devices_.IsOpen(), devices_.Queued(), m.queuedVolumes.size(),
                     work->hFile.IsOpen(), m.fileOpen);
        fuzz::Fail("the control did not reach the state of the model");
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // The panel never shows "playing" for a stopped control, nor the reverse.
    FUZZ_CHECK(seen_.parentPlaying == m.playing);
    FUZZ_CHECK(SendMessage(control_, ZEB_GETNOWFRAME, 0, 0) == m.now);
    FUZZ_CHECK(SendMessage(control_, ZEB_GETLENGTH, 0, 0) == m.length);
    FUZZ_CHECK(devices_.Played() == m.played);
  }

  zeb::TestWaveDevices devices_;
  Seen seen_;
  HWND parent_ = nullptr;
  HWND control_ = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 3 + kMaxFrames + 2 * kMaxSteps) return 0;
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  const Movie movie = MakeMovie(p, end);
  const std::string moviePath = fuzz::TempFile("movie.zeb");
  const std::string shortPath = fuzz::TempFile("short.zeb");
  const std::string missingPath = fuzz::TempFile("missing.zeb");
  WriteMovie(moviePath, movie);
  const std::vector<uint8_t> shortBytes(kFrameBytes - 1, 0x80);
  fuzz::WriteFile(shortPath, shortBytes.data(), shortBytes.size());

  Model model;
  model.movie = &movie;
  {
    Run run;
    while (end - p >= 2) {
      const int op = p[0] % kOpCount;
      const uint8_t arg = p[1];
      p += 2;
      run.Step(model, op, arg, moviePath, shortPath, missingPath);
    }
    run.Destroy(model);
  }
  return 0;
}
