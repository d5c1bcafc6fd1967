// The player's start-up, message loop and, for tests, its shutdown.
#pragma once

#include <string>
#include <vector>

#include "zebview/app/player/app_messages.h"

// Steps of start-up up to the opened file: settings path, classes, the file
// named by `args` (the arguments after the program name), settings, the main
// window shown with `showCommand` and restored, the file opened. Returns 0
// when the window is up, else the exit code (1: the window classes could not
// be registered).
int StartZebView(const std::vector<std::string>& args, int showCommand);

// Runs Qt's event loop, in which the posted messages are drained, until the
// quit message; returns its code.
int MessageLoop();

// Start-up and the message loop; the process's exit code.
int WinMain(const std::vector<std::string>& args, int showCommand);

namespace zebview {
// Destroys the main window if it is still there, drains what it posted,
// unregisters the classes and resets the state, so that StartZebView can run
// again in the same process (tests).
void ShutDownZebView();
}  // namespace zebview
