/*
 * Joins the message layer's windows to Qt widgets, so code written against HWNDs, messages and
 * timers runs on Qt. A HostWindow record, stored in the layer as the window's host data, names the
 * widget, and the widget carries its HWND in the zebHwnd property; WidgetOf and HwndOf walk that
 * link in either direction. Window calls look up the widget and do nothing, or give a fallback,
 * when there is none. In the other direction a posted message or queued work wakes the GUI thread
 * once, and PumpPostedMessages runs the work, drains the messages and records a quit for
 * RunEventLoop. InstallMessagePump has to run before posted messages wake Qt by themselves, and
 * only the work queue and the wake flag are guarded for use from several threads.
 */
#include "zebview/app/qt/host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <functional>
#include <vector>
#include <mutex>
#include <utility>

namespace zebview {

namespace {

// What the host keeps of one window, as the window's host data in the
// message layer: the widget that shows it, its timers, and for a dialog its
// dialog procedure.
struct HostWindow {
  // Guarded pointers, as Qt may delete a widget with its parent, or a timer with the application,
  // before the window's record goes; they then read as null.
  QPointer<QWidget> widget;
  std::map<uintptr_t, QPointer<QTimer>> timers;
  WNDPROC proc = nullptr;
  QRect placement;  // a top-level window's place kept by SaveWindowPlacement
};

// An entry can exist with only a factory: SetClassWidgetFactory adds one for a class registered
// elsewhere, and hosted stays false. The flag decides which way CreateHostedWindow builds the
// window and whether UnregisterHostedClasses removes the entry.
struct HostedClass {
  WidgetFactory factory;
  bool hosted = false;  // registered here with the message layer
};

// Widget factories by class name (what shows the windows of a class).
std::map<std::string, HostedClass>& Classes() {
  // Allocated and not freed, so the table is still usable while other static objects are destroyed
  // at exit.
  static auto* classes = new std::map<std::string, HostedClass>;
  return *classes;
}

// Deleted later rather than at once, because a WM_TIMER handler may kill the very timer whose
// timeout signal is still being delivered.
void StopTimer(QTimer* timer) {
  if (!timer) return;
  timer->stop();
  timer->deleteLater();
}

// The message layer hands back a destroyed window's record: its timers stop
// and its widget goes (hidden now, deleted once Qt is back in its loop, as
// its events may still be on the stack).
void ReleaseHostWindow(HWND, void* data) {
  auto* host = static_cast<HostWindow*>(data);
  for (auto& [id, timer] : host->timers) StopTimer(timer);
  if (QWidget* widget = host->widget) {
    // Cleared first: hiding and late events can still reach the widget, and HwndOf must then give
    // null instead of the destroyed window.
    widget->setProperty("zebHwnd", QVariant());
    widget->hide();
    widget->deleteLater();
  }
  delete host;
}

void MarkWidget(HWND hwnd, QWidget* widget);

// A new window's record is in place: its widget learns its window.
void HostWindowMade(HWND hwnd, void* data) {
  if (QWidget* widget = static_cast<HostWindow*>(data)->widget) MarkWidget(hwnd, widget);
}

// Has to run before a record is handed to the layer, since the release hook is what frees records.
// Both places that create a HostWindow call it, and the static flag makes later calls do nothing.
void InstallHostHooks() {
  static bool installed = false;
  if (!installed) SetWindowHostHooks(HostWindowMade, ReleaseHostWindow);
  installed = true;
}

HostWindow* HostOf(HWND hwnd) { return static_cast<HostWindow*>(GetWindowHostData(hwnd)); }

// The window's record, made for a window created without one.
HostWindow* EnsureHost(HWND hwnd) {
  // An existing record is kept with its timers, procedure and placement; only a window without one
  // gets a new, empty record. Once SetWindowHostData accepts it, the layer holds it until
  // ReleaseHostWindow.
  if (HostWindow* host = HostOf(hwnd)) return host;
  InstallHostHooks();
  auto* host = new HostWindow;
  if (SetWindowHostData(hwnd, host)) return host;
  delete host;  // no such window
  return nullptr;
}

void MarkWidget(HWND hwnd, QWidget* widget) {
  widget->setProperty("zebHwnd", QVariant::fromValue(reinterpret_cast<quintptr>(hwnd)));
  // A widget that also derives from BoundWidget is told its window directly; others can only be
  // asked through the property.
  if (auto* bound = dynamic_cast<BoundWidget*>(widget)) bound->Bound(hwnd);
}

std::atomic<bool> g_wakePending{false};
std::mutex g_workLock;
std::vector<std::function<void()>> g_work;  // under g_workLock
bool g_inEventLoop = false;
bool g_quitReceived = false;
int g_quitCode = 0;

}  // namespace

// Refuses a null name or procedure, a class already hosted, and a name the layer rejects. The
// table is written only after RegisterClass succeeds, so a refused call leaves an earlier factory
// in place, while a successful one replaces it. The factory may be empty, as for dialogs, whose
// widget is passed to CreateWindowWithWidget instead.
bool RegisterHostedClass(const char* name, WNDPROC proc, WidgetFactory factory) {
  if (!name || !proc) return false;
  if (Classes().count(name) && Classes()[name].hosted) return false;
  if (!RegisterClass(name, proc)) return false;
  Classes()[name] = HostedClass{std::move(factory), true};
  return true;
}

// Adds the entry if the name is new and leaves the hosted flag as it was, so it may be called
// before or after the class is registered.
void SetClassWidgetFactory(const char* name, WidgetFactory factory) {
  auto& cls = Classes()[name];
  cls.factory = std::move(factory);
}

void UnregisterHostedClasses() {
  auto& classes = Classes();
  for (auto it = classes.begin(); it != classes.end();) {
    if (it->second.hosted) {
      // The name lives in the map entry, so the class is unregistered before the entry is erased.
      UnregisterClass(it->first.c_str());
      it = classes.erase(it);
    } else {
      ++it;
    }
  }
}

HWND CreateWindowWithWidget(const char* className, HWND parent, int id, QWidget* widget,
                            void* createParam) {
  InstallHostHooks();
  auto* host = new HostWindow;
  host->widget = widget;
  // The widget learns its window before WM_CREATE; on failure the layer has
  // already handed the record back, widget and all.
  return CreateWindow(className, parent, id, createParam, host);
}

// A child's widget goes inside the parent's client widget, which for a main window is its central
// widget; a parent without one makes the call fail. Without a parent, the owner's top-level widget
// becomes the Qt parent. A hosted class gets its widget before WM_CREATE, any other class only
// after the window exists, and a class without a factory gives a window with no widget, for which
// position and size have no effect.
HWND CreateHostedWindow(const char* className, HWND parent, int id, int x, int y, int w, int h,
                        unsigned style, bool visible, HWND owner) {
  auto cls = Classes().find(className ? className : "");
  QWidget* ownerWidget = WidgetOf(owner) ? WidgetOf(owner)->window() : nullptr;
  QWidget* parentWidget = parent ? ClientWidgetOf(parent) : ownerWidget;
  if (parent && !parentWidget) return nullptr;
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  HWND hwnd = nullptr;
  if (cls != Classes().end() && cls->second.hosted) {
    // The widget has its place before WM_CREATE, so the procedure can size
    // children from it there, and keeps what the procedure made of it.
    QWidget* widget = cls->second.factory ? cls->second.factory(parentWidget, style) : nullptr;
    if (widget) widget->setGeometry(x, y, w, h);
    hwnd = CreateWindowWithWidget(className, parent, id, widget);
    if (!hwnd) return nullptr;
    // Asks for the widget again and reads its present size, since WM_CREATE may have resized it or
    // bound another; the layer's client size then follows the widget.
    if (QWidget* shown = WidgetOf(hwnd)) {
      RECT rc;
      if (GetClientRect(hwnd, &rc) && (rc.right != shown->width() || rc.bottom != shown->height()))
        SetClientSize(hwnd, shown->width(), shown->height());
    }
  } else {
    hwnd = CreateWindow(className, parent, id);
    if (!hwnd) return nullptr;
    if (cls != Classes().end() && cls->second.factory) {
      BindWidget(hwnd, cls->second.factory(parentWidget, style));
      MoveWindow(hwnd, x, y, w, h);
    }
  }
  if (visible && WidgetOf(hwnd)) WidgetOf(hwnd)->show();
  return hwnd;
}

void SetWindowSize(HWND hwnd, int w, int h) {
  if (QWidget* widget = WidgetOf(hwnd)) MoveWindow(hwnd, widget->x(), widget->y(), w, h);
}

QSize ScreenSize() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().size() : QSize(0, 0);
}

