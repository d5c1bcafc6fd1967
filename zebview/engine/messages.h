// The window-message layer the player is built on: window classes with a
// procedure, windows with a user-data slot, a child identifier and a parent,
// synchronous sends, ordered posts into a bounded per-thread queue, and a
// message loop. A GUI toolkit hosts it by installing a wake hook that drains
// the posted messages on its own thread.
//
// Windows are created, sent to and destroyed on the thread that owns them.
// PostMessage may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zeb {
class Surface;
}

using UINT = unsigned int;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using HWND = struct HWND__*;  // an opaque handle; never reused once destroyed
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

inline constexpr UINT WM_CREATE = 1;
inline constexpr UINT WM_DESTROY = 2;
inline constexpr UINT WM_SIZE = 5;
inline constexpr UINT WM_PAINT = 15;
inline constexpr UINT WM_CLOSE = 16;
inline constexpr UINT WM_QUIT = 18;
inline constexpr UINT WM_COMMAND = 273;
inline constexpr UINT WM_USER = 1024;

inline constexpr uint16_t LOWORD(uintptr_t v) { return static_cast<uint16_t>(v & 0xffff); }
inline constexpr uint16_t HIWORD(uintptr_t v) { return static_cast<uint16_t>((v >> 16) & 0xffff); }
inline constexpr WPARAM MAKEWPARAM(unsigned lo, unsigned hi) {
  return static_cast<WPARAM>((lo & 0xffff) | ((hi & 0xffff) << 16));
}
inline constexpr LPARAM MAKELPARAM(unsigned lo, unsigned hi) {
  return static_cast<LPARAM>(static_cast<uint32_t>((lo & 0xffff) | ((hi & 0xffff) << 16)));
}

struct RECT {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Passed as lParam of WM_CREATE.
struct CREATESTRUCT {
  void* lpCreateParams = nullptr;
  HWND hwndParent = nullptr;
  int id = 0;
  const char* lpszClass = nullptr;
};

// Registers a class; returns a non-zero atom, 0 when the name is taken or
// the arguments are empty.
uint16_t RegisterClass(const char* className, WNDPROC proc);
bool UnregisterClass(const char* className);

// Creates a window of a registered class. WM_CREATE (lParam: CREATESTRUCT*)
// reaches the procedure before this returns; a result of -1 refuses the
// creation and returns null (WM_DESTROY is then still sent, as a partly built
// window must release what it took).
// `hostData` is the toolkit's own record of the window (what shows it), in
// place before WM_CREATE; the window owns it from here on: it goes to the
// release hook when the window is destroyed, and at once when no window
// could be made (unknown class or parent).
HWND CreateWindow(const char* className, HWND parent = nullptr, int childId = 0,
                  void* createParam = nullptr, void* hostData = nullptr);
// Sends WM_DESTROY to the window, destroys its children after it, hands its
// host data to the release hook, and makes the handle invalid. Posted
// messages still queued for it are dropped.
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues the message for the thread that owns the window. False when the
// window does not exist or its queue is full.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

intptr_t GetWindowUserData(HWND hwnd);
void SetWindowUserData(HWND hwnd, intptr_t value);
int GetDlgCtrlID(HWND hwnd);
HWND GetParent(HWND hwnd);
// The child of `parent` with the child id `id` (the latest made when several
// share it), or null.
HWND GetDlgItem(HWND parent, int id);

// The toolkit's record of a window (see CreateWindow); null when it has none.
void* GetWindowHostData(HWND hwnd);
// Gives a window host data when it has none yet; false (and the data stays
// the caller's) when the window does not exist or already has some.
bool SetWindowHostData(HWND hwnd, void* hostData);
// The toolkit's hooks for host data. `made` runs when a window with host
// data has its handle, before WM_CREATE. `released` runs on the destroying
// thread with a destroyed window's host data, after its WM_DESTROY and its
// children's, while the handle is still valid (hwnd null when the window was
// never made). Windows without host data are not reported. Install once,
// before the first window with host data.
using WindowHostHook = void (*)(HWND hwnd, void* hostData);
void SetWindowHostHooks(WindowHostHook made, WindowHostHook released);

// The client rectangle is set by the host; SetClientSize sends WM_SIZE with
// the width in the low and the height in the high word of lParam.
void SetClientSize(HWND hwnd, int width, int height);
bool GetClientRect(HWND hwnd, RECT* rect);

// The surface that shows a window's pixels (owned by the host; may be null).
void SetWindowSurface(HWND hwnd, zeb::Surface* surface);
zeb::Surface* GetWindowSurface(HWND hwnd);
// Asks the window's surface for a repaint; no-op without one.
void InvalidateRect(HWND hwnd);

// The calling thread's queue. GetMessage waits for a message and returns
// false for WM_QUIT (its exit code in wParam). PeekMessage takes one if there
// is one, without waiting.
bool GetMessage(MSG* msg);
bool PeekMessage(MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
void PostQuitMessage(int exitCode);
// Dispatches every message queued for the calling thread right now, and
// returns how many. A WM_QUIT met on the way is put back and stops the drain.
int DrainPostedMessages();
// Runs GetMessage/DispatchMessage until WM_QUIT; returns its exit code.
int RunMessageLoop();

// Called (from the posting thread) after a post to the calling thread's queue
// was accepted, so that a toolkit can schedule DrainPostedMessages on its own
// thread. Install it on the thread that owns the windows.
void SetPostWakeHook(std::function<void()> hook);
// Largest number of messages a queue holds (for tests); default 10000.
void SetPostQueueLimit(size_t limit);

// Message boxes: the host shows them (the Qt application with QMessageBox,
// tests record them). Without a hook the text goes to standard error.
namespace zeb {
using MessageBoxHook = std::function<void(HWND owner, const std::string& text,
                                          const std::string& caption)>;
void SetMessageBoxHook(MessageBoxHook hook);
void MessageBox(HWND owner, const std::string& text, const std::string& caption);
}  // namespace zeb
