// The control's reader: the frame reader's cores on the control's file.
#include <atomic>

#include "zebview/engine/control_work.h"
#include "zebview/engine/file.h"
#include "zebview/engine/frame_reader.h"

bool ReadFrame(ZEBCTRLWORK* work, uint8_t* dest, int* count) {
  return ReadFrameFrom(work->hFile, work->bInterleaved != 0, dest, count);
}

bool CheckRate(ZEBCTRLWORK* work) {
  ZebRate r;
  const bool read = MeasureRate(work->hFile, &r);
  if (read) work->bInterleaved = r.interleaved ? 1 : 0;
  work->nRate.store(r.rate, std::memory_order_relaxed);
  return read;
}
