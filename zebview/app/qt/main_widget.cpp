#include "zebview/app/player/widgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <filesystem>

#include "zebview/app/player/app_state.h"
#include "zebview/app/player/frame_window.h"
#include "zebview/app/player/main_window.h"
#include "zebview/app/player/panel.h"
#include "zebview/app/player/volume_popup.h"
#include "zebview/app/qt/control_view.h"
#include "zebview/app/qt/host.h"
#include "zebview/app/qt/menu.h"
#include "zebview/engine/protocol.h"

namespace zebview {
namespace {

// The main window's client area: its size changes are the window's WM_SIZE.
class ClientArea : public QWidget {
 public:
  using QWidget::QWidget;
  std::function<void()> onResize;

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (onResize) onResize();
  }
};

class MainWidget : public QMainWindow {
 public:
  explicit MainWidget(const std::vector<MenuItem>& menu) {
    auto* client = new ClientArea(this);
    client->onResize = [this] { SendSize(); };
    setCentralWidget(client);
    QIcon icon;
    icon.addFile(QStringLiteral(":/zebview/main.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/zebview/main16.png"), QSize(16, 16));
    setWindowIcon(icon);
    setWindowTitle(QString::fromUtf8(szAppTitle));
    SetMenu(this, menu);
    // The keys of the window: each is a command of the window procedure.
    // A key whose menu item is greyed does nothing.
    const struct {
      QKeySequence keys;
      int command;
    } keys[] = {
        {Qt::Key_Space, IDM_PLAYPAUSE},      {Qt::Key_Left, IDM_REWIND},
        {Qt::Key_Right, IDM_FORWARD},        {Qt::Key_Home, IDM_FIRSTFRAME},
        {QKeySequence(Qt::CTRL | Qt::Key_O), IDM_OPEN},
        {QKeySequence(Qt::CTRL | Qt::Key_W), IDM_CLOSE},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), IDM_EXIT},
        {Qt::Key_Up, IDM_VOLUMEUP},          {Qt::Key_Down, IDM_VOLUMEDOWN},
        {Qt::Key_F11, IDM_FULLSCREEN},       {Qt::Key_Escape, IDM_LEAVEFULLSCREEN},
        {Qt::Key_Period, IDM_NEXTFRAME},     {Qt::Key_Comma, IDM_PREVFRAME},
        {Qt::Key_M, IDM_MUTE},               {Qt::Key_S, IDM_SAVEPICTURE},
    };
    for (const auto& key : keys) {
      auto* shortcut = new QShortcut(key.keys, this);
      shortcut->setContext(Qt::WindowShortcut);
      const int command = key.command;
      // Held, Left and Right step at the pace of the held button (the main
      // window's timer, until the key is released), not at the keyboard's
      // repeat rate; the first repeat waits a little, so a tap steps once.
      const bool held = command == IDM_REWIND || command == IDM_FORWARD;
      shortcut->setAutoRepeat(!held);
      connect(shortcut, &QShortcut::activated, this, [this, command, held] {
        HWND self = HwndOf(this);
        if (!self || !IsWindow(self)) return;
        if (MenuItemAction(self, command) && !IsMenuItemEnabled(self, command)) return;
        SendMessage(self, WM_COMMAND, MAKEWPARAM(command, 0), 0);
        if (held && IsWindow(self)) SetTimer(self, static_cast<uintptr_t>(command), kHeldDelayMs);
      });
    }
    qApp->installEventFilter(this);
    frameWatch_.setInterval(50);
    connect(&frameWatch_, &QTimer::timeout, this, [this] { CheckFrame(); });
  }

  // A window manager frames the window some time after it is shown; until
  // then the frame's size is not known, and a size clamped to the screen
  // may have put the title bar off it. Once the frame is there the main
  // window checks again (ZVM_FRAMED); without a window manager nothing comes.
  void WatchForFrame() {
    if (framed_ || frameWatch_.isActive()) return;
    frameTries_ = 0;
    frameWatch_.start();
  }
  void CheckFrame() {
    HWND self = HwndOf(this);
    if (framed_ || !self || !isVisible() || ++frameTries_ > kFrameTries) {
      frameWatch_.stop();
      return;
    }
    if (frameGeometry() == geometry()) return;
    framed_ = true;
    frameWatch_.stop();
    SendMessage(self, ZVM_FRAMED, 0, 0);
  }

  // WM_SIZE with the kind of change and the client size (0 x 0 minimized).
  void SendSize() {
    HWND self = HwndOf(this);
    if (!self) return;
    WPARAM kind = SIZE_RESTORED;
    int w = centralWidget()->width(), h = centralWidget()->height();
    if (windowState() & Qt::WindowMinimized) {
      kind = SIZE_MINIMIZED;
      w = h = 0;
    } else if (windowState() & Qt::WindowMaximized) {
      kind = SIZE_MAXIMIZED;
    }
    SendMessage(self, WM_SIZE, kind, MAKELPARAM(static_cast<unsigned>(w), static_cast<unsigned>(h)));
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QMainWindow::showEvent(event);
    WatchForFrame();
  }

  void changeEvent(QEvent* event) override {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) SendSize();
  }

  void closeEvent(QCloseEvent* event) override {
    HWND self = HwndOf(this);
    if (!self) return;  // already destroyed: let it close
    event->ignore();
    SendMessage(self, WM_CLOSE, 0, 0);
  }

  void dragEnterEvent(QDragEnterEvent* event) override {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
  }

  void dropEvent(QDropEvent* event) override {
    std::vector<std::string> names;
    for (const QUrl& url : event->mimeData()->urls())
      if (url.isLocalFile()) names.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    if (names.empty() || !HwndOf(this)) return;
    event->acceptProposedAction();
    // Handled once the drop is over, as a posted message would be: opening
    // may show a message box, and a modal loop inside the drop would keep
    // the program the files came from waiting for the drop's answer.
    QMetaObject::invokeMethod(
        this,
        [this, names = std::move(names)]() mutable {
          HWND self = HwndOf(this);
          if (self && IsWindow(self))
            SendMessage(self, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(std::move(names))), 0);
        },
        Qt::QueuedConnection);
  }

  // A held Left or Right ends with its release, or when the window loses
  // the keyboard.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyRelease) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (!key->isAutoRepeat() && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right))
        EndHeldSteps(key->key() == Qt::Key_Left ? IDM_REWIND : IDM_FORWARD);
    } else if (event->type() == QEvent::WindowDeactivate && watched == this) {
      EndHeldSteps(IDM_REWIND);
      EndHeldSteps(IDM_FORWARD);
    }
    return QMainWindow::eventFilter(watched, event);
  }
  void EndHeldSteps(int command) {
    HWND self = HwndOf(this);
    if (self && IsWindow(self)) KillTimer(self, static_cast<uintptr_t>(command));
  }

  static constexpr int kFrameTries = 60;  // 3 s
  static constexpr int kHeldDelayMs = 300;
  QTimer frameWatch_;
  int frameTries_ = 0;
  bool framed_ = false;
};

