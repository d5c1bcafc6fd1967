// Form1, the main window of pinswap: the image file, the wiring lists, the
// configuration commands, the conversions and the two hex views.
#pragma once

#include <QIcon>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pinswap/core/settings.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QTabWidget;

namespace pinswap {

class Gauge;
struct ChoreJob;

// One file dialog as the window asks for it. The filter is given as pairs of
// description and pattern separated by "|".
struct FileDialogRequest {
  QString defaultExtension;
  QString filter;
  QString title;
  QString proposedName;
  bool save = false;
};

inline const QString kRomFilter = "Arquivos ROM (*.rom)|*.rom|Todos os arquivos (*.*)|*.*";
// The "Utilitários" menu: its entries (each followed by "..."), which are
// also the titles of their questions and messages, and the ways to pad.
inline constexpr const char* kChorePadTitle = "Completar até o tamanho da EPROM";
inline constexpr const char* kChoreMirrorTitle = "Espelhar até o tamanho da EPROM";
inline constexpr const char* kChoreSwapTitle = "Trocar os bytes de cada palavra";
inline constexpr const char* kChoreSplitTitle = "Separar bytes pares e ímpares";
inline constexpr const char* kChoreMergeTitle = "Juntar bytes pares e ímpares";
inline constexpr const char* kChoreTestTitle = "Gerar imagem de teste";
inline constexpr const char* kLearnKnownTitle = "Descobrir a partir de bytes conhecidos";
inline constexpr const char* kLearnKnownLabel =
    "Bytes conhecidos da ROM, como 0:41,42;16:4D,53,58 (deslocamento:bytes; os bytes em "
    "hexadecimal):";
inline constexpr const char* kPadFillAfter = "Imagem no início, resto com FFh";
inline constexpr const char* kPadZeroAfter = "Imagem no início, resto com 00h";
inline constexpr const char* kPadFillBefore = "Imagem no fim, início com FFh";
inline constexpr const char* kPadZeroBefore = "Imagem no fim, início com 00h";

// The tip of a list whose line a learned wiring leaves uncertain.
inline constexpr const char* kUncertainTip =
    "Via incerta: outra ligação que também serve a liga de outra forma; confira-a na placa.";

inline const QString kTextFilter = "Arquivos texto (*.txt)|*.txt|Todos os arquivos (*.*)|*.*";

class Form1 : public QWidget {
  Q_OBJECT

 public:
  explicit Form1(QWidget* parent = nullptr);
  ~Form1() override;

  // Stand-ins for the file dialogs and the message boxes (tests use them);
  // when unset the real dialogs are shown. A file dialog gives an empty name
  // when cancelled.
  std::function<QString(const FileDialogRequest&)> fileDialogHook;
  std::function<void(QMessageBox::Icon, const QString& title, const QString& text)> messageHook;
  // Stand-in for the list questions of the "Utilitários" menu: the entry
  // chosen, empty when cancelled.
  std::function<QString(const QString& title, const QString& label, const QStringList& items)>
      choiceHook;
  // Stand-in for the text question of "Descobrir a partir de bytes
  // conhecidos...": the text, empty when cancelled.
  std::function<QString(const QString& title, const QString& label)> textHook;

  // Controls, under their form names.
  QTabWidget* SSTab1;
  QGroupBox *Frame1, *Frame2, *Frame3, *Frame4, *Frame5, *Frame6;
  QLineEdit* Text1;
  QPushButton* SearchFile;
  QLabel* ROMSize;
  QPushButton* RefreshSize;
  QComboBox* ROMType;
  std::array<QComboBox*, kDataLines> Combo1;
  std::array<QComboBox*, kMaxAddressLines> Combo2;
  QComboBox *AddressSize, *BlockSize, *BlockOrder;
  QLineEdit* Comments;
  QPushButton *SaveConfig, *OpenConfig, *Encode, *Decode, *About;
  QPushButton* Learn;  // "Descobrir ligação...": the wiring from a ROM and its EPROM image
  QPushButton* Chores;  // "Utilitários": pad, mirror, byte swap, even/odd, test image
  QPlainTextEdit *ROMDump, *EPROMDump;
  QScrollBar *ScrollROM, *ScrollEPROM;
  Gauge* gauge;

  // State besides the controls.
  std::vector<uint8_t> RomImage, EpromImage;
  QString RomFileName, ConfigFileName;
  std::array<int, kDataLines> DataLineMap{};
  std::array<int, kMaxAddressLines> AddressLineMap{};

  // Procedures.
  void Form_Load();
  void ResetLineLists(int n);
  void UpdateSaveConfigButton();
  void UpdateActionButtons();
  void LoadImage();
  std::vector<uint8_t> ReadImageFile(const QString& name);
  void ShowHexView(QPlainTextEdit* view, QScrollBar* scroll, const std::vector<uint8_t>& image,
                   uint64_t start);
  QString AskFileName(const QString& defaultExtension, const QString& filter, const QString& title,
                      const QString& proposedName, bool save);
  void CaptureLineMaps();
  // The wiring as the lists hold it (line maps included).
  MappingSettings CurrentSettings();
  void RunConversion(bool encode);
  void ShowMessage(QMessageBox::Icon icon, const QString& title, const QString& text);
  static QString AboutText();

  // Event handlers.
  void Text1_Change();
  void SearchFile_Click();
  void RefreshSize_Click();
  void ROMType_Click();
  void AddressSize_Click();
  void BlockSize_Click();
  void BlockOrder_Click();
  void Encode_Click();
  void Decode_Click();
  void SaveConfig_Click();
  void OpenConfig_Click();
  void ScrollROM_Change();
  void ScrollEPROM_Change();
  void About_Click();
  void Learn_Click();
  void Pad_Click();
  void Mirror_Click();
  void SwapBytes_Click();
  void Split_Click();
  void Merge_Click();
  void TestImage_Click();
  void LearnKnown_Click();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  class Host;
  class ConfigApplier;

  void BuildUi();
  void ConnectEvents();
  QString RunFileDialog(const FileDialogRequest& request);
  // The progress window opened with an empty bar, the main window disabled
  // (and kept open) until EndProgress.
  void BeginProgress();
  void EndProgress();
  // The lists set to a wiring, as a user's choices would set them.
  void ShowSettings(const MappingSettings& s);
  // Marks the lists of the lines a learned wiring leaves uncertain (a
  // colour and a tip); ResetLineLists takes the marks away.
  void MarkUncertain(const std::vector<int>& data, const std::vector<int>& address);
  // The chores of the "Utilitários" menu (form_chores.cpp).
  void BuildChoresMenu();
  QString AskChoice(const QString& title, const QString& label, const QStringList& items);
  QString AskText(const QString& title, const QString& label);
  void PadOrMirror(bool pad);
  void RunChore(const QString& title, ChoreJob& job, const QStringList& outputs);

  bool converting_ = false;
};

// "A|a|B|b" -> {"A", "B"} as name filters a Qt file dialog understands.
QStringList NameFiltersOf(const QString& filter);

// A file name the user chose, as the file system spells it.
std::string LocalPath(const QString& name);

// pinswap's icon (a chip with crossed lines), the window's icon.
QIcon WindowIcon();

}  // namespace pinswap
