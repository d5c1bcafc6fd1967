// Qt hosting of the message layer's windows. Each window of a hosted class
// is shown by a Qt widget made by the class's factory; Qt events are turned
// into the class procedure's messages by the widgets, and the procedures act
// on their widgets only through the window operations (window_ops.h), so
// every window procedure of the player reads as its message table.
//
// The message layer is the one registry of windows: what the host knows of
// a window (its widget, its timers, a dialog's procedure) is the window's
// host data there, made before WM_CREATE and freed when the layer destroys
// the window.
//
// Everything here runs on the GUI thread, except the post wake hook, which
// the message layer calls from any thread.
#pragma once

#include <QSize>
#include <QWidget>
#include <functional>

#include "zebview/app/window_ops.h"

namespace zebview {

// Makes the widget of a new window. `parent` is the widget children of the
// parent window live in (null for top-level windows, or the owner's widget
// when one was given); `style` is the creation style (class-specific).
using WidgetFactory = std::function<QWidget*(QWidget* parent, unsigned style)>;

// A widget that wants to know the window it shows: told when it is bound
// (before WM_CREATE for hosted classes, right after creation otherwise).
class BoundWidget {
 public:
  virtual void Bound(HWND hwnd) = 0;

 protected:
  ~BoundWidget() = default;
};

// Registers a class whose windows run `proc` and are shown by widgets from
// `factory` (none: the caller binds one). Returns false when the name is
// taken.
bool RegisterHostedClass(const char* name, WNDPROC proc, WidgetFactory factory);
// Gives windows of a class registered elsewhere (the player control) a widget,
// made right after their creation.
void SetClassWidgetFactory(const char* name, WidgetFactory factory);

// Creates a window of class `className` shown by `widget` (which the window
// owns from here on), with `createParam` for its procedure's WM_CREATE.
// Null on failure (the widget is then freed).
HWND CreateWindowWithWidget(const char* className, HWND parent, int id, QWidget* widget,
                            void* createParam = nullptr);

// The widget that shows a window, and the window a widget shows.
void BindWidget(HWND hwnd, QWidget* widget);
QWidget* WidgetOf(HWND hwnd);
HWND HwndOf(const QWidget* widget);
// The widget that holds a window's children (a main window's central widget).
QWidget* ClientWidgetOf(HWND hwnd);
// The procedure a window's host keeps for it (a dialog's procedure).
void SetHostProc(HWND hwnd, WNDPROC proc);
WNDPROC HostProcOf(HWND hwnd);

// The size of the primary screen.
QSize ScreenSize();

// Runs `work` on the GUI thread with the next drain of the posted messages
// (before them), from any thread: a picture handed over by the video thread
// and the position posted right after it then wake the GUI thread once and
// are painted together.
void RunWithPostedMessages(std::function<void()> work);

}  // namespace zebview
