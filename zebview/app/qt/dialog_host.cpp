#include "zebview/app/qt/dialog_host.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <algorithm>

#include "zebview/app/player/common_controls.h"
#include "zebview/app/qt/host.h"

namespace zebview {
namespace {

class HostDialog : public QDialog {
 public:
  HostDialog(QWidget* owner, const DialogTemplate& tpl) : QDialog(owner) {
    // A title bar with only a close button: a window manager then offers
    // neither minimise nor maximise (the size is fixed, too).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QString::fromUtf8(tpl.caption));
    setAttribute(Qt::WA_DeleteOnClose, false);
  }

  void reject() override {
    // Esc: the dialog procedure decides.
    if (HWND self = HwndOf(this)) SendMessage(self, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    HWND self = HwndOf(this);
    if (self && !SendMessage(self, WM_CLOSE, 0, 0) && IsWindow(self))
      SendMessage(self, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
  }
};

// What a dialog window learns at its creation: its dialog procedure.
struct DialogCreateData {
  WNDPROC proc = nullptr;
};

// The procedure of a dialog window: the dialog procedure it was created
// with, kept by the host with the window.
LRESULT DialogClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    const auto* data = cs ? static_cast<const DialogCreateData*>(cs->lpCreateParams) : nullptr;
    SetHostProc(hwnd, data ? data->proc : nullptr);
    return 0;
  }
  WNDPROC proc = HostProcOf(hwnd);
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

std::vector<HWND>& ModalStack() {
  static auto* stack = new std::vector<HWND>;
  return *stack;
}

int DluX(const QFontMetrics& fm, int x) {
  static const QString letters =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  int base = (fm.horizontalAdvance(letters) / 26 + 1) / 2;
  return (x * base + 2) / 4;
}

int DluY(const QFontMetrics& fm, int y) { return (y * fm.height() + 4) / 8; }

HWND CreateFromTemplate(const DialogTemplate& tpl, HWND owner, WNDPROC dialogProc) {
  InitCommonControls();
  // Registered on first use; a second registration of the name just fails.
  RegisterHostedClass(tpl.name, DialogClassProc, nullptr);
  QWidget* ownerWidget = WidgetOf(owner);
  if (ownerWidget) ownerWidget = ownerWidget->window();
  auto* dialog = new HostDialog(ownerWidget, tpl);
  QFontMetrics fm(dialog->font());

  // The dialog class is hosted without a factory: the dialog is its widget.
  DialogCreateData data{dialogProc};
  HWND hwnd = CreateWindowWithWidget(tpl.name, nullptr, 0, dialog, &data);
  if (!hwnd) return nullptr;

  // Wide enough for the whole title beside the frame's icon and button
  // (title bars use a bold face of about this size).
  QFont titleFont = dialog->font();
  titleFont.setBold(true);
  int titleWidth = QFontMetrics(titleFont).horizontalAdvance(QString::fromUtf8(tpl.caption)) * 5 / 4 + 7 * fm.height();
  dialog->setFixedSize(std::max(DluX(fm, tpl.cx), titleWidth), DluY(fm, tpl.cy));
  if (tpl.centred) {
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
  } else {
    QPoint origin;
    if (QWidget* client = ClientWidgetOf(owner)) origin = client->mapToGlobal(QPoint(0, 0));
    QPoint at = origin + QPoint(DluX(fm, tpl.x), DluY(fm, tpl.y));
    // Wholly on the owner's screen, also when the owner stands at its edge.
    // Its frame is not known before it is shown: count the owner's.
    QSize frame = ownerWidget ? ownerWidget->frameGeometry().size() - ownerWidget->size() : QSize();
    Point p = KeepInside(at.x(), at.y(), dialog->width() + frame.width(),
                         dialog->height() + frame.height(), ScreenAreaOf(owner));
    dialog->move(p.x, p.y);
  }

  HWND previous = nullptr;
  for (const DialogItem& item : tpl.items) {
    HWND child = CreateHostedWindow(item.className, hwnd, item.id, DluX(fm, item.x),
                                    DluY(fm, item.y), DluX(fm, item.cx), DluY(fm, item.cy),
                                    item.style);
    if (!child) continue;
    QWidget* widget = WidgetOf(child);
    if (auto* label = qobject_cast<QLabel*>(widget); label && (item.style & 0xf) == SS_ICON) {
      QIcon icon(QString::fromUtf8(item.text));
      label->setPixmap(icon.pixmap(QSize(32, 32)));
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    } else if (item.text) {
      SetWindowText(child, item.text);
      // Our fonts run wider than the ones the dialog units were chosen for:
      // a text may grow to the right as far as the dialog's edge.
      if (auto* text = qobject_cast<QLabel*>(widget)) {
        int room = dialog->width() - text->x() - DluX(fm, 2);
        int need = text->sizeHint().width();
        if (need > text->width()) text->resize(std::max(text->width(), std::min(need, room)), text->height());
      }
    }
    // A label's mnemonic moves the focus to the item after it.
    if (auto* label = qobject_cast<QLabel*>(WidgetOf(previous)))
      if (label->text().contains('&')) {
        label->setTextFormat(Qt::AutoText);
        label->setBuddy(widget);
      }
    previous = child;
  }
  return hwnd;
}

}  // namespace

HWND CreateDialogParam(const DialogTemplate& tpl, HWND owner, WNDPROC dialogProc) {
  HWND hwnd = CreateFromTemplate(tpl, owner, dialogProc);
  if (!hwnd) return nullptr;
  SendMessage(hwnd, WM_INITDIALOG, 0, 0);
  return hwnd;
}

int DialogBoxParam(const DialogTemplate& tpl, HWND owner, WNDPROC dialogProc) {
  HWND hwnd = CreateFromTemplate(tpl, owner, dialogProc);
  if (!hwnd) return -1;
  auto* dialog = static_cast<QDialog*>(WidgetOf(hwnd));
  dialog->setModal(true);
  SendMessage(hwnd, WM_INITDIALOG, 0, 0);
  ModalStack().push_back(hwnd);
  int result = dialog->exec();
  ModalStack().pop_back();
  DestroyWindow(hwnd);
  return result;
}

void EndDialog(HWND dialog, int result) {
  if (auto* d = qobject_cast<QDialog*>(WidgetOf(dialog))) d->done(result);
}

void SetDlgItemText(HWND dialog, int id, const std::string& text) {
  SetWindowText(GetDlgItem(dialog, id), text);
}

std::string GetDlgItemText(HWND dialog, int id, size_t maxBytes) {
  return GetWindowText(GetDlgItem(dialog, id), maxBytes);
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessage(item, msg, wParam, lParam) : 0;
}

HWND ActiveModalDialog() { return ModalStack().empty() ? nullptr : ModalStack().back(); }

}  // namespace zebview
