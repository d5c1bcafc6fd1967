// The window operations the player's window procedures act through: sizes
// and places, visibility, texts, timers, dropped files and the message pump.
// The Qt host (qt/host.h) implements them on the widgets that show the
// windows; the procedures see no widget and no toolkit type.
//
// Everything here runs on the GUI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zebview/app/player/app_messages.h"
#include "zebview/app/player/layout.h"

struct SIZE {
  int32_t cx = 0, cy = 0;
};

namespace zebview {

// Unregisters every hosted class (the process keeps running, e.g. in tests).
void UnregisterHostedClasses();

// Creates a window of a hosted class (or of a class with a widget factory)
// at (x, y) with size w x h inside its parent, shown unless `visible` is
// false. A top-level window (no parent) belongs to the top-level window of
// `owner` when one is given. Null on failure.
HWND CreateHostedWindow(const char* className, HWND parent, int id, int x, int y, int w, int h,
                        unsigned style = 0, bool visible = true, HWND owner = nullptr);

// Moves and sizes a child window inside its parent (a top-level window on
// the screen); sends WM_SIZE when the size changed. Negative sizes count as 0.
void MoveWindow(HWND hwnd, int x, int y, int w, int h);
// Sizes a window without moving it.
void SetWindowSize(HWND hwnd, int w, int h);
// Keeps a top-level window's place and size (before full screen), and gives
// them back exactly, its frame where it was.
void SaveWindowPlacement(HWND hwnd);
void RestoreWindowPlacement(HWND hwnd);
// Moves a top-level window's outer rectangle to (x, y) on the screen.
void SetWindowPosition(HWND hwnd, int x, int y);
// The rectangle inside the frame a maximised (or full-screen) top-level
// window goes back to when restored; its present one when it is neither.
RECT GetRestoredRect(HWND hwnd);
// Moves a top-level window so that its rectangle inside the frame starts at
// (x, y), its size unchanged (the frame goes around it).
void SetWindowInnerPosition(HWND hwnd, int x, int y);
// Gives a main window the outer size whose client area (below its menu
// bar) is w x h; negative sizes count as 0.
void SetClientAreaSize(HWND hwnd, int w, int h);
// The part of the screen a window is on that windows may use (without the
// desktop's panels); the primary screen's for no window.
Area ScreenAreaOf(HWND hwnd);
// The window's outer rectangle in screen coordinates.
RECT GetWindowRect(HWND hwnd);
int GetWindowHeight(HWND hwnd);
// What a top-level window's frame (title bar, borders) adds to its size.
SIZE GetDecorationSize(HWND hwnd);
// The height a main window's menu bar takes at the given width; 0 when it
// has none or it is hidden.
int MenuBarHeight(HWND hwnd, int width);
// The least height a window's control needs (a status bar's own height).
int MinimumHeight(HWND hwnd);
// The least width a window's control can lay itself out in (a toolbar's
// widest button); the widest menu title for a main window's menu bar.
int MinimumWidth(HWND hwnd);
int MenuBarMinimumWidth(HWND hwnd);
// The least size a main window may be given, by the user too: its client
// area w x h below the menu bar as high as it is at the window's width.
void SetMinimumClientAreaSize(HWND hwnd, int w, int h);
// The part of a window its children may fill, inside its border (in its own
// coordinates); usable from WM_CREATE on.
RECT GetInnerRect(HWND hwnd);
// The height a window needs at the given width (a toolbar that wraps its
// buttons needs more rows when narrow); its current height when it does not
// depend on the width.
int HeightForWidth(HWND hwnd, int width);
void EnableWindow(HWND hwnd, bool enable);
bool IsWindowEnabled(HWND hwnd);
void SetFocus(HWND hwnd);

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWFULLSCREEN = 100;  // the whole screen, no frame
void ShowWindow(HWND hwnd, int command);
bool IsZoomed(HWND hwnd);  // maximized
bool IsIconic(HWND hwnd);  // minimized
// Hides or shows a main window's menu bar.
void ShowMenuBar(HWND hwnd, bool show);
// A short note beside the middle of a window (a tool tip).
void ShowNote(HWND hwnd, const std::string& text);

// The title of a top-level window, or the text of an edit, label or button.
void SetWindowText(HWND hwnd, const std::string& text);
std::string GetWindowText(HWND hwnd, size_t maxBytes = 0);

// Timers: WM_TIMER (wParam id) every `ms` milliseconds until killed or the
// window is destroyed. Setting an id again restarts it.
void SetTimer(HWND hwnd, uintptr_t id, int ms);
void KillTimer(HWND hwnd, uintptr_t id);
bool HasTimer(HWND hwnd, uintptr_t id);

// Dropped files: WM_DROPFILES carries an HDROP in wParam.
struct DropFiles;
using HDROP = DropFiles*;
HDROP MakeDrop(std::vector<std::string> names);
// The name at `index` copied into `buffer` (cut to size - 1, zero-terminated);
// returns its length. With index 0xFFFFFFFF, the number of names.
unsigned DragQueryFile(HDROP drop, unsigned index, char* buffer, size_t size);
void DragFinish(HDROP drop);
void DragAcceptFiles(HWND hwnd, bool accept);

// Drains the message layer's posted messages inside the toolkit's event loop: a post
// from any thread schedules one drain on the GUI thread (wakes coalesce);
// WM_QUIT ends the toolkit's event loop with its code. Call on the GUI thread.
void InstallMessagePump();
// Runs the toolkit's event loop until WM_QUIT; returns its code.
int RunEventLoop();
// The code of the last WM_QUIT the pump met, and whether it met one.
bool QuitReceived(int* code = nullptr);
void ResetQuit();
// Runs the pump's drain now (tests call it after posting).
void PumpPostedMessages();
// Delivers the toolkit's pending events and the posted messages now, and
// frees the widgets of destroyed windows (shutdown, tests).
void FlushPendingEvents();

// Shows the message layer's message boxes as the toolkit's (modal, OK).
void InstallMessageBoxes();

}  // namespace zebview
