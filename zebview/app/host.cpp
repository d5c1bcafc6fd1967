/*
 * Runs a Win32-style window layer on Qt widgets: handles are the identity, and tables here tie
 * them to widgets, children and timers. HostProc stands in front of the class procedures, filling
 * the tables on WM_CREATE and clearing them after WM_DESTROY, while the window calls look up the
 * widget and act on it, mostly doing nothing when there is none. Posted messages reach the Qt loop
 * through the wake hook, which queues a pump on the application's thread. InstallMessagePump and
 * InstallMessageBoxes need an existing qApp by the time their hooks run.
 */
#include "zebview/app/host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace zebview {

namespace {

// An entry made by SetClassWidgetFactory alone has a factory but no procedure, and `hosted` stays
// false; only hosted entries are created through HostProc.
struct HostedClass {
  WNDPROC proc = nullptr;
  WidgetFactory factory;
  bool hosted = false;  // registered here with HostProc as its procedure
};

// Copied from the class on WM_CREATE, so a living window keeps its procedure after
// UnregisterHostedClasses. The parent and id are kept to find its entry in Children again.
struct HostedWindow {
  WNDPROC proc = nullptr;
  HWND parent = nullptr;
  int id = 0;
};

// This table and the ones below are allocated on first use and never freed, so they remain usable
// while static objects are destroyed at exit.
std::map<std::string, HostedClass>& Classes() {
  static auto* classes = new std::map<std::string, HostedClass>;
  return *classes;
}
std::map<HWND, HostedWindow>& Windows() {
  static auto* windows = new std::map<HWND, HostedWindow>;
  return *windows;
}
// QPointer turns null when Qt deletes the widget, for instance along with its parent, so a lookup
// then gives null and not a dangling pointer.
std::map<HWND, QPointer<QWidget>>& Widgets() {
  static auto* widgets = new std::map<HWND, QPointer<QWidget>>;
  return *widgets;
}
std::map<std::pair<HWND, int>, HWND>& Children() {
  static auto* children = new std::map<std::pair<HWND, int>, HWND>;
  return *children;
}
std::map<std::pair<HWND, uintptr_t>, QPointer<QTimer>>& Timers() {
  static auto* timers = new std::map<std::pair<HWND, uintptr_t>, QPointer<QTimer>>;
  return *timers;
}

void KillTimersOf(HWND hwnd) {
  auto& timers = Timers();
  for (auto it = timers.begin(); it != timers.end();) {
    if (it->first.first == hwnd) {
      // Deferred, because the window may be destroyed from within this very timer's timeout.
      if (it->second) it->second->deleteLater();
      it = timers.erase(it);
    } else {
      ++it;
    }
  }
}

// The procedure of every hosted class: binds the widget on WM_CREATE,
// forwards to the class procedure, and releases the widget after WM_DESTROY.
LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    auto cls = Classes().find(cs && cs->lpszClass ? cs->lpszClass : "");
    if (cls == Classes().end()) return -1;
    // The tables and the binding are filled before the class procedure sees WM_CREATE, so it can
    // already use its widget and create children in it.
    Windows()[hwnd] = HostedWindow{cls->second.proc, cs->hwndParent, cs->id};
    if (cs->hwndParent) Children()[{cs->hwndParent, cs->id}] = hwnd;
    // The creation parameter carries the widget; the class procedure gets
    // the caller's own parameter.
    const auto* create = static_cast<const HostCreateParams*>(cs->lpCreateParams);
    if (create && create->widget) BindWidget(hwnd, create->widget);
    // The copy lives only for this call; the class procedure must not keep a pointer to it.
    CREATESTRUCT inner = *cs;
    inner.lpCreateParams = create ? create->param : nullptr;
    return cls->second.proc(hwnd, msg, wParam, reinterpret_cast<LPARAM>(&inner));
  }
  auto it = Windows().find(hwnd);
  if (it == Windows().end()) return DefWindowProc(hwnd, msg, wParam, lParam);
  // A copy, not the iterator: the procedure may destroy the window, and the nested WM_DESTROY then
  // erases this entry while the outer call is still running.
  HostedWindow window = it->second;
  LRESULT result = window.proc(hwnd, msg, wParam, lParam);
  // Cleaning up after the procedure lets it still reach its widget, children and timers while it
  // handles WM_DESTROY.
  if (msg == WM_DESTROY) {
    KillTimersOf(hwnd);
    Windows().erase(hwnd);
    auto child = Children().find({window.parent, window.id});
    // A newer child may have taken the same parent and id; its entry must stay.
    if (child != Children().end() && child->second == hwnd) Children().erase(child);
    // Fetched before UnbindWidget, after which the lookup would find nothing.
    QWidget* widget = WidgetOf(hwnd);
    UnbindWidget(hwnd);
    if (widget) {
      widget->hide();
      // Deferred, as the destruction may have begun in one of this widget's own event handlers.
      widget->deleteLater();
    }
  }
  return result;
}

