// Form1's event handlers, image loading, hex views, dialogs and messages.
#include "pinswap/form/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <climits>

#include "pinswap/core/hex_view.h"
#include "pinswap/core/image_file.h"
#include "pinswap/core/messages.h"
#include "pinswap/form/gauge.h"

#ifndef PINSWAP_VERSION
// Must stay a string literal, because AboutText joins it to the program name by literal
// concatenation.
#define PINSWAP_VERSION "0"
#endif

namespace pinswap {

// The core functions take file names as std::string; QFile::encodeName gives the bytes that Qt
// itself uses for a name on this platform.
std::string LocalPath(const QString& name) { return QFile::encodeName(name).toStdString(); }

QStringList NameFiltersOf(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    const QString& pattern = parts[i + 1];
    // Descriptions that already name their pattern are shown as they are.
    filters << (description.endsWith("(" + pattern + ")") ? description
                                                            : description + " (" + pattern + ")");
  }
  return filters;
}

// The order matters: the widgets must exist before ConnectEvents uses them, and Form_Load comes
// last, so text and scroll changes it makes already reach their handlers.
Form1::Form1(QWidget* parent) : QWidget(parent) {
  BuildUi();
  ConnectEvents();
  Form_Load();
}

Form1::~Form1() = default;

void Form1::ConnectEvents() {
  // Unlike "activated", textChanged also comes when the program sets a different text, so
  // SearchFile_Click passes through Text1_Change as well.
  connect(Text1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });
  connect(SearchFile, &QPushButton::clicked, this, [this] { SearchFile_Click(); });
  connect(RefreshSize, &QPushButton::clicked, this, [this] { RefreshSize_Click(); });
  // "activated" comes with every choice the user makes, also of the entry
  // already chosen; the window's own selections call the handlers directly.
  connect(ROMType, &QComboBox::activated, this, [this] { ROMType_Click(); });
  connect(AddressSize, &QComboBox::activated, this, [this] { AddressSize_Click(); });
  connect(BlockSize, &QComboBox::activated, this, [this] { BlockSize_Click(); });
  connect(BlockOrder, &QComboBox::activated, this, [this] { BlockOrder_Click(); });
  connect(Encode, &QPushButton::clicked, this, [this] { Encode_Click(); });
  connect(Decode, &QPushButton::clicked, this, [this] { Decode_Click(); });
  connect(SaveConfig, &QPushButton::clicked, this, [this] { SaveConfig_Click(); });
  connect(OpenConfig, &QPushButton::clicked, this, [this] { OpenConfig_Click(); });
  connect(About, &QPushButton::clicked, this, [this] { About_Click(); });
  connect(Learn, &QPushButton::clicked, this, [this] { Learn_Click(); });
  // valueChanged also comes when code moves the bar; ShowHexView counts on this when it sends the
  // bar back to 0.
  connect(ScrollROM, &QScrollBar::valueChanged, this, [this] { ScrollROM_Change(); });
  connect(ScrollEPROM, &QScrollBar::valueChanged, this, [this] { ScrollEPROM_Change(); });
}

void Form1::closeEvent(QCloseEvent* event) {
  // A conversion runs inside this window's event handling; the window stays
  // until it has finished.
  if (converting_)
    event->ignore();
  else
    QWidget::closeEvent(event);
}

// --- Image file -----------------------------------------------------------

void Form1::Text1_Change() {
  // An edited name has not been examined yet, so the image type stays locked until
  // RefreshSize_Click accepts the file. The loaded images and RomFileName are left as they are and
  // still belong to the earlier file.
  RefreshSize->setEnabled(!Text1->text().isEmpty());
  ROMType->setEnabled(false);
  UpdateActionButtons();
}

// A cancelled dialog returns an empty name and changes nothing. The refresh is called directly
// because setting the same text again emits no signal, and the file should still be read again.
void Form1::SearchFile_Click() {
  const QString name = AskFileName("rom", kRomFilter, "Abrir ROM", RomFileName, false);
  if (name.isEmpty()) return;
  Text1->setText(name);
  RefreshSize_Click();
}

