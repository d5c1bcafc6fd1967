// Ending a conversion on SIGINT, SIGTERM or SIGHUP without a torn frame:
// the signal only asks the run to stop, and the frame loop ends before its
// next frame, so the output keeps whole frames. A second such signal ends
// the program at once (the way out of a write or a decoder that never
// returns), the output first cut back to its whole frames.
//
// Signal dispositions belong to the whole process, and a handler can reach
// only what lies at namespace scope: this is the program's part (built into
// zebconv itself, not into its libraries), and the converter learns of a
// stop by asking StopSignal.
#pragma once

namespace zebconv {

class ZebWriter;

// Installs the handlers. Blocking calls are interrupted rather than
// restarted, so that an output that cannot be opened yet (a FIFO without a
// reader) gives up at the first signal.
void CatchStopSignals();

// The writer whose output a second signal cuts back to its whole frames
// (null: none).
void CutOnSecondSignal(const ZebWriter* writer);

// The signal that asked the run to stop, 0 when none has.
int StopSignal();

}  // namespace zebconv
