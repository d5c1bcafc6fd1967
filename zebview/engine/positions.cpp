/*
 * Turns the shared count of reached positions into one notification each.
 */
#include "zebview/engine/positions.h"

#include "zebview/engine/control_work.h"
#include "zebview/engine/protocol.h"

void PostPositions(ZEBCTRLWORK* work, HWND parent, int id) {
  // The count drops even when PostMessage refuses, so a full queue cannot hold the loop up under
  // waveLock.
  for (; work->nPositionsToPost > 0; --work->nPositionsToPost)
    PostMessage(parent, WM_COMMAND, MAKEWPARAM(id, ZEBN_POSITION), reinterpret_cast<LPARAM>(work->hWnd));
}

void PostPendingPositions(ZEBCTRLWORK* work) {
  PostPositions(work, GetParent(work->hWnd), GetDlgCtrlID(work->hWnd));
}
