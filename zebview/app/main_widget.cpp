#include "zebview/app/main_widget.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIcon>
#include <QMainWindow>
#include <QMimeData>
#include <QShortcut>
#include <QUrl>
#include <filesystem>

#include "zebview/app/app_state.h"
#include "zebview/app/host.h"
#include "zebview/app/main_window.h"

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
    };
    for (const auto& key : keys) {
      auto* shortcut = new QShortcut(key.keys, this);
      shortcut->setContext(Qt::WindowShortcut);
      shortcut->setAutoRepeat(true);
      const int command = key.command;
      connect(shortcut, &QShortcut::activated, this, [this, command] {
        HWND self = HwndOf(this);
        if (!self || !IsWindow(self)) return;
        if (MenuItemAction(self, command) && !IsMenuItemEnabled(self, command)) return;
        SendMessage(self, WM_COMMAND, MAKEWPARAM(command, 0), 0);
      });
    }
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
};

}  // namespace

// The open dialog: an existing file, "ZEB file (*.zeb)" selected first.
bool RunOpenDialog(QWidget* owner, const std::string& folder, std::string* path) {
  QFileDialog dialog(owner);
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

QWidget* MakeMainWidget(const std::vector<MenuItem>& menu) { return new MainWidget(menu); }

}  // namespace zebview