// Accepts the typed name in steps: the file must be examinable, then its length must be
// acceptable. Either refusal leaves ROMType disabled and keeps the previous ROMSize text,
// RomFileName and images.
void Form1::RefreshSize_Click() {
  ROMType->setEnabled(false);
  uint64_t length = 0;
  if (!ExamineFile(LocalPath(Text1->text()), length)) {
    UpdateActionButtons();
    ShowMessage(QMessageBox::Critical, kErrorTitle, kMsgInvalidFile);
    return;
  }
  if (const std::string refused = ImageLengthMessage(length); !refused.empty()) {
    ShowMessage(QMessageBox::Critical, kErrorTitle, QString::fromStdString(refused));
    UpdateActionButtons();
    return;
  }
  ROMSize->setText(QString::number(length / 1024) + " kB");
  ROMType->setEnabled(true);
  // Set before LoadImage, which reads from RomFileName and not from the text box.
  RomFileName = Text1->text();
  LoadImage();
  UpdateActionButtons();
}

void Form1::ROMType_Click() {
  UpdateActionButtons();
  LoadImage();
}

// Fills one side from the file and empties the other: entry 0 reads it as the ROM, entry 1 as the
// EPROM image. With no entry chosen (index -1) both are emptied. Both views are redrawn each time,
// so the emptied side does not keep showing old bytes.
void Form1::LoadImage() {
  switch (ROMType->currentIndex()) {
    case 0:
      RomImage = ReadImageFile(RomFileName);
      EpromImage.clear();
      break;
    case 1:
      RomImage.clear();
      EpromImage = ReadImageFile(RomFileName);
      break;
    default:
      RomImage.clear();
      EpromImage.clear();
      break;
  }
  ShowHexView(ROMDump, ScrollROM, RomImage, 0);
  ShowHexView(EPROMDump, ScrollEPROM, EpromImage, 0);
}

std::vector<uint8_t> Form1::ReadImageFile(const QString& name) {
  std::vector<uint8_t> image;
  // The pinswap:: prefix is needed: inside the class the plain name finds this member function,
  // which hides the core function of the same name.
  const ImageReadResult r = pinswap::ReadImageFile(LocalPath(name), image);
  if (r != ImageReadResult::Ok) ShowMessage(QMessageBox::Critical, kErrorTitle, ImageReadMessage(r));
  return image;
}

// --- Mapping lists ----------------------------------------------------------

void Form1::AddressSize_Click() {
  // List entries count from 0, so entry 14 stands for 15 address lines.
  ResetLineLists(AddressSize->currentIndex() + 1);
  UpdateSaveConfigButton();
  UpdateActionButtons();
}

void Form1::BlockSize_Click() {
  UpdateSaveConfigButton();
  UpdateActionButtons();
}

void Form1::BlockOrder_Click() {
  UpdateSaveConfigButton();
  UpdateActionButtons();
}

// An entry's index is taken as the EPROM line number. A list without a choice gives -1, which
// CheckWiring refuses for a line that is in use.
void Form1::CaptureLineMaps() {
  for (int k = 0; k < kDataLines; ++k) DataLineMap[k] = Combo1[k]->currentIndex();
  for (int k = 0; k < kMaxAddressLines; ++k) AddressLineMap[k] = Combo2[k]->currentIndex();
}

// Builds the settings afresh from the lists: AddressSize entry 14 and BlockSize entry 5 give 15
// lines and 32 kB blocks. All 24 address entries are copied, but those at and above AddressLines
// play no part in MapAddress.
MappingSettings Form1::CurrentSettings() {
  MappingSettings s;
  s.AddressLines = AddressSize->currentIndex() + 1;
  s.BlockSizeKB = BlockSizeKBOf(BlockSize->currentIndex());
  s.BlockOrderIndex = BlockOrder->currentIndex();
  // Must come before the two copies below, which would otherwise take the maps of an earlier
  // capture.
  CaptureLineMaps();
  s.DataLineMap = DataLineMap;
  s.AddressLineMap = AddressLineMap;
  s.comment = Comments->text().toStdString();
  return s;
}

// --- Hex views --------------------------------------------------------------