Area ScreenAreaOf(HWND hwnd) {
  QWidget* widget = WidgetOf(hwnd);
  QScreen* screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  QRect r = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
  // Right and bottom lie one past the last pixel, unlike QRect's own: an area from 0 that is 1920
  // wide ends at 1920, where QRect::right() gives 1919.
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void BindWidget(HWND hwnd, QWidget* widget) {
  if (!widget) return;
  HostWindow* host = EnsureHost(hwnd);
  if (!host) return;
  host->widget = widget;
  MarkWidget(hwnd, widget);
}

// Null for a null handle, a window without a record, and a widget Qt has already deleted; the
// calls below rely on this one test.
QWidget* WidgetOf(HWND hwnd) {
  HostWindow* host = hwnd ? HostOf(hwnd) : nullptr;
  return host ? host->widget.data() : nullptr;
}

HWND HwndOf(const QWidget* widget) {
  if (!widget) return nullptr;
  QVariant v = widget->property("zebHwnd");
  return v.isValid() ? reinterpret_cast<HWND>(v.value<quintptr>()) : nullptr;
}

void SetHostProc(HWND hwnd, WNDPROC proc) {
  if (HostWindow* host = EnsureHost(hwnd)) host->proc = proc;
}

WNDPROC HostProcOf(HWND hwnd) {
  HostWindow* host = HostOf(hwnd);
  return host ? host->proc : nullptr;
}

QWidget* ClientWidgetOf(HWND hwnd) {
  QWidget* widget = WidgetOf(hwnd);
  // A main window's own area includes its menu bar, so children and client coordinates belong to
  // the central widget.
  if (auto* main = qobject_cast<QMainWindow*>(widget)) return main->centralWidget();
  return widget;
}

void MoveWindow(HWND hwnd, int x, int y, int w, int h) {
  QWidget* widget = WidgetOf(hwnd);
  if (!widget) return;
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  widget->setGeometry(x, y, w, h);
  RECT rc;
  bool known = GetClientRect(hwnd, &rc);
  // The layer's client size is set only if it differs, so a size it already holds is not set
  // again.
  if (known && (rc.right != w || rc.bottom != h))
    SetClientSize(hwnd, w, h);
}

RECT GetWindowRect(HWND hwnd) {
  RECT r;
  QWidget* widget = WidgetOf(hwnd);
  if (!widget) return r;
  // A top-level window is measured with its frame, a child by its widget alone; both are in screen
  // coordinates.
  QRect g = widget->isWindow() ? widget->frameGeometry()
                               : QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
  r.left = g.left();
  r.top = g.top();
  r.right = g.left() + g.width();
  r.bottom = g.top() + g.height();
  return r;
}

RECT GetInnerRect(HWND hwnd) {
  RECT r;
  QWidget* widget = WidgetOf(hwnd);
  if (!widget) return r;
  QRect inner = widget->contentsRect();
  r.left = inner.left();
  r.top = inner.top();
  r.right = inner.left() + inner.width();
  r.bottom = inner.top() + inner.height();
  return r;
}

int GetWindowHeight(HWND hwnd) {
  RECT r = GetWindowRect(hwnd);
  return r.bottom - r.top;
}

int HeightForWidth(HWND hwnd, int width) {
  QWidget* widget = WidgetOf(hwnd);
  if (!widget) return 0;
  // Widgets whose height depends on their width, such as ones that wrap, compute it without being
  // resized; the rest answer with their present height.
  if (widget->hasHeightForWidth()) return widget->heightForWidth(std::max(width, 0));
  return widget->height();
}

void EnableWindow(HWND hwnd, bool enable) {
  if (QWidget* widget = WidgetOf(hwnd)) widget->setEnabled(enable);
}

bool IsWindowEnabled(HWND hwnd) {
  QWidget* widget = WidgetOf(hwnd);
  // Qt also reports a widget as disabled while a parent of it is disabled.
  return widget && widget->isEnabled();
}

void SetFocus(HWND hwnd) {
  if (QWidget* widget = WidgetOf(hwnd)) widget->setFocus(Qt::OtherFocusReason);
}

void ShowWindow(HWND hwnd, int command) {
  QWidget* widget = WidgetOf(hwnd);
  if (!widget) return;
  switch (command) {
    case SW_HIDE: widget->hide(); break;
    case SW_SHOWMAXIMIZED: widget->showMaximized(); break;
    case SW_SHOWFULLSCREEN:
      widget->showFullScreen();
      // Without a window manager nobody acts on the full-screen state: the
      // window takes the whole screen itself (a window manager that does
      // gives it the same place).
      if (widget->isWindow() && widget->screen() && widget->windowHandle())
        widget->windowHandle()->setGeometry(widget->screen()->geometry());
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: widget->showMinimized(); break;
    case SW_RESTORE:
    case SW_SHOWNORMAL: widget->showNormal(); break;
    default: widget->show(); break;
  }
}

bool IsZoomed(HWND hwnd) {
  QWidget* widget = WidgetOf(hwnd);
  // Qt can keep the maximised flag on a minimised window, so a window minimised from the maximised
  // state has both bits and does not count as zoomed.
  return widget && (widget->windowState() & Qt::WindowMaximized) &&
         !(widget->windowState() & Qt::WindowMinimized);
}

void ShowMenuBar(HWND hwnd, bool show) {
  if (auto* main = qobject_cast<QMainWindow*>(WidgetOf(hwnd)))
    if (QWidget* bar = main->menuWidget()) bar->setVisible(show);
}

void ShowNote(HWND hwnd, const std::string& text) {
  QWidget* widget = WidgetOf(hwnd);
  if (!widget) return;
  QToolTip::showText(widget->mapToGlobal(widget->rect().center()), QString::fromUtf8(text.c_str()),
                     widget, QRect(), 1500);
}

bool IsIconic(HWND hwnd) {
  QWidget* widget = WidgetOf(hwnd);
  return widget && (widget->windowState() & Qt::WindowMinimized);
}

// For an edit made by RegisterDialogItemClasses, setting a different text emits textChanged, so
// its parent gets EN_CHANGE during this call.
void SetWindowText(HWND hwnd, const std::string& text) {
  QWidget* widget = WidgetOf(hwnd);
  if (!widget) return;
  QString t = QString::fromUtf8(text.c_str());
  if (auto* edit = qobject_cast<QLineEdit*>(widget))
    edit->setText(t);
  else if (auto* label = qobject_cast<QLabel*>(widget))
    label->setText(t);
  else if (auto* button = qobject_cast<QAbstractButton*>(widget))
    button->setText(t);
  else
    widget->setWindowTitle(t);
}

std::string GetWindowText(HWND hwnd, size_t maxBytes) {
  QWidget* widget = WidgetOf(hwnd);
  if (!widget) return {};
  QString t;
  if (auto* edit = qobject_cast<QLineEdit*>(widget))
    t = edit->text();
  else if (auto* label = qobject_cast<QLabel*>(widget))
    t = label->text();
  else if (auto* button = qobject_cast<QAbstractButton*>(widget))
    t = button->text();
  else
    t = widget->windowTitle();
  std::string s = t.toStdString();
  // The limit counts a terminating zero that is not stored: maxBytes 10 keeps at most 9 bytes. It
  // counts bytes of UTF-8, not characters, and 0 means no limit.
  if (maxBytes > 0 && s.size() > maxBytes - 1) s.resize(maxBytes - 1);
  return s;
}

// Setting an id that is already running replaces its timer, so the interval starts afresh. The
// timer repeats until KillTimer or the window's end.
void SetTimer(HWND hwnd, uintptr_t id, int ms) {
  KillTimer(hwnd, id);
  HostWindow* host = EnsureHost(hwnd);
  if (!host) return;
  auto* timer = new QTimer(qApp);
  timer->setInterval(ms);
  QObject::connect(timer, &QTimer::timeout, [hwnd, id] {
    // The handle is checked at each tick, as the lambda holds only the HWND and not the record.
    if (IsWindow(hwnd)) SendMessage(hwnd, WM_TIMER, id, 0);
  });
  host->timers[id] = timer;
  timer->start();
}

void KillTimer(HWND hwnd, uintptr_t id) {
  HostWindow* host = HostOf(hwnd);
  if (!host) return;
  auto it = host->timers.find(id);
  if (it == host->timers.end()) return;
  StopTimer(it->second);
  host->timers.erase(it);
}

bool HasTimer(HWND hwnd, uintptr_t id) {
  HostWindow* host = HostOf(hwnd);
  return host && host->timers.count(id) > 0;
}

struct DropFiles {
  std::vector<std::string> names;
};

// The caller owns the drop and ends it with DragFinish.
HDROP MakeDrop(std::vector<std::string> names) { return new DropFiles{std::move(names)}; }

// Index 0xFFFFFFFF asks for the number of files, and a missing buffer for the name's length
// without its zero. Otherwise the name is cut to fit and always terminated: a 9-byte name in a
// 5-byte buffer copies 4 bytes and returns 4. An index past the end returns 0 and leaves the
// buffer untouched.
unsigned DragQueryFile(HDROP drop, unsigned index, char* buffer, size_t size) {
  if (!drop) return 0;
  if (index == 0xFFFFFFFFu) return static_cast<unsigned>(drop->names.size());
  if (index >= drop->names.size()) return 0;
  const std::string& name = drop->names[index];
  if (!buffer || size == 0) return static_cast<unsigned>(name.size());
  size_t n = name.size() < size - 1 ? name.size() : size - 1;
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return static_cast<unsigned>(n);
}

void DragFinish(HDROP drop) { delete drop; }

void DragAcceptFiles(HWND hwnd, bool accept) {
  if (QWidget* widget = WidgetOf(hwnd)) widget->setAcceptDrops(accept);
}

void PumpPostedMessages() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard<std::mutex> lock(g_workLock);
    // Taken out under the lock but run after it is released, so a step may call
    // RunWithPostedMessages without deadlock; what it adds waits for the next pump.
    work.swap(g_work);
  }
  for (auto& step : work) step();
  DrainPostedMessages();
  // The drain leaves a WM_QUIT at the front of the queue; the next message
  // may also be one posted while the drain ran (its own wake follows).
  MSG msg;
  if (PeekMessage(&msg)) {
    if (msg.message == WM_QUIT) {
      g_quitReceived = true;
      g_quitCode = static_cast<int>(msg.wParam);
      // Outside the loop an exit would end every later event loop at once
      // (modal dialogs included); the loop looks at the flag when it starts.
      if (g_inEventLoop) QCoreApplication::exit(g_quitCode);
    } else {
      DispatchMessage(&msg);
    }
  }
}

