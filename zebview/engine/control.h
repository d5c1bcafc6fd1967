// The "ZebControl" window class: a player control driven by messages (the
// messages and notifications are in protocol.h).
#pragma once

#include <cstdint>

#include "zebview/engine/messages.h"
#include "zebview/engine/protocol.h"

// Registers the "ZebControl" class; returns its atom, 0 on failure.
uint16_t RegisterZebControlClass();
LRESULT ZebControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
