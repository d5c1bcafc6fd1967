// Form1's "Descobrir ligação...": asks for a ROM image and the same ROM as
// the EPROM holds it, finds the wiring with the progress window, and puts it
// into the lists, where "Salvar configuração" saves it as any other wiring.
#include <QComboBox>
#include <QPalette>
#include <algorithm>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>

#include "pinswap/core/cp1252.h"
#include "pinswap/core/image_file.h"
#include "pinswap/core/learn.h"
#include "pinswap/core/learn_closest.h"
#include "pinswap/core/learn_hints.h"
#include "pinswap/core/learn_known.h"
#include "pinswap/core/learn_report.h"
#include "pinswap/core/messages.h"
#include "pinswap/form/form.h"
#include "pinswap/form/gauge.h"

namespace pinswap {

namespace {

constexpr const char* kLearnTitle = "Descobrir ligação";

// Carries the progress of a learning pass to the gauge, as Host does for a conversion. It is meant
// for the time between BeginProgress and EndProgress, when the gauge is open.
class GaugeObserver : public PassObserver {
 public:
  explicit GaugeObserver(Gauge& gauge) : gauge_(gauge) {}
  void ReportProgress(uint64_t i, uint64_t n) override { gauge_.Report(i, n); }
  void ProcessEvents() override { QCoreApplication::processEvents(); }