namespace {

// One drain scheduled on the GUI thread at a time.
void WakeGuiThread() {
  // Posts arriving while a wake is queued share it: a hundred messages posted before the GUI
  // thread gets round to them cost one queued call.
  if (g_wakePending.exchange(true)) return;
  QMetaObject::invokeMethod(
      qApp,
      [] {
        // Cleared before pumping, so a post made during the pump schedules another wake. Cleared
        // afterwards, such a post could find the flag set and be left waiting.
        g_wakePending = false;
        PumpPostedMessages();
      },
      Qt::QueuedConnection);
}

}  // namespace

void InstallMessagePump() { SetPostWakeHook(&WakeGuiThread); }

// May be called from any thread; the work runs on the GUI thread, in the order queued and ahead of
// the posted messages drained in the same pump. It wakes the thread itself, so it does not depend
// on the post hook.
void RunWithPostedMessages(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(g_workLock);
    g_work.push_back(std::move(work));
  }
  WakeGuiThread();
}

int RunEventLoop() {
  // A quit received before the loop starts is honoured here. The flag stays set, so later calls
  // also return at once until ResetQuit.
  if (g_quitReceived) return g_quitCode;
  g_inEventLoop = true;
  int code = QApplication::exec();
  g_inEventLoop = false;
  return code;
}

