// The play positions of a running control. The audio thread counts each
// position it reaches (nPositionsToPost); the video thread posts them as
// ZEBN_POSITION once it has drawn the picture, so that the window shows the
// picture and the position in one repaint; whoever ends playback early
// (a bad frame, a lost device, CloseWave) posts the rest.
#pragma once

#include "zebview/engine/messages.h"

struct ZEBCTRLWORK;

// Posts the counted positions to `parent` as WM_COMMAND ZEBN_POSITION from
// the child `id`, and clears the count. Under waveLock.
void PostPositions(ZEBCTRLWORK* work, HWND parent, int id);

// PostPositions to the control's parent: the ZEBN_POSITION notifications
// the video thread has still to post. Under waveLock, or once the threads
// have ended.
void PostPendingPositions(ZEBCTRLWORK* work);
