#include "zebconv/stop_signals.h"

#include <signal.h>

#include <initializer_list>

#include "zebconv/zeb_writer.h"

namespace zebconv {

namespace {

volatile sig_atomic_t g_stop = 0;
const ZebWriter* volatile g_writer = nullptr;

void AskToStop(int signal) {
  if (g_stop != 0) {
    // Asked twice: the default action, which ends the program, after the
    // output is cut back to its whole frames.
    const ZebWriter* writer = g_writer;
    if (writer != nullptr) writer->CutToWholeFrames();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  g_stop = signal;
}

}  // namespace

void CatchStopSignals() {
  struct sigaction action = {};
  action.sa_handler = AskToStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void CutOnSecondSignal(const ZebWriter* writer) { g_writer = writer; }

int StopSignal() { return g_stop; }

}  // namespace zebconv
