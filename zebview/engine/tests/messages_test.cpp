/*
 * Drives the window and message layer and checks what reaches a window procedure, in what order
 * and with what results. RecordProc logs each message through g_seen into a vector the fixture
 * owns, since a plain function has no other way to reach it. Tests create, size, post to or
 * destroy windows and then read that log, often clearing it first so that indices start at the
 * step under test. The class table, post queue limit and hooks outlive a single test, so whatever
 * a test changes there has to be put back.
 */
#include "zebview/engine/messages.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM w;
  LPARAM l;
};
std::vector<Seen>* g_seen = nullptr;
LRESULT g_createResult = 0;

// Logs before it answers, so a refused creation is still recorded. WM_CREATE returns
// g_createResult, which lets a test refuse a window with -1, and WM_USER + 5 returns w + l, so
// sending 2 and 3 must bring back 5.
LRESULT RecordProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (g_seen) g_seen->push_back({hwnd, msg, w, l});
  if (msg == WM_CREATE) return g_createResult;
  if (msg == WM_USER + 5) return static_cast<LRESULT>(w + l);
  return DefWindowProc(hwnd, msg, w, l);
}

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = &seen;
    g_createResult = 0;
    // The result is ignored because SetUp runs for every test and registering a name again returns
    // 0.
    RegisterClass("Recorder", RecordProc);
  }
  void TearDown() override {
    // Empties the queue so that leftover posts can't show up in the next test's log.
    DrainPostedMessages();
    // The vector dies with the fixture; with null here, RecordProc skips logging instead of
    // writing to freed memory.
    g_seen = nullptr;
    SetPostQueueLimit(10000);
  }
  std::vector<Seen> seen;
};

TEST_F(Messages, ClassesRegisterOnce) {
  EXPECT_EQ(RegisterClass("Recorder", RecordProc), 0);
  EXPECT_EQ(RegisterClass("", RecordProc), 0);
  EXPECT_EQ(CreateWindow("NoSuchClass"), nullptr);
}

TEST_F(Messages, CreateDeliversCreateBeforeReturningAndKeepsIds) {
  HWND parent = CreateWindow("Recorder");
  ASSERT_NE(parent, nullptr);
  int param = 7;
  HWND child = CreateWindow("Recorder", parent, 100, &param);
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(seen.back().msg, WM_CREATE);
  auto* cs = reinterpret_cast<CREATESTRUCT*>(seen.back().l);
  EXPECT_EQ(cs->lpCreateParams, &param);
  EXPECT_EQ(GetDlgCtrlID(child), 100);
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_EQ(GetWindowUserData(child), 0);
  SetWindowUserData(child, 42);
  EXPECT_EQ(GetWindowUserData(child), 42);
  EXPECT_EQ(SendMessage(child, WM_USER + 5, 2, 3), 5);
  DestroyWindow(parent);
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(child));
  // Parent first, then child.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[seen.size() - 2].hwnd, parent);
  EXPECT_EQ(seen.back().hwnd, child);
  EXPECT_EQ(seen.back().msg, WM_DESTROY);
}

TEST_F(Messages, CreateRefusedWithMinusOne) {
  g_createResult = -1;
  EXPECT_EQ(CreateWindow("Recorder"), nullptr);
}

TEST_F(Messages, PostsArriveInOrderAndQueueCanRefuse) {
  HWND w = CreateWindow("Recorder");
  SetPostQueueLimit(3);
  EXPECT_TRUE(PostMessage(w, WM_USER + 1, 1, 0));
  EXPECT_TRUE(PostMessage(w, WM_USER + 1, 2, 0));
  // A post from another thread shares the same queue and limit. Joining before the fourth post
  // fixes the order: 1, 2 and 3 fill the three places and 4 is refused.
  std::thread t([w] { EXPECT_TRUE(PostMessage(w, WM_USER + 1, 3, 0)); });
  t.join();
  EXPECT_FALSE(PostMessage(w, WM_USER + 1, 4, 0));
  // Drops the WM_CREATE entry, so that entries 0 to 2 are exactly the posted messages.
  seen.clear();
  EXPECT_EQ(DrainPostedMessages(), 3);
  ASSERT_EQ(seen.size(), 3u);
  for (WPARAM i = 0; i < 3; ++i) EXPECT_EQ(seen[i].w, i + 1);
  EXPECT_TRUE(PostMessage(w, WM_USER + 1, 5, 0));
  DestroyWindow(w);
  EXPECT_FALSE(PostMessage(w, WM_USER + 1, 6, 0));
  seen.clear();
  DrainPostedMessages();  // the message for the destroyed window is dropped
  EXPECT_TRUE(seen.empty());
}

