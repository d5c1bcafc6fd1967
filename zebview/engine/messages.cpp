/*
 * Keeps a process-wide table of window classes and windows, and one message queue per thread.
 * SendMessage calls the window procedure at once on the calling thread, while PostMessage appends
 * to the queue of the thread that created the window, which that thread empties through
 * GetMessage, PeekMessage or a drain. The registry lock and a queue lock are not held together,
 * and both are released before a window procedure or hook runs, so those may call back into these
 * functions.
 */
#include "zebview/engine/messages.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "zebview/engine/surface.h"

namespace {

// One thread's queue of posted messages.
struct Queue {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<MSG> messages;
  std::function<void()> wakeHook;
};

struct Window {
  WNDPROC proc = nullptr;
  HWND parent = nullptr;
  int childId = 0;
  intptr_t userData = 0;
  RECT client;
  zeb::Surface* surface = nullptr;
  void* hostData = nullptr;
  std::shared_ptr<Queue> queue;
  std::vector<HWND> children;
};

// Handles count up from 1 and are not reused, so a stale handle finds no window and null never
// names one.
struct Registry {
  std::mutex mutex;
  std::map<std::string, WNDPROC> classes;
  uint16_t nextAtom = 0xC000;
  std::map<uintptr_t, std::unique_ptr<Window>> windows;
  uintptr_t nextHandle = 1;
  size_t queueLimit = 10000;
  zeb::MessageBoxHook messageBoxHook;
  WindowHostHook madeHook = nullptr;
  WindowHostHook releaseHook = nullptr;
};

Registry& Reg() {
  static Registry* registry = new Registry;  // lives until exit, past every thread
  return *registry;
}

// Windows share ownership of their creator's queue, so a post from another thread still has a
// valid queue after the creating thread has ended.
std::shared_ptr<Queue>& ThisThreadQueue() {
  thread_local std::shared_ptr<Queue> queue = std::make_shared<Queue>();
  return queue;
}

uintptr_t Key(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }

// Caller holds the registry lock.
Window* FindLocked(HWND hwnd) {
  auto& reg = Reg();
  auto it = reg.windows.find(Key(hwnd));
  return it == reg.windows.end() ? nullptr : it->second.get();
}

// f runs with the registry lock held, and that mutex is not recursive: f must not call anything
// here that takes it, SendMessage included. f must also return a value, which is why the setters
// return a dummy 0. An unknown handle yields the fallback.
template <typename F>
auto WithWindow(HWND hwnd, F f, decltype(f(static_cast<Window*>(nullptr))) fallback) {
  std::lock_guard<std::mutex> lock(Reg().mutex);
  Window* w = FindLocked(hwnd);
  return w ? f(w) : fallback;
}

// Runs one of the host hooks (read under the lock, called outside it).
void RunHostHook(WindowHostHook Registry::*which, HWND hwnd, void* hostData) {
  if (!hostData) return;
  WindowHostHook hook;
  {
    std::lock_guard<std::mutex> lock(Reg().mutex);
    hook = Reg().*which;
  }
  if (hook) hook(hwnd, hostData);
}

void Release(HWND hwnd, void* hostData) { RunHostHook(&Registry::releaseHook, hwnd, hostData); }

// WM_DESTROY reaches a parent before its children, while the whole tree can still be looked up.
// The child list is copied because the recursion takes the lock itself. Host data is released
// before the record is erased, so the release hook can still query the window.
void DestroyTree(HWND hwnd) {
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children =
      WithWindow(hwnd, [](Window* w) { return w->children; }, std::vector<HWND>{});
  for (HWND child : children) DestroyTree(child);
  Release(hwnd, WithWindow(hwnd, [](Window* w) { return w->hostData; }, static_cast<void*>(nullptr)));
  std::lock_guard<std::mutex> lock(Reg().mutex);
  Reg().windows.erase(Key(hwnd));
}

}  // namespace

uint16_t RegisterClass(const char* className, WNDPROC proc) {
  if (!className || !*className || !proc) return 0;
  auto& reg = Reg();
  std::lock_guard<std::mutex> lock(reg.mutex);
  // A duplicate name fails and leaves the first registration in place.
  if (!reg.classes.emplace(className, proc).second) return 0;
  return reg.nextAtom++;
}

bool UnregisterClass(const char* className) {
  if (!className) return false;
  std::lock_guard<std::mutex> lock(Reg().mutex);
  // Existing windows of the class go on working, as each copied the procedure when it was created.
  return Reg().classes.erase(className) > 0;
}