 private:
  Gauge& gauge_;
};

// The comment box takes only what the configuration file's code page holds;
// a file name may hold more.
QString HeldByCodePage(const QString& text) {
  QString kept;
  // Goes by whole code points, so a character outside the basic plane is tested once and not as
  // two surrogates. A name with an emoji loses just the emoji.
  for (const char32_t c : text.toUcs4())
    if (Cp1252Holds(c)) kept += QString::fromUcs4(&c, 1);
  return kept;
}

}  // namespace

// The order matters: AddressSize_Click rebuilds the line lists as identity, so it has to come
// before the maps are set or it would wipe them out. AddressLines of 15 selects index 14.
void Form1::ShowSettings(const MappingSettings& s) {
  AddressSize->setCurrentIndex(s.AddressLines - 1);
  AddressSize_Click();  // identity line lists for that many lines
  BlockSize->setCurrentIndex(BlockSizeIndexOf(s.BlockSizeKB));
  BlockSize_Click();
  BlockOrder->setCurrentIndex(s.BlockOrderIndex);
  BlockOrder_Click();
  for (int k = 0; k < kDataLines; ++k) Combo1[k]->setCurrentIndex(s.DataLineMap[k]);
  // Lists from s.AddressLines up stay empty and disabled, as the reset left them.
  for (int k = 0; k < s.AddressLines; ++k) Combo2[k]->setCurrentIndex(s.AddressLineMap[k]);
  Comments->setText(HeldByCodePage(QString::fromStdString(s.comment)));
}

// Goes over every list and not only the ones named, so a call replaces the earlier marks, and two
// empty vectors clear them all. ResetLineLists uses it that way.
void Form1::MarkUncertain(const std::vector<int>& data, const std::vector<int>& address) {
  const auto mark = [](QComboBox* combo, bool uncertain) {
    combo->setProperty("uncertain", uncertain);
    combo->setToolTip(uncertain ? kUncertainTip : QString());
    QPalette palette;  // nothing set: the window's own colours
    if (uncertain) {
      // Which of the two roles fills a combo box depends on the style, so both get the colour.
      palette.setColor(QPalette::Button, QColor(255, 216, 96));
      palette.setColor(QPalette::Base, QColor(255, 216, 96));
    }
    combo->setPalette(palette);
  };
  for (int k = 0; k < kDataLines; ++k)
    mark(Combo1[k], std::find(data.begin(), data.end(), k) != data.end());
  for (int k = 0; k < kMaxAddressLines; ++k)
    mark(Combo2[k], std::find(address.begin(), address.end(), k) != address.end());
}

// Asks for both files, checks them, learns the wiring and shows it. Until ShowSettings near the
// end nothing in the lists changes, so a cancelled or failed run leaves the user's wiring alone.
void Form1::Learn_Click() {
  const QString rom_name =
      AskFileName("rom", kRomFilter, "Abrir ROM simples", RomFileName, false);
  if (rom_name.isEmpty()) return;
  const QString eprom_name =
      AskFileName("rom", kRomFilter, "Abrir conteúdo da EPROM", QString(), false);
  if (eprom_name.isEmpty()) return;

  // Lengths first, so that a file chosen by mistake is not read whole.
  uint64_t rom_length = 0, eprom_length = 0;
  if (!ExamineFile(LocalPath(rom_name), rom_length) ||
      !ExamineFile(LocalPath(eprom_name), eprom_length)) {
    ShowMessage(QMessageBox::Critical, kErrorTitle, kMsgInvalidFile);
    return;
  }
  const LearnFailure lengths = CheckLearnFileLengths(rom_length, eprom_length);
  if (lengths != LearnFailure::None) {
    ShowMessage(QMessageBox::Critical, kErrorTitle, LearnMessage(lengths));
    return;
  }
  // A failed read has shown its message and given an empty image.
  const std::vector<uint8_t> rom = ReadImageFile(rom_name);
  // The image must have the length that was checked above, so the learning gets only lengths that
  // passed. No message is needed here, since ReadImageFile has shown its own.
  if (rom.size() != rom_length) return;
  const std::vector<uint8_t> eprom = ReadImageFile(eprom_name);
  if (eprom.size() != eprom_length) return;

  GaugeObserver observer(*gauge);
  // The main window is disabled for the length of the search and enabled again before any message
  // is shown.
  BeginProgress();
  LearnResult learned = LearnWiring(rom, eprom, &observer);
  EndProgress();
  // A warning that the two images may be the other way round comes first.
  const std::string warning = SwappedImagesWarning(rom, eprom);
  if (learned.failure != LearnFailure::None) {
    // A bad dump rather than another ROM: the closest wiring and the fault.
    std::string closest;
    // Only these two failures lead to a search for the closest wiring; the others get their
    // message alone. The progress window opens a second time for it.
    if (learned.failure == LearnFailure::NoWiring || learned.failure == LearnFailure::SizesDiffer) {
      BeginProgress();
      // Takes no observer, so the bar stays empty while this runs.
      const ClosestWiring c = FindClosestWiring(rom, eprom);
      EndProgress();
      if (c.found) closest = "\n\n" + DescribeClosest(c);
    }
    // Warning, failure and closest wiring are joined, with a line break after the warning only if
    // there is one. Trimming removes line breaks left over at the ends.
    ShowMessage(QMessageBox::Critical, kErrorTitle,
                QString::fromStdString(warning + (warning.empty() ? "" : "\n") +
                                       LearnMessage(learned.failure) + closest)
                    .trimmed());
    return;
  }
  // Worked out once and used twice, for the comment that gets saved and for the marks on the
  // lists.
  const UncertainLines uncertain = UncertainLinesOf(learned);
  // Has to be set before ShowSettings, which copies it into the comment box. The files appear by
  // name only, without their folders.
  learned.settings.comment = LearnedComment(QFileInfo(rom_name).fileName().toStdString(),
                                            QFileInfo(eprom_name).fileName().toStdString()) +
                             UncertainComment(uncertain);
  ShowSettings(learned.settings);
  // Must come after ShowSettings, whose rebuilding of the line lists takes all marks away.
  MarkUncertain(uncertain.data, uncertain.address);
  std::string others = DescribeAlternatives(learned, learned.alternatives.size());
  if (!others.empty()) others += "\n";
  const std::string text = (warning.empty() ? "" : warning + "\n") +
                           "A ligação foi descoberta e está nas listas; salve-a com "
                           "\"Salvar configuração\".\n\n" +
                           others + DescribeUndetermined(learned);
  ShowMessage(QMessageBox::Information, kLearnTitle, QString::fromStdString(text).trimmed());
}

// "Descobrir a partir de bytes conhecidos...": the EPROM image and a few
// known bytes of the ROM instead of the whole ROM image.
void Form1::LearnKnown_Click() {
  // The checks run from cheap to costly: the typed text, the file's length, the known bytes
  // against that length, and only then the whole file. As in Learn_Click, the lists change only on
  // success.
  const QString eprom_name =
      AskFileName("rom", kRomFilter, "Abrir conteúdo da EPROM", QString(), false);
  if (eprom_name.isEmpty()) return;
  const QString items = AskText(kLearnKnownTitle, kLearnKnownLabel);
  if (items.isEmpty()) return;
  std::vector<KnownByte> known;
  std::string bad;
  // On failure bad receives the part to complain about, which the message then quotes.
  if (!ParseKnownBytes(items.toStdString(), known, bad)) {
    ShowMessage(QMessageBox::Critical, kErrorTitle, QString::fromStdString(KnownBytesParseMessage(bad)));
    return;
  }
  uint64_t length = 0;
  if (!ExamineFile(LocalPath(eprom_name), length)) {
    ShowMessage(QMessageBox::Critical, kErrorTitle, kMsgInvalidFile);
    return;
  }
  // There is no ROM file to measure, so the EPROM's length stands for both.
  if (const LearnFailure f = CheckLearnLengths(length, length); f != LearnFailure::None) {
    ShowMessage(QMessageBox::Critical, kErrorTitle, LearnMessage(f));
    return;
  }
  // Needs the length, so it cannot be done together with the parsing above.
  if (const std::string problem = KnownBytesProblem(known, length); !problem.empty()) {
    ShowMessage(QMessageBox::Critical, kErrorTitle, QString::fromStdString(problem));
    return;
  }
  const std::vector<uint8_t> eprom = ReadImageFile(eprom_name);
  if (eprom.size() != length) return;
  BeginProgress();
  // Runs without an observer: the progress window shows that work is going on, but its bar does
  // not move.
  LearnResult learned = LearnFromKnownBytes(known, eprom);
  EndProgress();
  if (learned.failure != LearnFailure::None) {
    // NoWiring gets a text of its own here, because the search started from a few bytes and not
    // from a ROM image.
    ShowMessage(QMessageBox::Critical, kErrorTitle,
                learned.failure == LearnFailure::NoWiring ? kMsgLearnKnownNoWiring
                                                          : LearnMessage(learned.failure));
    return;
  }
  const UncertainLines uncertain = UncertainLinesOf(learned);
  // The words "bytes conhecidos" take the place of the ROM's file name in the comment.
  learned.settings.comment =
      LearnedComment("bytes conhecidos", QFileInfo(eprom_name).fileName().toStdString()) +
      UncertainComment(uncertain);
  ShowSettings(learned.settings);
  MarkUncertain(uncertain.data, uncertain.address);
  std::string others = DescribeAlternatives(learned, learned.alternatives.size(), true);
  if (!others.empty()) others += "\n";
  const std::string text = "A ligação foi descoberta e está nas listas; salve-a com "
                           "\"Salvar configuração\".\n\n" +
                           others + DescribeUndetermined(learned);
  ShowMessage(QMessageBox::Information, kLearnTitle, QString::fromStdString(text).trimmed());
}

// An empty text counts as cancelled, and since the typed text is trimmed, an answer of spaces
// alone does too. What textHook gives is passed on untrimmed.
QString Form1::AskText(const QString& title, const QString& label) {
  if (textHook) return textHook(title, label);
  bool ok = false;
  const QString text = QInputDialog::getText(this, title, label, QLineEdit::Normal, QString(), &ok);
  return ok ? text.trimmed() : QString();
}

}  // namespace pinswap