TEST_F(Messages, LoopEndsWithQuitCodeAndWakeHookRuns) {
  HWND w = CreateWindow("Recorder");
  int wakes = 0;
  // The hook holds a reference to the local counter, so it has to be removed before the test
  // returns.
  SetPostWakeHook([&wakes] { ++wakes; });
  std::thread t([w] {
    PostMessage(w, WM_USER + 2, 0, 0);
  });
  t.join();
  PostQuitMessage(3);
  EXPECT_EQ(DrainPostedMessages(), 1);  // stops before the quit message
  // The quit message is still queued after the drain, so the loop ends at once with its code.
  EXPECT_EQ(RunMessageLoop(), 3);
  EXPECT_EQ(wakes, 2);
  SetPostWakeHook(nullptr);
  DestroyWindow(w);
}

TEST_F(Messages, ClientSizeSendsSize) {
  HWND w = CreateWindow("Recorder");
  SetClientSize(w, 320, 212);
  EXPECT_EQ(seen.back().msg, WM_SIZE);
  EXPECT_EQ(LOWORD(seen.back().l), 320);
  EXPECT_EQ(HIWORD(seen.back().l), 212);
  RECT rc;
  ASSERT_TRUE(GetClientRect(w, &rc));
  EXPECT_EQ(rc.right, 320);
  EXPECT_EQ(rc.bottom, 212);
  DestroyWindow(w);
}

// The toolkit's record of a window: made before WM_CREATE, handed back once
// after the window's and its children's WM_DESTROY, also when creation is
// refused or impossible; children are found by id.
struct HostEvent {
  char what;  // 'm'ade, 'r'eleased
  HWND hwnd;
  void* data;
};
std::vector<HostEvent>* g_hostEvents = nullptr;

TEST_F(Messages, HostDataIsMadeBeforeCreateAndReleasedOnceAfterTheTree) {
  std::vector<HostEvent> events;
  g_hostEvents = &events;
  SetWindowHostHooks([](HWND h, void* d) { g_hostEvents->push_back({'m', h, d}); },
                     [](HWND h, void* d) { g_hostEvents->push_back({'r', h, d}); });
  int parentData = 0, childData = 0, lostData = 0, refusedData = 0;

  HWND parent = CreateWindow("Recorder", nullptr, 0, nullptr, &parentData);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].what, 'm');
  EXPECT_EQ(events[0].hwnd, parent);
  EXPECT_EQ(seen.back().msg, WM_CREATE);  // after the hook
  EXPECT_EQ(GetWindowHostData(parent), &parentData);
  EXPECT_FALSE(SetWindowHostData(parent, &lostData));  // one record per window

  HWND plain = CreateWindow("Recorder", parent, 7);
  HWND child = CreateWindow("Recorder", parent, 7, nullptr, &childData);
  EXPECT_EQ(GetDlgItem(parent, 7), child);  // the latest with that id
  EXPECT_EQ(GetDlgItem(parent, 8), nullptr);
  DestroyWindow(child);
  EXPECT_EQ(GetDlgItem(parent, 7), plain);
  ASSERT_EQ(events.back().what, 'r');
  EXPECT_EQ(events.back().data, &childData);
  // The child's record was released above and this window was created without one, so it is
  // accepted. The release order checked below relies on it.
  EXPECT_TRUE(SetWindowHostData(plain, &childData));

  events.clear();
  seen.clear();
  DestroyWindow(parent);
  // Both WM_DESTROYs first, then the child's record, then the parent's.
  ASSERT_EQ(seen.size(), 2u);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].hwnd, plain);
  EXPECT_EQ(events[1].hwnd, parent);
  EXPECT_EQ(events[1].data, &parentData);

  events.clear();
  EXPECT_EQ(CreateWindow("NoSuchClass", nullptr, 0, nullptr, &lostData), nullptr);
  g_createResult = -1;
  EXPECT_EQ(CreateWindow("Recorder", nullptr, 0, nullptr, &refusedData), nullptr);
  // The unknown class gives one event, a null window with lostData. The refused window adds two,
  // made and released, both with refusedData.
  ASSERT_EQ(events.size(), 3u);  // the refused window was made, then released
  EXPECT_EQ(events[0].hwnd, nullptr);
  EXPECT_EQ(events[0].data, &lostData);
  EXPECT_EQ(events[2].what, 'r');
  EXPECT_EQ(events[2].data, &refusedData);

  // The hooks use g_hostEvents without a null check, so they go before the pointer is cleared.
  SetWindowHostHooks(nullptr, nullptr);
  g_hostEvents = nullptr;
}

}  // namespace