// Takes charge of hostData even on failure: a bad class or parent passes it to the release hook
// with a null handle, and a refused WM_CREATE releases it through DestroyWindow.
HWND CreateWindow(const char* className, HWND parent, int childId, void* createParam,
                  void* hostData) {
  auto& reg = Reg();
  HWND hwnd = nullptr;
  {
    std::unique_lock<std::mutex> lock(reg.mutex);
    auto cls = className ? reg.classes.find(className) : reg.classes.end();
    Window* parentWindow = parent ? FindLocked(parent) : nullptr;
    if (cls == reg.classes.end() || (parent && !parentWindow)) {
      // Release takes the registry lock again, so holding it here would deadlock.
      lock.unlock();
      Release(nullptr, hostData);
      return nullptr;
    }
    auto w = std::make_unique<Window>();
    w->proc = cls->second;
    w->parent = parent;
    w->childId = childId;
    w->hostData = hostData;
    w->queue = ThisThreadQueue();
    hwnd = reinterpret_cast<HWND>(reg.nextHandle++);
    reg.windows.emplace(Key(hwnd), std::move(w));
    if (parentWindow) parentWindow->children.push_back(hwnd);
  }
  // The made hook comes before WM_CREATE, so the window procedure already finds the host side set
  // up.
  RunHostHook(&Registry::madeHook, hwnd, hostData);
  CREATESTRUCT cs{createParam, parent, childId, className};
  if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  return hwnd;
}

bool DestroyWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return false;
  // Read the parent now: the record that holds it is gone after DestroyTree.
  HWND parent = GetParent(hwnd);
  DestroyTree(hwnd);
  std::lock_guard<std::mutex> lock(Reg().mutex);
  if (Window* p = FindLocked(parent)) std::erase(p->children, hwnd);
  return true;
}

bool IsWindow(HWND hwnd) {
  return WithWindow(hwnd, [](Window*) { return true; }, false);
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = WithWindow(hwnd, [](Window* w) { return w->proc; }, WNDPROC{nullptr});
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto& reg = Reg();
  std::shared_ptr<Queue> queue;
  size_t limit;
  {
    std::lock_guard<std::mutex> lock(reg.mutex);
    Window* w = FindLocked(hwnd);
    if (!w) return false;
    queue = w->queue;
    limit = reg.queueLimit;
  }
  // The hook is copied under the lock and runs on the posting thread, not the queue's owner, once
  // the message is already in the queue.
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    if (queue->messages.size() >= limit) return false;
    queue->messages.push_back(MSG{hwnd, msg, wParam, lParam});
    hook = queue->wakeHook;
  }
  queue->cv.notify_one();
  if (hook) hook();
  return true;
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  // As a window system does by default, WM_CLOSE destroys the window.
  if (msg == WM_CLOSE) DestroyWindow(hwnd);
  return 0;
}

intptr_t GetWindowUserData(HWND hwnd) {
  return WithWindow(hwnd, [](Window* w) { return w->userData; }, intptr_t{0});
}

void SetWindowUserData(HWND hwnd, intptr_t value) {
  WithWindow(hwnd, [value](Window* w) { w->userData = value; return 0; }, 0);
}

int GetDlgCtrlID(HWND hwnd) {
  return WithWindow(hwnd, [](Window* w) { return w->childId; }, 0);
}

HWND GetParent(HWND hwnd) {
  return WithWindow(hwnd, [](Window* w) { return w->parent; }, HWND{nullptr});
}

HWND GetDlgItem(HWND parent, int id) {
  std::lock_guard<std::mutex> lock(Reg().mutex);
  Window* p = FindLocked(parent);
  if (!p) return nullptr;
  // Searches direct children from the newest back, so with duplicate ids the last one created
  // wins.
  for (auto it = p->children.rbegin(); it != p->children.rend(); ++it) {
    Window* child = FindLocked(*it);
    if (child && child->childId == id) return *it;
  }
  return nullptr;
}

void* GetWindowHostData(HWND hwnd) {
  return WithWindow(hwnd, [](Window* w) { return w->hostData; }, static_cast<void*>(nullptr));
}

// Attaches host data only where there is none, and does not run the made hook. The release hook
// still gets it when the window is destroyed.
bool SetWindowHostData(HWND hwnd, void* hostData) {
  return WithWindow(hwnd, [hostData](Window* w) {
    if (w->hostData) return false;
    w->hostData = hostData;
    return true;
  }, false);
}

void SetWindowHostHooks(WindowHostHook made, WindowHostHook released) {
  std::lock_guard<std::mutex> lock(Reg().mutex);
  Reg().madeHook = made;
  Reg().releaseHook = released;
}