bool QuitReceived(int* code) {
  if (code) *code = g_quitCode;
  return g_quitReceived;
}

void ResetQuit() {
  g_quitReceived = false;
  g_quitCode = 0;
}

void InstallMessageBoxes() {
  zeb::SetMessageBoxHook([](HWND owner, const std::string& text, const std::string& caption) {
    // The queued call takes copies of the text and caption, since the references may be gone when
    // it runs, and drops the owner. The worker goes on without waiting for the box to be closed.
    if (QThread::currentThread() != qApp->thread()) {
      // Never wait for the GUI thread from a worker: it may be waiting for us.
      QMetaObject::invokeMethod(
          qApp, [text, caption] { zeb::MessageBox(nullptr, text, caption); },
          Qt::QueuedConnection);
      return;
    }
    QWidget* parent = WidgetOf(owner);
    if (parent) parent = parent->window();
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(caption.c_str()),
                    QString::fromUtf8(text.c_str()), QMessageBox::Ok, parent);
    box.exec();
  });
}

void SaveWindowPlacement(HWND hwnd) {
  HostWindow* host = HostOf(hwnd);
  // Kept without the frame, to match the setGeometry in RestoreWindowPlacement. For a child window
  // nothing is stored, and its placement stays invalid, which makes the restore do nothing.
  if (host && host->widget && host->widget->isWindow()) host->placement = host->widget->geometry();
}

