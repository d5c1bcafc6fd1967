// Ending a conversion on SIGINT, SIGTERM or SIGHUP without a torn frame:
// the signal only asks the run to stop, and the frame loop ends before its
// next frame, so the output keeps whole frames. A second such signal ends
// the program at once (the way out of a write or a decoder that never
// returns), the output first cut back to its whole frames.
#pragma once

namespace zebconv {

// Installs the handlers. Blocking calls are interrupted rather than
// restarted, so that an output that cannot be opened yet (a FIFO without a
// reader) gives up at the first signal.
void CatchStopSignals();

// The signal that asked the run to stop, 0 when none has.
int StopSignal();

}  // namespace zebconv