void SetClientSize(HWND hwnd, int width, int height) {
  bool found = WithWindow(hwnd, [&](Window* w) {
    w->client = RECT{0, 0, width, height};
    return true;
  }, false);
  if (found) SendMessage(hwnd, WM_SIZE, 0, MAKELPARAM(unsigned(width), unsigned(height)));
}

bool GetClientRect(HWND hwnd, RECT* rect) {
  return WithWindow(hwnd, [rect](Window* w) { *rect = w->client; return true; }, false);
}

// The window keeps a plain pointer and never deletes the surface; its owner must clear or outlive
// it.
void SetWindowSurface(HWND hwnd, zeb::Surface* surface) {
  WithWindow(hwnd, [surface](Window* w) { w->surface = surface; return 0; }, 0);
}

zeb::Surface* GetWindowSurface(HWND hwnd) {
  return WithWindow(hwnd, [](Window* w) { return w->surface; }, static_cast<zeb::Surface*>(nullptr));
}

void InvalidateRect(HWND hwnd) {
  if (zeb::Surface* s = GetWindowSurface(hwnd)) s->Invalidate();
}

bool GetMessage(MSG* msg) {
  auto queue = ThisThreadQueue();
  std::unique_lock<std::mutex> lock(queue->mutex);
  queue->cv.wait(lock, [&] { return !queue->messages.empty(); });
  *msg = queue->messages.front();
  queue->messages.pop_front();
  // WM_QUIT is taken off the queue and copied to msg like any other message, so the caller can
  // still read the exit code from wParam. It arrives in posting order, after earlier messages.
  return msg->message != WM_QUIT;
}

// Removes the message it returns, and returns true for WM_QUIT too, so callers must test for it.
bool PeekMessage(MSG* msg) {
  auto queue = ThisThreadQueue();
  std::lock_guard<std::mutex> lock(queue->mutex);
  if (queue->messages.empty()) return false;
  *msg = queue->messages.front();
  queue->messages.pop_front();
  return true;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg->hwnd) return 0;
  // Messages left over for a destroyed window end here: SendMessage finds no procedure and returns
  // 0.
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
  auto queue = ThisThreadQueue();
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    // The queue limit is not applied, so a full queue cannot lose the quit request.
    queue->messages.push_back(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0});
    hook = queue->wakeHook;
  }
  queue->cv.notify_one();
  if (hook) hook();
}

int DrainPostedMessages() {
  auto queue = ThisThreadQueue();
  size_t pending;
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    pending = queue->messages.size();
  }
  int handled = 0;
  // Only what was queued when the drain began: messages posted by the
  // handlers themselves wait for the next drain, so a drain always ends.
  for (; pending > 0; --pending) {
    MSG msg;
    // A handler may have emptied the queue itself, for instance by a nested drain, leaving fewer
    // than were counted.
    if (!PeekMessage(&msg)) break;
    if (msg.message == WM_QUIT) {
      std::lock_guard<std::mutex> lock(queue->mutex);
      // Put back at the front so that an outer GetMessage still ends its loop. Until then, further
      // drains stop at once and return 0.
      queue->messages.push_front(msg);
      break;
    }
    DispatchMessage(&msg);
    ++handled;
  }
  return handled;
}

int RunMessageLoop() {
  MSG msg;
  while (GetMessage(&msg)) DispatchMessage(&msg);
  return static_cast<int>(msg.wParam);
}

// Sets the hook for the calling thread's queue only, so call it on the thread that is to be woken.
void SetPostWakeHook(std::function<void()> hook) {
  auto queue = ThisThreadQueue();
  std::lock_guard<std::mutex> lock(queue->mutex);
  queue->wakeHook = std::move(hook);
}

void SetPostQueueLimit(size_t limit) {
  std::lock_guard<std::mutex> lock(Reg().mutex);
  // Applies to every queue from the next post on; messages already queued stay even if they exceed
  // a lowered limit.
  Reg().queueLimit = limit;
}

namespace zeb {

void SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard<std::mutex> lock(Reg().mutex);
  Reg().messageBoxHook = std::move(hook);
}

void MessageBox(HWND owner, const std::string& text, const std::string& caption) {
  MessageBoxHook hook;
  {
    std::lock_guard<std::mutex> lock(Reg().mutex);
    // Copied so the hook runs unlocked and may itself use windows or replace the hook.
    hook = Reg().messageBoxHook;
  }
  if (hook)
    hook(owner, text, caption);
  else
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

}  // namespace zeb