void RestoreWindowPlacement(HWND hwnd) {
  HostWindow* host = HostOf(hwnd);
  if (!host || !host->widget || !host->placement.isValid()) return;
  // The place inside the frame, with the window manager's frame around it
  // as before (top-level windows keep their gravity static).
  host->widget->setGeometry(host->placement);
}

void SetWindowPosition(HWND hwnd, int x, int y) {
  // For a top-level window this places the frame, while SetWindowInnerPosition places the area
  // inside it. With a title bar 30 high, y = 100 puts the contents at 130 here, but there the
  // contents at 100 and the frame at 70.
  if (QWidget* widget = WidgetOf(hwnd)) widget->move(x, y);
}

RECT GetRestoredRect(HWND hwnd) {
  RECT r;
  QWidget* widget = WidgetOf(hwnd);
  if (!widget) return r;
  // A maximised or full-screen window reports the place it will return to, if Qt knows one. The
  // rectangle leaves out the frame, unlike GetWindowRect.
  QRect g = widget->isWindow() && !widget->normalGeometry().isEmpty() &&
                    (widget->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
                ? widget->normalGeometry()
                : widget->geometry();
  r.left = g.left();
  r.top = g.top();
  r.right = g.left() + g.width();
  r.bottom = g.top() + g.height();
  return r;
}

void SetWindowInnerPosition(HWND hwnd, int x, int y) {
  QWidget* widget = WidgetOf(hwnd);
  if (!widget || !widget->isWindow()) return;
  widget->setGeometry(QRect(QPoint(x, y), widget->size()));
}

int MenuBarHeight(HWND hwnd, int width) {
  auto* main = qobject_cast<QMainWindow*>(WidgetOf(hwnd));
  QWidget* bar = main ? main->menuWidget() : nullptr;
  // isHidden concerns the bar itself, so a bar in a window not yet shown still counts.
  if (!bar || bar->isHidden()) return 0;
  int height = bar->heightForWidth(std::max(width, 0));
  // heightForWidth gives -1 when the height does not depend on the width; the size hint stands in
  // then.
  return height > 0 ? height : bar->sizeHint().height();
}

void SetClientAreaSize(HWND hwnd, int w, int h) {
  auto* main = qobject_cast<QMainWindow*>(WidgetOf(hwnd));
  if (!main) return;
  w = std::max(w, 0);
  h = std::max(h, 0);
  QWidget* client = main->centralWidget();
  main->resize(w, h + MenuBarHeight(hwnd, w));
  // The menu bar may take another height at this width: correct once.
  int dw = w - client->width(), dh = h - client->height();
  // Asked for 400 x 300 with a bar of 20, the window is first made 400 x 320; if the client then
  // measures 280 high because the bar wrapped to 40, dh is 20 and the window becomes 340 high.
  if (dw != 0 || dh != 0) main->resize(main->width() + dw, main->height() + dh);
}

SIZE GetDecorationSize(HWND hwnd) {
  SIZE size;
  QWidget* widget = WidgetOf(hwnd);
  if (!widget) return size;
  QSize extra = widget->frameGeometry().size() - widget->size();
  size.cx = extra.width();
  size.cy = extra.height();
  return size;
}

int MinimumHeight(HWND hwnd) {
  QWidget* widget = WidgetOf(hwnd);
  return widget ? widget->minimumHeight() : 0;
}

int MinimumWidth(HWND hwnd) {
  QWidget* widget = WidgetOf(hwnd);
  return widget ? widget->minimumSizeHint().width() : 0;
}

int MenuBarMinimumWidth(HWND hwnd) {
  auto* main = qobject_cast<QMainWindow*>(WidgetOf(hwnd));
  QWidget* bar = main ? main->menuWidget() : nullptr;
  return bar && !bar->isHidden() ? bar->minimumSizeHint().width() : 0;
}

void SetMinimumClientAreaSize(HWND hwnd, int w, int h) {
  auto* main = qobject_cast<QMainWindow*>(WidgetOf(hwnd));
  if (!main) return;
  w = std::max(w, 0);
  // The bar is measured at the width the window will have once the limit holds: its present width,
  // or w if that is larger. A narrower measure could count a wrapped bar and ask for too much
  // height.
  QSize least(w, std::max(h, 0) + MenuBarHeight(hwnd, std::max(main->width(), w)));
  // An unchanged limit queues nothing, so repeated calls during resizing settle.
  if (main->minimumSize() == least) return;
  // Once the size change under way is done: a window below its new least
  // size grows to it, and growing inside a resize would be undone by it.
  QMetaObject::invokeMethod(
      main, [main = QPointer<QMainWindow>(main), least] { if (main) main->setMinimumSize(least); },
      Qt::QueuedConnection);
}

// The order matters: Qt's posted events go first, then the message layer's, whose handlers may
// destroy windows. Their widgets are only marked by deleteLater, so deferred deletions are carried
// out last, by asking for that event type explicitly.
void FlushPendingEvents() {
  QCoreApplication::sendPostedEvents(nullptr, 0);
  PumpPostedMessages();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace zebview
