// Temporary files left by a stop signal: a program that writes with
// safewrite and is ended by SIGINT, SIGTERM or SIGHUP while a write is
// under way would leave the write's temporary file (.NAME.NNNNNN.tmp)
// beside its target. With RemoveTempFilesOnSignals the program removes
// them first, then the signal ends it as it would have (its default
// action, so the exit status still tells the signal). The old file is never
// touched: a signal that ends a write leaves the target as it was. A write
// in place (a folder that may not be written) holds the signals back until
// it is done or undone, so it is never torn either.
#pragma once

namespace safewrite {

// Installs the handlers, once, early in main. A signal the program ignores
// (its disposition is not the default one) is left as it is.
void RemoveTempFilesOnSignals();

namespace detail {

// The writer's side: a temporary file `name` in the folder open as
// `folder` was made (Track, with the stop signals held back around its
// creation) or is gone or renamed (Untrack). Track returns the slot to give
// Untrack, or -1 when every slot is taken (then nothing is removed).
int Track(int folder, const char* name);
void Untrack(int slot);

// Holds SIGINT, SIGTERM and SIGHUP back while it lives (this thread).
class HoldStopSignals {
 public:
  HoldStopSignals();
  ~HoldStopSignals();
  HoldStopSignals(const HoldStopSignals&) = delete;
  HoldStopSignals& operator=(const HoldStopSignals&) = delete;

 private:
  unsigned long saved_[16];
};

}  // namespace detail

}  // namespace safewrite
