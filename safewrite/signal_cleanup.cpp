#include "safewrite/signal_cleanup.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <initializer_list>

namespace safewrite {

namespace {

// One slot per write under way (a program has a few at most). A handler
// reads them, so they live at namespace scope and hold only plain values.
struct Slot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a file
  int folder = -1;
  char name[NAME_MAX + 1] = {};
};
constexpr int kSlots = 16;
Slot g_slots[kSlots];

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void RemoveAndEnd(int signal) {
  for (Slot& slot : g_slots) {
    if (slot.state.load() == 2) ::unlinkat(slot.folder, slot.name, 0);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);  // held until this handler returns, then ends the program
}

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kStopSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

void RemoveTempFilesOnSignals() {
  for (int s : kStopSignals) {
    struct sigaction old = {};
    if (::sigaction(s, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction action = {};
    action.sa_handler = RemoveAndEnd;
    action.sa_mask = StopSet();
    action.sa_flags = SA_RESTART;
    ::sigaction(s, &action, nullptr);
  }
}

namespace detail {

int Track(int folder, const char* name) {
  const size_t length = std::strlen(name);
  if (length > NAME_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (!g_slots[i].state.compare_exchange_strong(expected, 1)) continue;
    g_slots[i].folder = folder;
    std::memcpy(g_slots[i].name, name, length + 1);
    g_slots[i].state.store(2);
    return i;
  }
  return -1;
}

void Untrack(int slot) {
  if (slot >= 0 && slot < kSlots) g_slots[slot].state.store(0);
}

HoldStopSignals::HoldStopSignals() {
  static_assert(sizeof saved_ >= sizeof(sigset_t));
  const sigset_t set = StopSet();
  ::pthread_sigmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(saved_));
}

HoldStopSignals::~HoldStopSignals() {
  ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
}

}  // namespace detail

}  // namespace safewrite
