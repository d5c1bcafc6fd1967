// Form1's conversions and configuration commands: the window side of the
// byte pass and of the configuration reader.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>

#include "pinswap/core/config_file.h"
#include "pinswap/core/conversion.h"
#include "pinswap/core/image_file.h"
#include "pinswap/core/messages.h"
#include "pinswap/form/form.h"
#include "pinswap/form/gauge.h"

namespace pinswap {

// The window as a conversion sees it.
class Form1::Host : public ConversionHost {
 public:
  // Keeps a reference to the form; RunConversion makes the host on its stack, so it lasts for one
  // conversion.
  explicit Host(Form1& form) : form_(form) {}

  // The maps are copied after the form's own capture, so s takes what that call has just left in
  // them. RunConversion leaves the maps out of its settings for this reason.
  void CaptureLineMaps(MappingSettings& s) override {
    form_.CaptureLineMaps();
    s.DataLineMap = form_.DataLineMap;
    s.AddressLineMap = form_.AddressLineMap;
  }
  void ShowError(std::string_view message) override {
    // A string_view need not end in a zero byte, so the length goes along with the pointer.
    form_.ShowMessage(QMessageBox::Critical, kErrorTitle,
                      QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
  }
  void BeginPass() override { form_.BeginProgress(); }
  void ReportProgress(uint64_t i, uint64_t n) override { form_.gauge->Report(i, n); }
  // Lets the progress window repaint during the pass. The main window is disabled meanwhile, so
  // its buttons cannot start a second one.
  void ProcessEvents() override { QCoreApplication::processEvents(); }
  void EndPass() override { form_.EndProgress(); }
  std::string AskOutputName(bool encode) override {
    const QString name = form_.AskFileName("rom", kRomFilter, encode ? "Salvar EPROM" : "Salvar ROM",
                                           QString(), true);
    return LocalPath(name);
  }
  void RedrawViews() override {
    form_.ShowHexView(form_.ROMDump, form_.ScrollROM, form_.RomImage, 0);
    form_.ShowHexView(form_.EPROMDump, form_.ScrollEPROM, form_.EpromImage, 0);
  }

 private:
  Form1& form_;
};

// Values read from a configuration file go straight into the lists, each as
// it is read, with the handlers a user's choice would run.
class Form1::ConfigApplier : public ConfigTarget {
 public:
  explicit ConfigApplier(Form1& form) : form_(form) {}
  void SetComment(const std::string& utf8) override {
    form_.Comments->setText(QString::fromStdString(utf8));
  }
  // Setting an index from code does not emit the activated signal that a user's choice does, so
  // the handler is called directly. The same goes for the block size and order.
  void SetAddressSize(int index) override {
    form_.AddressSize->setCurrentIndex(index);
    form_.AddressSize_Click();
  }
  void ResetLineLists(int address_lines) override { form_.ResetLineLists(address_lines); }
  void SetBlockSize(int index) override {
    form_.BlockSize->setCurrentIndex(index);
    form_.BlockSize_Click();
  }
  void SetBlockOrder(int index) override {
    form_.BlockOrder->setCurrentIndex(index);
    form_.BlockOrder_Click();
  }
  void SetDataLine(int bus_line, int eprom_line) override {
    form_.Combo1[bus_line]->setCurrentIndex(eprom_line);
  }
  void SetAddressLine(int bus_line, int eprom_line) override {
    form_.Combo2[bus_line]->setCurrentIndex(eprom_line);
  }

 private:
  Form1& form_;
};

// converting_ is set before any event is processed, so a request to close the window that arrives
// during the pass already finds it.
void Form1::BeginProgress() {
  converting_ = true;
  gauge->Open();
  setEnabled(false);
  gauge->setEnabled(true);  // a window of its own: it stays enabled and undimmed
  // Paints the gauge and the disabled window before the work takes over the thread.
  QCoreApplication::processEvents();
}

// Must follow every BeginProgress, or the main window stays disabled.
void Form1::EndProgress() {
  gauge->Finish();
  setEnabled(true);
  converting_ = false;
}

void Form1::RunConversion(bool encode) {
  MappingSettings settings;
  // The list starts at one line, so index 14 means 15 address lines. Encode and Decode are enabled
  // only with a choice in all three lists, which keeps -1 out of here.
  settings.AddressLines = AddressSize->currentIndex() + 1;
  settings.BlockSizeKB = BlockSizeKBOf(BlockSize->currentIndex());
  settings.BlockOrderIndex = BlockOrder->currentIndex();
  Host host(*this);
  // Qualified, because the member function of the same name hides the free one.
  pinswap::RunConversion(encode, settings, RomImage, EpromImage, host);
}

void Form1::Encode_Click() { RunConversion(true); }

void Form1::Decode_Click() { RunConversion(false); }

void Form1::SaveConfig_Click() {
  const QString name =
      AskFileName("txt", kTextFilter, "Salvar configuração", ConfigFileName, true);
  if (name.isEmpty()) return;
  const std::string bytes = FormatConfig(CurrentSettings());
  if (!WriteFileReplacing(LocalPath(name), std::string_view(bytes))) {
    ShowMessage(QMessageBox::Critical, kErrorTitle, kMsgWriteError);
    return;
  }
  // Taken over only after the write succeeded, so the next dialog proposes a file that was really
  // saved.
  ConfigFileName = name;
}

void Form1::OpenConfig_Click() {
  const QString name =
      AskFileName("txt", kTextFilter, "Abrir configuração", ConfigFileName, false);
  if (name.isEmpty()) return;
  ConfigApplier applier(*this);
  // The applier changes the lists while the file is being read. After an error the values applied
  // so far stay, and ConfigFileName keeps its old name.
  const ConfigReadResult r = ReadConfigFile(LocalPath(name), applier);
  if (r != ConfigReadResult::Ok) {
    ShowMessage(QMessageBox::Critical, kErrorTitle, ConfigReadMessage(r));
    return;
  }
  ConfigFileName = name;
  // The file may have filled the lists that the conversion buttons depend on.
  UpdateActionButtons();
}

}  // namespace pinswap
