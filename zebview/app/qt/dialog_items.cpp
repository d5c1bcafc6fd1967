// The plain dialog items: edit (QLineEdit; EN_CHANGE as its text changes),
// static (QLabel, plain text) and button (QPushButton; BN_CLICKED).
#include "zebview/app/qt/common_controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "zebview/app/qt/host.h"

namespace zebview {
namespace {

void NotifyCommand(QWidget* widget, unsigned code) {
  HWND self = HwndOf(widget);
  HWND parent = GetParent(self);
  if (parent)
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(GetDlgCtrlID(self)), code),
                reinterpret_cast<LPARAM>(self));
}

LRESULT PlainControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

bool RegisterDialogItemClasses() {
  bool ok = true;
  ok &= RegisterHostedClass(EDIT_CLASS, PlainControlProc, [](QWidget* parent, unsigned) {
    auto* edit = new QLineEdit(parent);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] { NotifyCommand(edit, EN_CHANGE); });
    return edit;
  });
  ok &= RegisterHostedClass(STATIC_CLASS, PlainControlProc, [](QWidget* parent, unsigned) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
  });
  ok &= RegisterHostedClass(BUTTON_CLASS, PlainControlProc, [](QWidget* parent, unsigned style) {
    auto* button = new QPushButton(parent);
    // Only a default push button answers Enter from anywhere in its dialog.
    button->setAutoDefault(false);
    if (style & BS_DEFPUSHBUTTON) button->setDefault(true);
    QObject::connect(button, &QPushButton::clicked, button,
                     [button] { NotifyCommand(button, BN_CLICKED); });
    return button;
  });
  return ok;
}

}  // namespace zebview