// The picture area: black. The wheel over it changes the volume, a
// double-click toggles full screen (both also over the picture, which
// passes mouse events on); the main window does both.
class FrameWidget : public QWidget {
 public:
  explicit FrameWidget(QWidget* parent) : QWidget(parent) {
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
  }

 protected:
  void wheelEvent(QWheelEvent* event) override {
    wheel_ += event->angleDelta().y();
    for (; wheel_ >= 120; wheel_ -= 120) ToMain(IDM_VOLUMEUP);
    for (; wheel_ <= -120; wheel_ += 120) ToMain(IDM_VOLUMEDOWN);
    event->accept();
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) ToMain(IDM_FULLSCREEN);
    event->accept();
  }

 private:
  void ToMain(int command) {
    HWND main = GetParent(HwndOf(this));
    if (main && IsWindow(main)) SendMessage(main, WM_COMMAND, MAKEWPARAM(command, 0), 0);
  }
  int wheel_ = 0;
};

// The pop-up's widget: a frameless, topmost pop-up with a raised border.
// Qt closes a pop-up when it loses activation (a click elsewhere, another
// window taking the focus, Esc); that reaches the procedure as deactivation.
class VolumeWidget : public QFrame {
 public:
  explicit VolumeWidget(QWidget* owner) : QFrame(owner, Qt::Popup) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    Deactivated();
  }

 private:
  void Deactivated() {
    HWND self = HwndOf(this);  // none once the window is being destroyed
    if (self && IsWindow(self)) SendMessage(self, WM_ACTIVATE, WA_INACTIVE, 0);
  }
};

// The panel: a plain area for the toolbar, in the window's colour.
QWidget* MakePanelWidget(QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setAutoFillBackground(true);
  return panel;
}

}  // namespace

// The open dialog: an existing file, "ZEB file (*.zeb)" selected first.
bool RunOpenDialog(HWND owner, const std::string& folder, std::string* path) {
  QFileDialog dialog(WidgetOf(owner));
  if (!folder.empty() && std::filesystem::is_directory(folder))
    dialog.setDirectory(QFile::decodeName(QByteArray::fromStdString(folder)));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(QString::fromUtf8(kOpenFilters).split(QStringLiteral(";;")));
  // "*.*" means every file, also the ones without a dot in their name.
  auto allFiles = [&dialog](const QString& chosen) {
    if (!chosen.endsWith(QStringLiteral("(*.*)"))) return;
    if (auto* model = dialog.findChild<QFileSystemModel*>()) model->setNameFilters({QStringLiteral("*")});
  };
  // Queued, so that it comes after the dialog has applied the pattern itself.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, allFiles, Qt::QueuedConnection);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  *path = QFile::encodeName(dialog.selectedFiles().first()).toStdString();
  return true;
}

}  // namespace zebview

bool RegisterWindowClass() {
  using zebview::RegisterHostedClass;
  // The player control shows its picture in a view of ours.
  zebview::SetClassWidgetFactory(kZebControlClass, [](QWidget* parent, unsigned) {
    return new zebview::ControlView(parent);
  });
  if (!RegisterHostedClass(kMainClass, WindowProc,
                           [](QWidget*, unsigned) { return new zebview::MainWidget(MainMenu()); }))
    return false;
  if (!RegisterHostedClass(kFrameClass, FrameWindowProc,
                           [](QWidget* parent, unsigned) { return new zebview::FrameWidget(parent); }))
    return false;
  if (!RegisterHostedClass(kVolumeClass, VolumeWindowProc,
                           [](QWidget* owner, unsigned) { return new zebview::VolumeWidget(owner); }))
    return false;
  if (!RegisterHostedClass(kPanelClass, PanelWindowProc,
                           [](QWidget* parent, unsigned) { return zebview::MakePanelWidget(parent); }))
    return false;
  return true;
}

static void InitResourcesOnce() { Q_INIT_RESOURCE(zebview); }

namespace zebview {

void InitResources() {
  static bool done = false;
  if (!done) InitResourcesOnce();
  done = true;
}

}  // namespace zebview