void Form1::ShowHexView(QPlainTextEdit* view, QScrollBar* scroll, const std::vector<uint8_t>& image,
                        uint64_t start) {
  // start is a byte offset, while the scroll bar counts rows of 16 bytes. An empty image clears
  // the view and disables the bar.
  const uint64_t n = image.size();
  if (n == 0) {
    view->clear();
    scroll->setEnabled(false);
    return;
  }
  scroll->setEnabled(true);
  // Scroll bars work in int, so the maximum is capped before the cast narrows it.
  const int maximum = static_cast<int>(std::min<int64_t>(HexScrollMaximum(n), INT_MAX));
  // A position beyond the new end goes back to the top (which shows the image
  // from there through the scroll bar's own handler).
  if (scroll->value() > maximum) scroll->setValue(0);
  // Narrowed only after the value check above: setRange would pull a too large value to the new
  // maximum, leaving the bar at the end and not at the top. The nested call caused by setValue(0)
  // finds the value at 0 and does not recurse further.
  scroll->setRange(0, maximum);
  QString text = QString::fromLatin1(FormatHexView(image, start));
  text.replace("\r\n", "\n");
  view->setPlainText(text);
}

// Bar value 3 shows the image from byte 48. The product is formed in 64 bits, so a large bar value
// cannot overflow int.
void Form1::ScrollROM_Change() {
  if (!RomImage.empty())
    ShowHexView(ROMDump, ScrollROM, RomImage, 16 * static_cast<uint64_t>(ScrollROM->value()));
}

void Form1::ScrollEPROM_Change() {
  if (!EpromImage.empty())
    ShowHexView(EPROMDump, ScrollEPROM, EpromImage,
                16 * static_cast<uint64_t>(ScrollEPROM->value()));
}

// --- Dialogs and messages ---------------------------------------------------

QString Form1::AskFileName(const QString& defaultExtension, const QString& filter,
                           const QString& title, const QString& proposedName, bool save) {
  // A hook, when set, answers in place of the dialog, so no window opens. Callers take an empty
  // result as a cancelled choice.
  const FileDialogRequest request{defaultExtension, filter, title, proposedName, save};
  return fileDialogHook ? fileDialogHook(request) : RunFileDialog(request);
}

QString Form1::RunFileDialog(const FileDialogRequest& request) {
  QFileDialog dialog(this, request.title);
  // Qt's own dialog, so that "Todos os arquivos (*.*)" can list every file.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Opening demands a file that exists; saving also accepts a new name.
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  const QStringList filters = NameFiltersOf(request.filter);
  // Set before selectedNameFilter is read below, so that the first call of all_files sees the
  // filter that is really in effect.
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(request.defaultExtension);
  if (!request.proposedName.isEmpty()) dialog.selectFile(request.proposedName);
  // "*.*" means every file, with or without a dot in its name.
  auto all_files = [&dialog](const QString& chosen) {
    // Relies on NameFiltersOf ending each entry with its pattern in brackets. The model is looked
    // up as a child of the dialog, which is where Qt's own dialog keeps it.
    if (!chosen.endsWith("(*.*)")) return;
    if (auto* model = dialog.findChild<QFileSystemModel*>()) model->setNameFilters({"*"});
  };
  // Queued, so that it comes after the dialog has applied the pattern itself.
  connect(&dialog, &QFileDialog::filterSelected, &dialog, all_files, Qt::QueuedConnection);
  // filterSelected comes only when the user picks a filter, so the one selected at the start is
  // handled here.
  all_files(dialog.selectedNameFilter());
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

void Form1::ShowMessage(QMessageBox::Icon icon, const QString& title, const QString& text) {
  // The hook receives the text unchanged, with any "\r\n" in it; only the message box gets plain
  // "\n" line ends.
  if (messageHook) {
    messageHook(icon, title, text);
    return;
  }
  QString shown = text;
  shown.replace("\r\n", "\n");
  QMessageBox box(icon, title, shown, QMessageBox::Ok, this);
  box.exec();
}

QString Form1::AboutText() {
  const QStringList lines = {
      kWindowTitle,
      "pinswap " PINSWAP_VERSION,
      "Troca as vias de dados, as vias de endereço e a ordem dos blocos",
      "de imagens de ROM para EPROMs ligadas de outra forma.",
      "",
      "",
      "",
      "Dedicado a todos os que mantêm vivo",
      "o mundo dos 8 bits.",
  };
  return lines.join("\r\n");
}

void Form1::About_Click() { ShowMessage(QMessageBox::Information, kAboutTitle, AboutText()); }

}  // namespace pinswap