std::atomic<bool> g_wakePending{false};
bool g_inEventLoop = false;
bool g_quitReceived = false;
int g_quitCode = 0;

}  // namespace

bool RegisterHostedClass(const char* name, WNDPROC proc, WidgetFactory factory) {
  if (!name || !proc) return false;
  // Refuses a name already in the table, including one that has only a widget factory so far.
  if (Classes().count(name)) return false;
  if (!RegisterClass(name, HostProc)) return false;
  Classes()[name] = HostedClass{proc, std::move(factory), true};
  return true;
}

// Replaces the factory of a known class, or enters a new one that is not hosted. Widgets that
// exist already are not affected.
void SetClassWidgetFactory(const char* name, WidgetFactory factory) {
  auto& cls = Classes()[name];
  cls.factory = std::move(factory);
}

void UnregisterHostedClasses() {
  auto& classes = Classes();
  for (auto it = classes.begin(); it != classes.end();) {
    if (it->second.hosted) {
      UnregisterClass(it->first.c_str());
      it = classes.erase(it);
    } else {
      ++it;
    }
  }
}

// Hosted classes get their widget first and HostProc binds it during creation; other classes get
// the window first and the widget afterwards. The owner only supplies a Qt parent when `parent` is
// null, and a parent without a client widget makes the call fail.
HWND CreateHostedWindow(const char* className, HWND parent, int id, int x, int y, int w, int h,
                        unsigned style, bool visible, HWND owner) {
  auto cls = Classes().find(className ? className : "");
  QWidget* ownerWidget = WidgetOf(owner) ? WidgetOf(owner)->window() : nullptr;
  QWidget* parentWidget = parent ? ClientWidgetOf(parent) : ownerWidget;
  if (parent && !parentWidget) return nullptr;
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  QWidget* widget = nullptr;
  HWND hwnd = nullptr;
  if (cls != Classes().end() && cls->second.hosted) {
    // The widget has its place before WM_CREATE, so the procedure can size
    // children from it there, and keeps what the procedure made of it.
    widget = cls->second.factory ? cls->second.factory(parentWidget, style) : nullptr;
    if (widget) widget->setGeometry(x, y, w, h);
    HostCreateParams create{widget, nullptr};
    hwnd = CreateWindow(className, parent, id, &create);
    if (!hwnd) {
      delete widget;
      return nullptr;
    }
    if (widget) {
      RECT rc;
      // The geometry was set before the window existed, so its recorded client size can still
      // differ from the widget's and is brought into line here.
      if (GetClientRect(hwnd, &rc) && (rc.right != widget->width() || rc.bottom != widget->height()))
        SetClientSize(hwnd, widget->width(), widget->height());
    }
  } else {
    hwnd = CreateWindow(className, parent, id);
    if (!hwnd) return nullptr;
    // HostProc does not run for these classes, so the child is entered here for GetDlgItem.
    if (parent) Children()[{parent, id}] = hwnd;
    if (cls != Classes().end() && cls->second.factory) {
      widget = cls->second.factory(parentWidget, style);
      // Binding must come before MoveWindow, which does nothing for a window without a widget.
      BindWidget(hwnd, widget);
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
  // The right and bottom edges are exclusive. They are computed from the size because
  // QRect::right() and bottom() lie one pixel short: left 0 and width 800 give 799.
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Links both ways: the table leads from handle to widget, and the property leads back for HwndOf.
// UnbindWidget has to undo both.
void BindWidget(HWND hwnd, QWidget* widget) {
  if (!widget) return;
  Widgets()[hwnd] = widget;
  widget->setProperty("zebHwnd", QVariant::fromValue(reinterpret_cast<quintptr>(hwnd)));
}

void UnbindWidget(HWND hwnd) {
  auto it = Widgets().find(hwnd);
  if (it == Widgets().end()) return;
  if (it->second) it->second->setProperty("zebHwnd", QVariant());
  Widgets().erase(it);
}

QWidget* WidgetOf(HWND hwnd) {
  auto it = Widgets().find(hwnd);
  return it == Widgets().end() ? nullptr : it->second.data();
}

HWND HwndOf(const QWidget* widget) {
  if (!widget) return nullptr;
  QVariant v = widget->property("zebHwnd");
  return v.isValid() ? reinterpret_cast<HWND>(v.value<quintptr>()) : nullptr;
}

// Children of a main window belong in its central widget, beside the menu bar and not under it;
// the result is null while there is no central widget.
QWidget* ClientWidgetOf(HWND hwnd) {
  QWidget* widget = WidgetOf(hwnd);
  if (auto* main = qobject_cast<QMainWindow*>(widget)) return main->centralWidget();
  return widget;
}

HWND GetDlgItem(HWND parent, int id) {
  auto it = Children().find({parent, id});
  // An entry can outlive its window when the class is not hosted, so the handle is checked before
  // it is returned.
  return it == Children().end() || !IsWindow(it->second) ? nullptr : it->second;
}

void MoveWindow(HWND hwnd, int x, int y, int w, int h) {
  QWidget* widget = WidgetOf(hwnd);
  if (!widget) return;
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  widget->setGeometry(x, y, w, h);
  RECT rc;
  // Read after setGeometry, so a size already recorded by a resize event is not set a second time.
  bool known = GetClientRect(hwnd, &rc);
  if (known && (rc.right != w || rc.bottom != h))
    SetClientSize(hwnd, w, h);
}

RECT GetWindowRect(HWND hwnd) {
  RECT r;
  QWidget* widget = WidgetOf(hwnd);
  if (!widget) return r;
  // A top-level window is measured with its frame; a child has none, so its corner is translated
  // to screen coordinates.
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
  if (widget->hasHeightForWidth()) return widget->heightForWidth(std::max(width, 0));
  return widget->height();
}

void EnableWindow(HWND hwnd, bool enable) {
  if (QWidget* widget = WidgetOf(hwnd)) widget->setEnabled(enable);
}

bool IsWindowEnabled(HWND hwnd) {
  QWidget* widget = WidgetOf(hwnd);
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
    case SW_SHOWFULLSCREEN: widget->showFullScreen(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: widget->showMinimized(); break;
    case SW_RESTORE:
    case SW_SHOWNORMAL: widget->showNormal(); break;
    default: widget->show(); break;
  }
}

bool IsZoomed(HWND hwnd) {
  QWidget* widget = WidgetOf(hwnd);
  // Qt keeps the maximized flag on a window that is minimized, so that state has to be excluded.
  return widget && (widget->windowState() & Qt::WindowMaximized) &&
         !(widget->windowState() & Qt::WindowMinimized);
}

void ShowMenuBar(HWND hwnd, bool show) {
  // menuWidget() returns null when there is no menu bar, whereas menuBar() would create an empty
  // one.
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
  // The limit counts a terminating zero as Win32 does, so 5 keeps at most 4 bytes; 0 means no
  // limit.
  if (maxBytes > 0 && s.size() > maxBytes - 1) s.resize(maxBytes - 1);
  return s;
}

void SetTimer(HWND hwnd, uintptr_t id, int ms) {
  // Setting an id again replaces its timer, so there is at most one for each window and id.
  KillTimer(hwnd, id);
  if (!IsWindow(hwnd)) return;
  // Owned by the application, not the widget, so it may briefly outlive the window; the check in
  // the timeout covers that.
  auto* timer = new QTimer(qApp);
  timer->setInterval(ms);
  QObject::connect(timer, &QTimer::timeout, [hwnd, id] {
    if (IsWindow(hwnd)) SendMessage(hwnd, WM_TIMER, id, 0);
  });
  Timers()[{hwnd, id}] = timer;
  timer->start();
}

void KillTimer(HWND hwnd, uintptr_t id) {
  auto it = Timers().find({hwnd, id});
  if (it == Timers().end()) return;
  if (it->second) {
    // deleteLater leaves the timer alive until the event loop runs, so without the stop it could
    // fire once more.
    it->second->stop();
    it->second->deleteLater();
  }
  Timers().erase(it);
}

bool HasTimer(HWND hwnd, uintptr_t id) { return Timers().count({hwnd, id}) > 0; }

struct DropFiles {
  std::vector<std::string> names;
};

// The caller owns the result and releases it with DragFinish.
HDROP MakeDrop(std::vector<std::string> names) { return new DropFiles{std::move(names)}; }

unsigned DragQueryFile(HDROP drop, unsigned index, char* buffer, size_t size) {
  if (!drop) return 0;
  // As in Win32, this index asks for the number of files. A null buffer asks for a name's length
  // without its terminator.
  if (index == 0xFFFFFFFFu) return static_cast<unsigned>(drop->names.size());
  if (index >= drop->names.size()) return 0;
  const std::string& name = drop->names[index];
  if (!buffer || size == 0) return static_cast<unsigned>(name.size());
  // Leaves room for the terminator: a name of 10 bytes in a buffer of 8 is cut to 7.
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

void InstallMessagePump() {
  SetPostWakeHook([] {
    // Of many posts only the first queues a pump; the flag is atomic so that posts from several
    // threads agree on which one that is.
    if (g_wakePending.exchange(true)) return;
    QMetaObject::invokeMethod(
        qApp,
        [] {
          // Cleared before pumping, so a message posted during the drain queues another wake.
          // Cleared afterwards, that wake would be lost and the message would wait.
          g_wakePending = false;
          PumpPostedMessages();
        },
        Qt::QueuedConnection);
  });
}

int RunEventLoop() {
  // A WM_QUIT pumped before the loop began would otherwise go unnoticed. The flag stays set until
  // ResetQuit, so later calls return at once too.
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

}  // namespace zebview
