// Form1's "Utilitários" menu: the chores around an image (pad, mirror, byte
// swap, even/odd split and merge, test image), each asking for its files and
// its choices and writing its result the safe way, as the command line does.
#include <QFile>
#include <QInputDialog>
#include <QMenu>
#include <QPushButton>

#include "pinswap/core/chore_files.h"
#include "pinswap/core/image_file.h"
#include "pinswap/core/messages.h"
#include "pinswap/core/settings.h"
#include "pinswap/form/form.h"

namespace pinswap {

namespace {

// The chip sizes "1 kB" … "16384 kB" for which keep(bytes) holds.
template <class Keep>
QStringList ChipSizes(Keep keep) {
  QStringList sizes;
  // Shifting 1024 by i doubles the size at each step, and the same i names it in BlockSizeText: i
  // = 3 is tested as 8192 bytes. The constant is 64 bits wide before the shift, like the file
  // lengths that keep compares it with.
  for (int i = 0; i < kBlockSizeCount; ++i)
    if (keep(uint64_t{1024} << i)) sizes << QString::fromStdString(BlockSizeText(i));
  return sizes;
}

// Turns an entry of ChipSizes back into bytes from the number before the first space: "8 kB" gives
// 8 * 1024 = 8192. A text that does not start with a number gives 0.
uint64_t BytesOf(const QString& size_text) {
  return static_cast<uint64_t>(size_text.section(' ', 0, 0).toULongLong()) * 1024;
}

}  // namespace

// Called from BuildUi once the Chores button exists, since the button is both the parent of the
// menu and what opens it.
void Form1::BuildChoresMenu() {
  auto* menu = new QMenu(Chores);
  menu->setObjectName("ChoresMenu");
  const std::pair<const char*, void (Form1::*)()> items[] = {
      {kChorePadTitle, &Form1::Pad_Click},
      {kChoreMirrorTitle, &Form1::Mirror_Click},
      {kChoreSwapTitle, &Form1::SwapBytes_Click},
      {kChoreSplitTitle, &Form1::Split_Click},
      {kChoreMergeTitle, &Form1::Merge_Click},
      {kChoreTestTitle, &Form1::TestImage_Click},
  };
  for (auto [title, handler] : items) {
    QAction* action = menu->addAction(QString(title) + "...");
    // The handler is copied into the lambda, because the loop variable is gone by the time the
    // entry is chosen.
    connect(action, &QAction::triggered, this, [this, h = handler] { (this->*h)(); });
  }
  menu->addSeparator();
  QAction* known = menu->addAction(QString(kLearnKnownTitle) + "...");
  connect(known, &QAction::triggered, this, [this] { LearnKnown_Click(); });
  Chores->setMenu(menu);
}

// An empty answer means cancelled, to the callers and to choiceHook alike. With no items there is
// nothing to ask, so the answer is empty without a question.
QString Form1::AskChoice(const QString& title, const QString& label, const QStringList& items) {
  if (items.isEmpty()) return {};
  if (choiceHook) return choiceHook(title, label, items);
  bool ok = false;
  // The list is not editable, so the answer is one of the items word for word; BytesOf and the
  // padding choice depend on that.
  const QString chosen = QInputDialog::getItem(this, title, label, items, 0, false, &ok);
  return ok ? chosen : QString();
}

// The common end of the chores. The caller fills in everything but the outputs, which are added
// here in the order given. One name or two are expected, as the closing message has a form for
// each.
void Form1::RunChore(const QString& title, ChoreJob& job, const QStringList& outputs) {
  for (const QString& name : outputs) job.outputs.push_back(LocalPath(name));
  // An empty text means success; otherwise it is the message to show.
  const std::string failed = RunChoreJob(job);
  if (!failed.empty()) {
    ShowMessage(QMessageBox::Critical, kErrorTitle, QString::fromStdString(failed));
    return;
  }
  const QString text = outputs.size() == 1
                           ? QString("A imagem foi gravada em %1.").arg(outputs[0])
                           : QString("As imagens foram gravadas em %1 e %2.").arg(outputs[0], outputs[1]);
  ShowMessage(QMessageBox::Information, title, text);
}

// Pad and mirror: an image, a chip size it fits, then the output.
void Form1::Pad_Click() { PadOrMirror(true); }
void Form1::Mirror_Click() { PadOrMirror(false); }

// The length is examined before the questions, because the sizes offered depend on it. Cancelling
// any question returns before a job is run.
void Form1::PadOrMirror(bool pad) {
  const QString title = pad ? kChorePadTitle : kChoreMirrorTitle;
  const QString in = AskFileName("rom", kRomFilter, "Abrir imagem", RomFileName, false);
  if (in.isEmpty()) return;
  uint64_t length = 0;
  if (!ExamineFile(LocalPath(in), length)) {
    ShowMessage(QMessageBox::Critical, kErrorTitle, kMsgInvalidFile);
    return;
  }
  // An empty image cannot be repeated, and its length would be the divisor of chip % length below.
  // Padding goes on with it, and then every size fits.
  if (!pad && length == 0) {
    ShowMessage(QMessageBox::Critical, kErrorTitle, kMsgImageEmpty);
    return;
  }
  // Padding needs only room, while mirroring needs a whole number of copies. A 12 kB image can be
  // padded to 16 kB and up, but no doubling size is a multiple of 12288, so mirroring it finds
  // none.
  const QStringList sizes = ChipSizes([&](uint64_t chip) {
    return chip >= length && (pad || chip % length == 0);
  });
  if (sizes.isEmpty()) {
    const bool fits = length <= kMaxImageBytes;
    ShowMessage(QMessageBox::Critical, kErrorTitle,
                fits ? kMsgChipNotMultiple : kMsgImageLargerThanChip);
    return;
  }
  const QString size = AskChoice(title, "Tamanho da EPROM:", sizes);
  if (size.isEmpty()) return;
  ChoreJob job;
  job.chore = pad ? Chore::Pad : Chore::Mirror;
  job.size = BytesOf(size);
  if (pad) {
    const QStringList ways = {kPadFillAfter, kPadZeroAfter, kPadFillBefore, kPadZeroBefore};
    const QString way = AskChoice(title, "Preenchimento:", ways);
    if (way.isEmpty()) return;
    // Each way sets two things, the fill byte and the end that gets it: kPadZeroBefore gives fill
    // 0x00 and upper true, so the image lies at the end of the chip.
    job.fill = way == kPadZeroAfter || way == kPadZeroBefore ? 0x00 : 0xFF;
    job.upper = way == kPadFillBefore || way == kPadZeroBefore;
  }
  const QString out = AskFileName("rom", kRomFilter, "Salvar EPROM", QString(), true);
  if (out.isEmpty()) return;
  job.inputs = {LocalPath(in)};
  RunChore(title, job, {out});
}

// The file is not examined here; if the chore is refused, the reason comes back from RunChoreJob
// and RunChore shows it.
void Form1::SwapBytes_Click() {
  const QString in = AskFileName("rom", kRomFilter, "Abrir imagem", RomFileName, false);
  if (in.isEmpty()) return;
  const QString out = AskFileName("rom", kRomFilter, "Salvar imagem", QString(), true);
  if (out.isEmpty()) return;
  ChoreJob job;
  job.chore = Chore::SwapBytes;
  job.inputs = {LocalPath(in)};
  RunChore(kChoreSwapTitle, job, {out});
}

void Form1::Split_Click() {
  const QString in = AskFileName("rom", kRomFilter, "Abrir imagem de 16 bits", RomFileName, false);
  if (in.isEmpty()) return;
  const QString even = AskFileName("rom", kRomFilter, "Salvar bytes pares", QString(), true);
  if (even.isEmpty()) return;
  const QString odd = AskFileName("rom", kRomFilter, "Salvar bytes ímpares", QString(), true);
  if (odd.isEmpty()) return;
  ChoreJob job;
  job.chore = Chore::Split;
  job.inputs = {LocalPath(in)};
  // Even before odd: the names keep this order in job.outputs and in the closing message.
  RunChore(kChoreSplitTitle, job, {even, odd});
}

void Form1::Merge_Click() {
  const QString even = AskFileName("rom", kRomFilter, "Abrir bytes pares", QString(), false);
  if (even.isEmpty()) return;
  const QString odd = AskFileName("rom", kRomFilter, "Abrir bytes ímpares", QString(), false);
  if (odd.isEmpty()) return;
  const QString out = AskFileName("rom", kRomFilter, "Salvar imagem de 16 bits", QString(), true);
  if (out.isEmpty()) return;
  ChoreJob job;
  job.chore = Chore::Merge;
  // The two halves are told apart by position alone, even bytes first.
  job.inputs = {LocalPath(even), LocalPath(odd)};
  RunChore(kChoreMergeTitle, job, {out});
}

void Form1::TestImage_Click() {
  // With no image to hold, every size is offered, and the job has no inputs.
  const QString size = AskChoice(kChoreTestTitle, "Tamanho da EPROM:", ChipSizes([](uint64_t) {
                                   return true;
                                 }));
  if (size.isEmpty()) return;
  const QString out = AskFileName("rom", kRomFilter, "Salvar imagem de teste", QString(), true);
  if (out.isEmpty()) return;
  ChoreJob job;
  job.chore = Chore::TestImage;
  job.size = BytesOf(size);
  RunChore(kChoreTestTitle, job, {out});
}

}  // namespace pinswap
