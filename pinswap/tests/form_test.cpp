// Form1 and Gauge under Qt's offscreen platform. File dialogs and message
// boxes are replaced through the window's hooks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTextBlock>
#include <QWheelEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QTranslator>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "pinswap/core/blocks.h"
#include "pinswap/core/chores.h"
#include "pinswap/core/config_file.h"
#include "pinswap/core/hex_view.h"
#include "pinswap/core/learn.h"
#include "pinswap/core/messages.h"
#include "pinswap/core/pass.h"
#include "pinswap/form/form.h"
#include "pinswap/form/gauge.h"
#include "pinswap/form/qt_texts.h"
#include "test_util.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace pinswap {
namespace {

using test::PatternImage;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Owns the one QApplication of the test program. Widgets can't be constructed without it, and
// googletest runs SetUp before it builds the first fixture, so the Form1 member of FormTest finds
// the application in place.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // QApplication keeps a reference to argc and uses the argv array for its whole life, so these
    // are static rather than locals that would vanish when SetUp returns.
    static int argc = 1;
    static char name[] = "pinswap_form_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override { delete app_; }

 private:
  QApplication* app_ = nullptr;
};
// The namespace-scope initializer registers the environment before main starts, so no custom main
// is needed. googletest takes ownership of the pointer and deletes it, and nothing here may do so.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// One recorded message box. Tests compare the icon as well as the text, because it tells a refusal
// (Critical) from a result (Information).
struct Message {
  QMessageBox::Icon icon;
  QString title, text;
};

// A form whose dialogs answer from a queue of names and whose message boxes are recorded.
class FormTest : public ::testing::Test {
 protected:
  // Both hooks capture this and reach the vectors declared below. Members are built before this
  // body runs, so the hooks never see an unconstructed queue. With them in place no modal window
  // opens, which would block a test that has nobody to close it.
  FormTest() {
    form.fileDialogHook = [this](const FileDialogRequest& r) {
      requests.push_back(r);
      // An empty name is how a dialog reports that it was cancelled. A test that queues too few
      // names therefore sees a cancelled dialog instead of a hang.
      if (answers.empty()) return QString();
      const QString name = answers.front();
      answers.erase(answers.begin());
      return name;
    };
    form.messageHook = [this](QMessageBox::Icon icon, const QString& title, const QString& text) {
      messages.push_back({icon, title, text});
    };
  }

  // The user picks an entry of a list.
  static void Choose(QComboBox* combo, int index) {
    // setCurrentIndex never emits activated, which Qt reserves for the user's choice, so the
    // signal is sent by hand. It is sent even when the index is already current, and tests that
    // choose the same entry twice depend on that.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }

  // Goes the way the user does: setting the text enables the button, then the click examines the
  // file. With an empty path the button would stay disabled and the click would do nothing. Tipo
  // is not touched here.
  void Accept(const std::string& path) {
    form.Text1->setText(QString::fromStdString(path));
    QTest::mouseClick(form.RefreshSize, Qt::LeftButton);
  }

  // Takes real quantities and turns them into list positions: 12 address lines is entry 11,
  // because entry 0 is "1 bit". Choosing the address size resets the wiring lists to identity, so
  // edits to Combo1 and Combo2 must come after this call.
  void ChooseMapping(int address_lines, int block_kb, int order) {
    Choose(form.AddressSize, address_lines - 1);
    Choose(form.BlockSize, BlockSizeIndexOf(block_kb));
    Choose(form.BlockOrder, order);
  }

  std::vector<QString> MessageTexts() const {
    std::vector<QString> texts;
    // Collecting the texts also checks that each box is an error box, so this helper fits only
    // tests where no Information box is expected. Those that expect one look at messages directly.
    for (const Message& m : messages) {
      EXPECT_EQ(m.icon, QMessageBox::Critical);
      EXPECT_EQ(m.title, "Erro");
      texts.push_back(m.text);
    }
    return texts;
  }

  // The formatter ends its lines with CR LF, while QPlainTextEdit returns plain line feeds, so the
  // expected text is converted before comparing. The start is a byte offset, not a line number:
  // scroll position 3 corresponds to 48.
  static QString Shown(const std::vector<uint8_t>& image, uint64_t start) {
    return QString::fromLatin1(FormatHexView(image, start)).replace("\r\n", "\n");
  }

  // Enabled states of the controls the rules talk about.
  std::string States() {
    std::string s;
    // The order of this list fixes the digits of the result. "11101" reads as Atualizar, Tipo,
    // Salvar configuração and Decodificar enabled with Codificar disabled. Qt also reports a child
    // as disabled while its window is, so this is meaningful only outside a running pass.
    for (QWidget* w : std::initializer_list<QWidget*>{form.RefreshSize, form.ROMType, form.SaveConfig,
                                                      form.Encode, form.Decode})
      s += w->isEnabled() ? '1' : '0';
    return s;  // RefreshSize ROMType SaveConfig Encode Decode
  }

  // googletest builds a new fixture for each test, so files, window state and recorded calls do
  // not carry over from one test to the next.
  TempDir dir;
  Form1 form;
  std::vector<QString> answers;
  std::vector<FileDialogRequest> requests;
  std::vector<Message> messages;
};

// Pins what a freshly built window shows before any input: captions, list contents, the absence of
// selections, and which controls are usable.
TEST_F(FormTest, StateAfterFormLoad) {
  EXPECT_EQ(form.windowTitle(), "Codificador/Decodificador de ROM para EPROM");
  ASSERT_EQ(form.SSTab1->count(), 2);
  EXPECT_EQ(form.SSTab1->tabText(0), "Configuração");
  EXPECT_EQ(form.SSTab1->tabText(1), "Visualização");
  const std::pair<QGroupBox*, const char*> frames[] = {
      {form.Frame1, "ROM"},         {form.Frame2, "Dados"},
      {form.Frame3, "Endereços"},   {form.Frame4, "ROM simples"},
      {form.Frame5, "Conteúdo da EPROM"}, {form.Frame6, "EPROM"}};
  for (auto [frame, caption] : frames) EXPECT_EQ(frame->title(), caption);
  const std::pair<QPushButton*, const char*> buttons[] = {
      {form.SearchFile, "Procurar..."},         {form.RefreshSize, "Atualizar"},
      {form.SaveConfig, "Salvar configuração"}, {form.OpenConfig, "Abrir configuração"},
      {form.Encode, "Codificar para EPROM"},    {form.Decode, "Decodificar EPROM"},
      {form.About, "Sobre"},                    {form.Learn, "Descobrir ligação..."},
      {form.Chores, "Utilitários"}};
  for (auto [button, caption] : buttons) EXPECT_EQ(button->text(), caption);

  QStringList labels;
  for (QLabel* l : form.findChildren<QLabel*>()) labels << l->text();
  for (const char* text : {"Arquivo:", "Tamanho:", "Tipo:", "Endereço:", "Bloco:", "Ordem:",
                           "Comentários:", "D0", "D7", "A0", "A15", "A23"})
    EXPECT_TRUE(labels.contains(text)) << text;
  EXPECT_EQ(labels.count("BUS"), 4);
  EXPECT_EQ(labels.count("EPROM"), 4);
  EXPECT_EQ(form.ROMSize->text(), "-");

  ASSERT_EQ(form.ROMType->count(), 2);
  EXPECT_EQ(form.ROMType->itemText(0), "ROM simples");
  EXPECT_EQ(form.ROMType->itemText(1), "conteúdo da EPROM");
  ASSERT_EQ(form.BlockOrder->count(), 3);
  EXPECT_EQ(form.BlockOrder->itemText(2), "1,0,3,2...n");
  ASSERT_EQ(form.AddressSize->count(), 24);
  EXPECT_EQ(form.AddressSize->itemText(0), "1 bit");
  EXPECT_EQ(form.AddressSize->itemText(1), "2 bits");
  EXPECT_EQ(form.AddressSize->itemText(23), "24 bits");
  ASSERT_EQ(form.BlockSize->count(), 15);
  EXPECT_EQ(form.BlockSize->itemText(0), "1 kB");
  EXPECT_EQ(form.BlockSize->itemText(14), "16384 kB");
  // Index -1 is more than cosmetic: the enabling rules treat a list without a selection as "not
  // chosen", so a default of 0 would make Salvar configuração available too early.
  for (QComboBox* c : {form.ROMType, form.BlockOrder, form.AddressSize, form.BlockSize})
    EXPECT_EQ(c->currentIndex(), -1) << "nothing selected";
  // The wiring lists get their entries only when an address size is chosen, so at start they are
  // both empty and disabled.
  for (QComboBox* c : form.Combo1) EXPECT_TRUE(c->count() == 0 && !c->isEnabled());
  for (QComboBox* c : form.Combo2) EXPECT_TRUE(c->count() == 0 && !c->isEnabled());

  EXPECT_EQ(States(), "00000");
  for (QWidget* w : std::initializer_list<QWidget*>{form.Text1, form.SearchFile, form.OpenConfig,
                                                    form.About, form.AddressSize, form.BlockSize,
                                                    form.BlockOrder})
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_TRUE(form.Comments->text().isEmpty());
  EXPECT_TRUE(form.ROMDump->toPlainText().isEmpty());
  EXPECT_TRUE(form.RomFileName.isEmpty() && form.ConfigFileName.isEmpty());
  EXPECT_TRUE(form.RomImage.empty() && form.EpromImage.empty());

  EXPECT_EQ(form.ROMDump->font().family(), "Courier New");
  EXPECT_EQ(form.ROMDump->font().pointSize(), 9);
  // The family name checked above is only what was asked for, and Qt may substitute another font.
  // Equal widths for ten narrow and ten wide letters prove that the font really in use keeps the
  // hex columns aligned.
  const QFontMetrics metrics(form.ROMDump->font());
  EXPECT_EQ(metrics.horizontalAdvance("iiiiiiiiii"), metrics.horizontalAdvance("MMMMMMMMMM"))
      << "a monospace font: " << QFontInfo(form.ROMDump->font()).family().toStdString();
  EXPECT_TRUE(form.ROMDump->isReadOnly());
  // The scroll bar counts dump lines of 16 bytes, so one step moves a line and a page moves the
  // eight lines that the view shows.
  EXPECT_EQ(form.ScrollROM->singleStep(), 1);
  EXPECT_EQ(form.ScrollROM->pageStep(), 8);
}

// Walks one window through its states in sequence. Each States() value depends on the steps before
// it, so the steps cannot be reordered on their own.
TEST_F(FormTest, EnablingRules) {
  WriteBytes(dir.File("a.rom"), PatternImage(2048));
  // 1000 bytes is not a multiple of 1024, so this file must be refused for its size.
  WriteBytes(dir.File("odd.rom"), std::string(1000, 'x'));

  QTest::keyClicks(form.Text1, "x");
  EXPECT_EQ(States(), "10000") << "Atualizar follows a non-empty name";
  form.Text1->clear();
  EXPECT_EQ(States(), "00000");

  Accept(dir.File("a.rom"));
  EXPECT_EQ(form.ROMSize->text(), "2 kB");
  EXPECT_EQ(States(), "11000") << "accepted: Tipo usable, no kind chosen yet";
  // Accepting a file only examines it. The bytes are read when a kind is chosen in Tipo, because
  // the kind decides which of the two images they go into.
  EXPECT_TRUE(form.RomImage.empty() && form.EpromImage.empty());
  EXPECT_EQ(form.RomFileName, QString::fromStdString(dir.File("a.rom")));

  Choose(form.ROMType, 0);
  EXPECT_EQ(form.RomImage.size(), 2048u);
  EXPECT_TRUE(form.EpromImage.empty());
  EXPECT_EQ(States(), "11000") << "no mapping chosen yet";

  // Entry 10 is 11 bits, which is 2048 addresses and exactly covers the 2 kB file.
  Choose(form.AddressSize, 10);
  Choose(form.BlockSize, 0);
  EXPECT_EQ(States(), "11000") << "Salvar configuração needs all three lists";
  Choose(form.BlockOrder, 0);
  EXPECT_EQ(States(), "11110") << "ROM simples: Codificar";

  Choose(form.ROMType, 1);
  EXPECT_EQ(States(), "11101") << "conteúdo da EPROM: Decodificar";
  EXPECT_TRUE(form.RomImage.empty());
  EXPECT_EQ(form.EpromImage.size(), 2048u) << "the file is read again as the new kind";

  // The key is appended to the name, so the text no longer names the accepted file. Salvar
  // configuração stays enabled because it depends only on the three mapping lists.
  QTest::keyClicks(form.Text1, "z");
  EXPECT_EQ(States(), "10100") << "an edited name disables Tipo and the conversions";
  EXPECT_EQ(form.EpromImage.size(), 2048u) << "the images stay meanwhile";
  EXPECT_FALSE(form.EPROMDump->toPlainText().isEmpty());

  Accept(dir.File("missing.rom"));
  Accept(dir.File("odd.rom"));
  std::vector<QString> messages{kMsgInvalidFile, kMsgSizeNotKb};
  // 2 << 30 bytes is 2097152 kB, the figure in the message. The file is sparse and so needs hardly
  // any disk space; where it cannot be made, its message is left out of the expected list too.
  if (test::MakeSparseFile(dir.File("2g.rom"), uint64_t{2} << 30)) {
    Accept(dir.File("2g.rom"));  // refused by its length: nothing is read
    messages.push_back("A imagem tem 2097152 kB, mas as 24 vias de endereço alcançam no máximo 16384 kB.");
  }
  EXPECT_EQ(MessageTexts(), messages);
  EXPECT_EQ(States(), "10100");
  EXPECT_EQ(form.ROMSize->text(), "2 kB") << "the size keeps its previous text";

  // Accepting a valid file again brings Decodificar back at once, because the kind and the mapping
  // chosen earlier are still selected.
  Accept(dir.File("a.rom"));
  EXPECT_EQ(States(), "11101");
}

TEST_F(FormTest, ConversionsNeverOfferedWithoutAnAcceptedFile) {
  ChooseMapping(16, 1, 0);
  // The list is disabled at this point, but setting it from code still works. That makes it
  // possible to check that a complete mapping plus a kind is not enough without an accepted file.
  Choose(form.ROMType, 0);  // even if the list were used
  EXPECT_FALSE(form.Encode->isEnabled());
  EXPECT_FALSE(form.Decode->isEnabled());
  EXPECT_TRUE(form.SaveConfig->isEnabled());
}

TEST_F(FormTest, AddressSizeChangeResetsTheLineLists) {
  // Entry 15 is 16 bits, so lists 0 to 15 become usable with list k on entry k. The lists above
  // stay disabled and unselected, although they too receive the 16 entries.
  Choose(form.AddressSize, 15);
  for (int k = 0; k < 24; ++k) {
    EXPECT_EQ(form.Combo2[k]->count(), 16);
    EXPECT_EQ(form.Combo2[k]->isEnabled(), k < 16);
    EXPECT_EQ(form.Combo2[k]->currentIndex(), k < 16 ? k : -1);
  }
  EXPECT_EQ(form.Combo2[15]->itemText(15), "A15");
  for (int k = 0; k < 8; ++k) {
    EXPECT_TRUE(form.Combo1[k]->isEnabled());
    EXPECT_EQ(form.Combo1[k]->currentIndex(), k);
    EXPECT_EQ(form.Combo1[k]->itemText(7), "D7");
  }
  // Hand edits, then another address size: identity wiring again, data lines included.
  form.Combo1[0]->setCurrentIndex(3);
  form.Combo2[5]->setCurrentIndex(9);
  // Entry 11 is 12 bits, so Combo2[11] is the last usable list and Combo2[12] the first disabled
  // one.
  Choose(form.AddressSize, 11);
  EXPECT_EQ(form.Combo1[0]->currentIndex(), 0);
  EXPECT_EQ(form.Combo2[5]->currentIndex(), 5);
  EXPECT_EQ(form.Combo2[11]->count(), 12);
  EXPECT_FALSE(form.Combo2[12]->isEnabled());
  // Choosing the same size again also resets.
  form.Combo2[3]->setCurrentIndex(0);
  // The index does not change here, so no change signal is emitted and only activated reaches the
  // form. A reset tied to the index changing would leave entry 0 in Combo2[3].
  Choose(form.AddressSize, 11);
  EXPECT_EQ(form.Combo2[3]->currentIndex(), 3);
}

// A full round trip: a ROM is encoded and compared with a result worked out separately, then the
// written file is loaded as an EPROM dump and decoded to the original bytes.
TEST_F(FormTest, EncodeAndDecodeThroughTheWindow) {
  const auto rom = PatternImage(4096);
  WriteBytes(dir.File("in.rom"), rom);

  answers = {QString::fromStdString(dir.File("in.rom"))};
  QTest::mouseClick(form.SearchFile, Qt::LeftButton);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].title, "Abrir ROM");
  EXPECT_EQ(requests[0].filter, "Arquivos ROM (*.rom)|*.rom|Todos os arquivos (*.*)|*.*");
  EXPECT_EQ(requests[0].defaultExtension, "rom");
  EXPECT_TRUE(requests[0].proposedName.isEmpty());
  EXPECT_FALSE(requests[0].save);
  EXPECT_EQ(form.ROMSize->text(), "4 kB");

  Choose(form.ROMType, 0);
  // 12 lines address exactly the 4096 bytes. Block order 2 is "1,0,3,2...n", which exchanges
  // neighbouring 1 kB blocks.
  ChooseMapping(12, 1, 2);
  // Lines are exchanged in pairs, D0 with D1 and A2 with A11, so that each line is still used
  // once. Changing just one list of a pair would put two lines on the same pin, which Codificar
  // refuses.
  form.Combo1[0]->setCurrentIndex(1);
  form.Combo1[1]->setCurrentIndex(0);
  form.Combo2[2]->setCurrentIndex(11);
  form.Combo2[11]->setCurrentIndex(2);

  // What the window looks like while the pass runs.
  bool disabled_during_pass = false, gauge_shown = false;
  // The click below returns only after the pass has ended, so the window can't be looked at from
  // the test's own flow. The timer is queued first and fires when the pass processes events. If it
  // never fired, both flags would stay false and the checks would fail.
  QTimer::singleShot(0, &form, [&] {
    disabled_during_pass = !form.isEnabled() && !form.Encode->isEnabled();
    gauge_shown = form.gauge->isVisible() && form.gauge->Percentage->isEnabled();
  });
  answers = {QString::fromStdString(dir.File("eprom.rom"))};
  QTest::mouseClick(form.Encode, Qt::LeftButton);
  EXPECT_TRUE(disabled_during_pass);
  EXPECT_TRUE(gauge_shown);
  EXPECT_TRUE(form.isEnabled());
  EXPECT_FALSE(form.gauge->isVisible());
  // The gauge keeps its last text after it is hidden, and only the next Open sets it back.
  EXPECT_EQ(form.gauge->Percentage->text(), "90%") << "last report of a 4 kB pass";
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].title, "Salvar EPROM");
  EXPECT_EQ(requests[1].defaultExtension, "rom");
  EXPECT_EQ(requests[1].filter, kRomFilter);
  EXPECT_TRUE(requests[1].proposedName.isEmpty());
  EXPECT_TRUE(requests[1].save);
  EXPECT_TRUE(messages.empty());

  // The expected image is built without the form. The settings hold only the line wiring, and the
  // block exchange is done by hand below.
  MappingSettings s;
  s.AddressLines = 12;
  s.ResetLineMaps(12);
  s.DataLineMap = {1, 0, 2, 3, 4, 5, 6, 7};
  std::swap(s.AddressLineMap[2], s.AddressLineMap[11]);
  std::vector<uint8_t> swapped(rom.size()), expected;
  // i ^ 1024 flips bit 10 of the offset, which exchanges 1 kB neighbours: offset 0 takes the byte
  // from 1024, and 2048 the one from 3072. The blocks are exchanged before the lines are mapped,
  // so this result is the input of EncodePass.
  for (size_t i = 0; i < rom.size(); ++i) swapped[i] = rom[i ^ 1024];
  EncodePass(LineMapper(s), swapped, expected, nullptr);
  EXPECT_TRUE(form.EpromImage == expected);
  EXPECT_TRUE(ReadBytes(dir.File("eprom.rom")) == std::string(expected.begin(), expected.end()));
  // Encoding must leave the source image alone, since the window goes on showing both.
  EXPECT_TRUE(form.RomImage == rom);
  EXPECT_EQ(form.EPROMDump->toPlainText(), Shown(expected, 0));
  EXPECT_EQ(form.ROMDump->toPlainText(), Shown(rom, 0));

  // The EPROM dump back to the ROM image.
  Accept(dir.File("eprom.rom"));
  // Loading the file as an EPROM dump is what enables Decodificar. The wiring is not entered
  // again, so the decode below uses the very lists that encoded it.
  Choose(form.ROMType, 1);
  ASSERT_TRUE(form.Decode->isEnabled());
  EXPECT_EQ(form.Combo1[0]->currentIndex(), 1) << "loading a file keeps the wiring";
  answers = {QString::fromStdString(dir.File("back.rom"))};
  QTest::mouseClick(form.Decode, Qt::LeftButton);
  EXPECT_EQ(requests.back().title, "Salvar ROM");
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(ReadBytes(dir.File("back.rom")) == std::string(rom.begin(), rom.end()));
  EXPECT_TRUE(form.RomImage == rom);
  EXPECT_EQ(form.ROMDump->toPlainText(), Shown(rom, 0));
}

TEST_F(FormTest, CancelledSaveAndFailedWrite) {
  WriteBytes(dir.File("in.rom"), PatternImage(1024));
  Accept(dir.File("in.rom"));
  Choose(form.ROMType, 0);
  // 10 lines cover the 1 kB image exactly, so neither attempt can be refused for its settings and
  // both get as far as the save dialog.
  ChooseMapping(10, 1, 0);

  answers = {};  // cancelled
  QTest::mouseClick(form.Encode, Qt::LeftButton);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(form.EpromImage.empty());
  EXPECT_TRUE(form.EPROMDump->toPlainText().isEmpty());
  EXPECT_FALSE(form.ScrollEPROM->isEnabled());

  // The folder does not exist, so opening the file fails. The window must then show no EPROM
  // image, since a displayed result would suggest that a file had been written.
  answers = {QString::fromStdString(dir.File("no/folder/out.rom"))};
  QTest::mouseClick(form.Encode, Qt::LeftButton);
  EXPECT_EQ(MessageTexts(), std::vector<QString>{kMsgWriteError});
  EXPECT_TRUE(form.EpromImage.empty());
  EXPECT_FALSE(form.ROMDump->toPlainText().isEmpty());
}

// Four refused conversions on one window. Each ChooseMapping call also resets the wiring, so the
// fault planted for one attempt does not reach the next, and the messages are checked together in
// the order they came.
TEST_F(FormTest, BadWiringAndBlockSizeAreRefused) {
  WriteBytes(dir.File("in.rom"), PatternImage(1024));
  Accept(dir.File("in.rom"));
  Choose(form.ROMType, 0);
  ChooseMapping(10, 1, 0);
  form.Combo2[1]->setCurrentIndex(0);  // A0 and A1 on one EPROM line
  QTest::mouseClick(form.Encode, Qt::LeftButton);
  // 11 lines reach 2 kB, which is allowed for a 1 kB image as long as no byte lands beyond its
  // end.
  ChooseMapping(11, 1, 0);
  form.Combo2[0]->setCurrentIndex(10);
  // With A0 and A10 exchanged, offset 1 goes to 1024, just past the last offset 1023.
  form.Combo2[10]->setCurrentIndex(0);  // A0 moved beyond the 1 kB image
  QTest::mouseClick(form.Encode, Qt::LeftButton);
  // A 2 kB block cannot be rearranged inside a 1 kB image.
  ChooseMapping(10, 2, 1);
  QTest::mouseClick(form.Encode, Qt::LeftButton);
  ChooseMapping(9, 1, 0);  // half of the 1 kB image, whose halves differ
  QTest::mouseClick(form.Encode, Qt::LeftButton);
  EXPECT_EQ(MessageTexts(),
            (std::vector<QString>{QString(kMsgAddressLinesShared) + "\nA0 e A1 estão ligadas a A0.",
                                  kMsgAddressOutside, kMsgBlockTooLarge,
                                  "A imagem tem 1 kB, mas 9 vias de endereço alcançam só 512 bytes.\n"
                                  "Escolha ao menos 10 bits em Endereço."}));
  // The settings are checked before a file name is asked for, so the user is not sent through a
  // save dialog only to be refused afterwards.
  EXPECT_TRUE(requests.empty()) << "no save dialog";
  EXPECT_TRUE(form.EpromImage.empty());
  EXPECT_TRUE(form.isEnabled());
}

TEST_F(FormTest, ScrollingAHexView) {
  std::vector<uint8_t> big(64 * 1024);
  // Each byte is the high byte of its own offset, so a wrong page is visible in the data column as
  // well as in the address: the line at BB80h must consist of BB.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i >> 8);
  WriteBytes(dir.File("64k.rom"), big);
  WriteBytes(dir.File("1k.rom"), PatternImage(1024));
  Accept(dir.File("64k.rom"));
  Choose(form.ROMType, 0);
  EXPECT_TRUE(form.ScrollROM->isEnabled());
  // 65536 bytes make 4096 lines of 16. The last position still shows eight full lines, so the
  // maximum is 4096 - 8 = 4088.
  EXPECT_EQ(form.ScrollROM->maximum(), 4088);
  EXPECT_EQ(form.ROMDump->toPlainText(), Shown(big, 0));

  form.ScrollROM->setValue(3000);  // beyond 2047 (offset 7FF0h)
  EXPECT_EQ(form.ROMDump->toPlainText(), Shown(big, 48000));
  EXPECT_TRUE(form.ROMDump->toPlainText().startsWith("0000BB80    BB BB"));
  form.ScrollROM->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(form.ScrollROM->value(), 3001);
  form.ScrollROM->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(form.ScrollROM->value(), 3009);
  // Position 3009 is offset 48144, or BC10h.
  EXPECT_TRUE(form.ROMDump->toPlainText().startsWith("0000BC10"));
  form.ScrollROM->setValue(4088);
  // At position 4088 the eighth line is number 4095, at offset FFF0h, so the dump ends exactly
  // with the image.
  EXPECT_TRUE(form.ROMDump->toPlainText().endsWith("0000FFF0    FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF    ................"));

  // A smaller image: a position beyond its end goes back to 0 ...
  Accept(dir.File("1k.rom"));
  EXPECT_EQ(form.ScrollROM->value(), 0);
  // 1024 bytes make 64 lines, and 64 - 8 = 56. The earlier position 4088 lies beyond that.
  EXPECT_EQ(form.ScrollROM->maximum(), 56);
  EXPECT_EQ(form.ROMDump->toPlainText(), Shown(PatternImage(1024), 0));
  // ... one that still fits stays, while the view shows the image from offset 0.
  form.ScrollROM->setValue(10);
  Accept(dir.File("1k.rom"));
  EXPECT_EQ(form.ScrollROM->value(), 10);
  EXPECT_EQ(form.ROMDump->toPlainText(), Shown(PatternImage(1024), 0));
}

// Lines of a text box's content that lie wholly inside its viewport, as the
// box itself places them.
int WholeVisibleLines(QPlainTextEdit* view) {
  int count = 0;
  const int bottom = view->viewport()->height();
  // Walks text blocks, not screen lines, which is the same thing only while no line wraps. The
  // cursor rectangle is in viewport coordinates, so a line scrolled off the top has a negative
  // top. QRect::bottom is the last pixel inside the rectangle, hence the strict comparison with
  // the height.
  for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
    const QRect r = view->cursorRect(QTextCursor(b));
    if (r.top() >= 0 && r.bottom() < bottom) ++count;
  }
  return count;
}

void Settle() {
  // Handling one round of events can post further layout and paint events, so a single call may
  // leave the geometry half updated. Several rounds let it come to rest before a test measures it.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Measures real layout, so the tab with the views must be selected and the window shown first;
// hidden widgets do not get their final size.
TEST_F(FormTest, HexViewsShowEightWholeLinesInAnyFont) {
  WriteBytes(dir.File("4k.rom"), PatternImage(4096));
  Accept(dir.File("4k.rom"));
  Choose(form.ROMType, 0);
  form.SSTab1->setCurrentIndex(1);
  form.show();
  Settle();
  // These families need not be installed. Qt then substitutes another font, and the loop names its
  // failures by what QFontInfo says was really used. The sizes mix whole points, fractional points
  // and pixels, as each can round to a different line height.
  QFont small("DejaVu Sans Mono"), large("Liberation Mono"), pixels("Nimbus Mono PS"), serif("DejaVu Serif");
  small.setPointSize(7);
  large.setPointSize(15);
  pixels.setPixelSize(17);
  serif.setPointSizeF(10.5);
  const QFont original = form.ROMDump->font();
  QStringList twelve;
  for (int l = 0; l < 12; ++l) twelve << QString("line %1").arg(l);
  for (const QFont& font : {original, small, large, pixels, serif}) {
    const std::string name = QFontInfo(font).family().toStdString() + " " +
                             std::to_string(QFontInfo(font).pixelSize()) + " px";
    form.ROMDump->setFont(font);
    // Changing the font moves no scroll bar, so the redraw is asked for by calling the handler
    // directly. From the second font on it also replaces the twelve test lines left in the box by
    // the round before.
    form.ScrollROM_Change();
    Settle();
    EXPECT_EQ(form.ROMDump->toPlainText(), Shown(PatternImage(4096), 0)) << name;
    EXPECT_EQ(form.ROMDump->verticalScrollBar()->maximum(), 0)
        << name << ": the eight dump lines fit, so the text cannot scroll by itself";
    EXPECT_EQ(WholeVisibleLines(form.ROMDump), 8) << name;
    // Room for eight whole lines, but not for a ninth.
    form.ROMDump->setPlainText(twelve.join('\n'));
    Settle();
    EXPECT_EQ(WholeVisibleLines(form.ROMDump), 8) << name;
    // QPlainTextEdit scrolls in lines, not pixels, so its page step is the number of lines it
    // believes it can show.
    EXPECT_EQ(form.ROMDump->verticalScrollBar()->pageStep(), 8) << name << ": whole lines the box counts";
  }
}

// The wheel over a dump and the paging keys of a focused view move its scroll
// bar, which redraws the view; the text inside the box never moves by itself.
TEST_F(FormTest, WheelAndKeysOverAViewMoveItsScrollBar) {
  // 4096 bytes make 256 lines, so the last scroll position is 256 - 8 = 248.
  const auto image = PatternImage(4096);
  WriteBytes(dir.File("4k.rom"), image);
  Accept(dir.File("4k.rom"));
  Choose(form.ROMType, 0);
  form.SSTab1->setCurrentIndex(1);
  form.show();
  Settle();
  // Qt reports a wheel notch as 120 units, and a negative angle scrolls down. The event goes to
  // the viewport because that is the widget under the pointer in a scroll area.
  auto wheel = [this](int notches) {
    QWidget* target = form.ROMDump->viewport();
    const QPointF at(target->width() / 2, target->height() / 2);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
    Settle();
  };
  // The number of lines per notch is a platform setting, so the expectations are computed from it
  // and not written as a fixed 3.
  const int lines_per_notch = QApplication::wheelScrollLines();
  wheel(-1);
  EXPECT_EQ(form.ScrollROM->value(), lines_per_notch);
  EXPECT_EQ(form.ROMDump->toPlainText(), Shown(image, 16 * lines_per_notch));
  // The text box has a hidden scroll position of its own. If it moved as well, the view would be
  // shifted twice, so it has to stay at 0 throughout.
  EXPECT_EQ(form.ROMDump->verticalScrollBar()->value(), 0);
  EXPECT_EQ(WholeVisibleLines(form.ROMDump), 8);
  wheel(-2);
  EXPECT_EQ(form.ScrollROM->value(), 3 * lines_per_notch);
  wheel(1);
  EXPECT_EQ(form.ScrollROM->value(), 2 * lines_per_notch);
  wheel(1);
  wheel(1);
  EXPECT_EQ(form.ScrollROM->value(), 0);
  EXPECT_EQ(form.ROMDump->toPlainText(), Shown(image, 0));
  EXPECT_EQ(form.ROMDump->verticalScrollBar()->value(), 0);

  form.ROMDump->setFocus();
  // Each step starts from the position the previous one left, and value is the position after the
  // key. From 8, Down gives 9 and Up returns to 8. PageDown at 248 and PageUp at 0 test that both
  // ends hold.
  struct Step {
    Qt::Key key;
    int value;
  } steps[] = {{Qt::Key_PageDown, 8},  {Qt::Key_PageDown, 16}, {Qt::Key_PageUp, 8},
               {Qt::Key_Down, 9},      {Qt::Key_Up, 8},        {Qt::Key_End, 248},
               {Qt::Key_PageDown, 248}, {Qt::Key_Home, 0},     {Qt::Key_PageUp, 0}};
  for (const Step& s : steps) {
    QTest::keyClick(form.ROMDump, s.key);
    EXPECT_EQ(form.ScrollROM->value(), s.value) << s.key;
    EXPECT_EQ(form.ROMDump->toPlainText(), Shown(image, 16 * static_cast<uint64_t>(s.value)));
    EXPECT_EQ(form.ROMDump->verticalScrollBar()->value(), 0);
  }

  // Without an image the wheel and the keys change nothing.
  EXPECT_FALSE(form.ScrollEPROM->isEnabled());
  // No EPROM image was loaded in this test, so its scroll bar is disabled and a page key has
  // nothing to move.
  form.EPROMDump->setFocus();
  QTest::keyClick(form.EPROMDump, Qt::Key_PageDown);
  EXPECT_EQ(form.ScrollEPROM->value(), 0);
}

TEST_F(FormTest, HexViewShowsTheBytesAsTheyAre) {
  std::vector<uint8_t> image(1024, 0x20);
  // Values at the edges of the displayable range: 1Fh, 80h and FFh appear as dots, while 20h, 7Fh
  // and 41h are shown as the characters themselves. The rest of the image is blanks, which gives
  // the ten trailing spaces in the expected line.
  const uint8_t first[] = {0x1F, 0x20, 0x7F, 0x80, 0xFF, 0x41};
  std::copy(std::begin(first), std::end(first), image.begin());
  WriteBytes(dir.File("b.rom"), image);
  Accept(dir.File("b.rom"));
  Choose(form.ROMType, 1);
  const QString line = form.EPROMDump->toPlainText().section('\n', 0, 0);
  EXPECT_EQ(line, QString("00000000    1F 20 7F 80 FF 41 20 20 20 20 20 20 20 20 20 20    . ") +
                      QChar(0x7F) + QString("..A          "));
  EXPECT_TRUE(form.ROMDump->toPlainText().isEmpty());
  EXPECT_FALSE(form.ScrollROM->isEnabled());
}

// Zero bytes count as whole kB, so an empty file passes as "0 kB" and can even be encoded. The
// views just have nothing to show.
TEST_F(FormTest, EmptyFileIsAccepted) {
  WriteBytes(dir.File("empty.rom"), std::string());
  Accept(dir.File("empty.rom"));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(form.ROMSize->text(), "0 kB");
  Choose(form.ROMType, 0);
  EXPECT_TRUE(form.ROMDump->toPlainText().isEmpty());
  EXPECT_FALSE(form.ScrollROM->isEnabled());
  EXPECT_FALSE(form.ScrollEPROM->isEnabled());
  ChooseMapping(10, 1, 0);
  answers = {QString::fromStdString(dir.File("empty-out.rom"))};
  QTest::mouseClick(form.Encode, Qt::LeftButton);
  EXPECT_TRUE(messages.empty());
  // Existence is checked separately so that an empty output file can be told from one that was
  // never written.
  EXPECT_TRUE(std::filesystem::exists(dir.File("empty-out.rom")));
  EXPECT_EQ(ReadBytes(dir.File("empty-out.rom")), "");
}

TEST_F(FormTest, ImageThatCannotBeReadAnyMore) {
  WriteBytes(dir.File("gone.rom"), PatternImage(1024));
  Accept(dir.File("gone.rom"));
  Choose(form.ROMType, 0);
  ASSERT_FALSE(form.RomImage.empty());
  std::filesystem::remove(dir.File("gone.rom"));
  // Choosing the same kind again reads the file again. When that fails, the image from the earlier
  // read is dropped too, so the window does not offer bytes that no longer match the disk.
  Choose(form.ROMType, 0);
  EXPECT_EQ(MessageTexts(), std::vector<QString>{kMsgReadError});
  EXPECT_TRUE(form.RomImage.empty());
  EXPECT_TRUE(form.ROMDump->toPlainText().isEmpty());
}

// Rewritten to a length that is not whole kB after "Atualizar" accepted it.
TEST_F(FormTest, ImageThatChangedAfterItWasAccepted) {
  WriteBytes(dir.File("changing.rom"), PatternImage(2048));
  Accept(dir.File("changing.rom"));
  Choose(form.ROMType, 1);
  ASSERT_EQ(form.EpromImage.size(), 2048u);
  // 1500 bytes is no multiple of 1024, so the length check made when the file was accepted does
  // not spare the reader from checking again.
  WriteBytes(dir.File("changing.rom"), PatternImage(1500));
  // A failed read empties both images, including the one loaded as the other kind. ROMSize still
  // shows "2 kB", because only Atualizar updates it.
  Choose(form.ROMType, 0);
  EXPECT_EQ(MessageTexts(), std::vector<QString>{kMsgReadError});
  EXPECT_TRUE(form.RomImage.empty());
  EXPECT_TRUE(form.EpromImage.empty());
  EXPECT_TRUE(form.ROMDump->toPlainText().isEmpty());
  EXPECT_EQ(form.ROMSize->text(), "2 kB");
}

// The comment box takes only what the configuration file can hold, typed or
// pasted, so the comment saved and read back is the one shown.
TEST_F(FormTest, CommentTakesOnlyWhatTheFileCanHold) {
  form.show();
  form.Comments->setFocus();
  // Typed as key presses that carry their text, one character at a time.
  for (const char* key : {"a", "ç", "Ω", "€"}) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(key));
    QApplication::sendEvent(form.Comments, &press);
  }
  EXPECT_EQ(form.Comments->text(), QString::fromUtf8("aç€"));
  // Unsupported characters are dropped one by one and the rest of the text is kept. The emoji
  // takes two UTF-16 units, and both have to go.
  form.Comments->insert(QString::fromUtf8("—日本 ü\U0001F600!"));
  EXPECT_EQ(form.Comments->text(), QString::fromUtf8("aç€— ü!"));
  EXPECT_EQ(form.Comments->cursorPosition(), form.Comments->text().size());
  form.Comments->setCursorPosition(1);
  QApplication::clipboard()->setText(QString::fromUtf8("[Ωx]"));
  // Pasted after the first letter, "[Ωx]" loses one character and adds three, so the cursor moves
  // from 1 to 4. Counting the dropped character would leave it one place too far to the right.
  form.Comments->paste();
  EXPECT_EQ(form.Comments->text(), QString::fromUtf8("a[x]ç€— ü!"));
  EXPECT_EQ(form.Comments->cursorPosition(), 4) << "the cursor stays after the pasted text";

  ChooseMapping(10, 1, 0);
  const QString path = QString::fromStdString(dir.File("comment.txt"));
  // The same name is queued twice, first for the save dialog and then for the open dialog.
  answers = {path, path};
  QTest::mouseClick(form.SaveConfig, Qt::LeftButton);
  const QString shown = form.Comments->text();
  form.Comments->clear();
  QTest::mouseClick(form.OpenConfig, Qt::LeftButton);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(form.Comments->text(), shown);
}

TEST_F(FormTest, ConfigurationSaveAndOpen) {
  ChooseMapping(12, 8, 1);
  // The blanks at both ends are deliberate: they must survive saving and reading, so neither side
  // may trim the comment.
  form.Comments->setText("  placa nº 2 ");
  form.Combo1[2]->setCurrentIndex(5);
  form.Combo1[5]->setCurrentIndex(2);
  form.Combo2[0]->setCurrentIndex(11);
  form.Combo2[11]->setCurrentIndex(0);

  const QString path = QString::fromStdString(dir.File("wiring.txt"));
  answers = {path};
  QTest::mouseClick(form.SaveConfig, Qt::LeftButton);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].title, "Salvar configuração");
  EXPECT_EQ(requests[0].filter, "Arquivos texto (*.txt)|*.txt|Todos os arquivos (*.*)|*.*");
  EXPECT_EQ(requests[0].defaultExtension, "txt");
  EXPECT_TRUE(requests[0].save);
  EXPECT_EQ(form.ConfigFileName, path);

  MappingSettings s;
  s.AddressLines = 12;
  s.ResetLineMaps(12);
  s.BlockSizeKB = 8;
  s.BlockOrderIndex = 1;
  s.comment = "  placa nº 2 ";
  std::swap(s.DataLineMap[2], s.DataLineMap[5]);
  std::swap(s.AddressLineMap[0], s.AddressLineMap[11]);
  // Compared byte for byte with the formatter's output for settings built by hand, which shows
  // that the form passes on each list and the comment unchanged.
  EXPECT_EQ(ReadBytes(dir.File("wiring.txt")), FormatConfig(s));

  // A second window with nothing chosen reads the file, so whatever it shows must have come from
  // there and not from the lists set above.
  Form1 other;
  std::vector<FileDialogRequest> other_requests;
  other.fileDialogHook = [&](const FileDialogRequest& r) {
    other_requests.push_back(r);
    return path;
  };
  QTest::mouseClick(other.OpenConfig, Qt::LeftButton);
  ASSERT_EQ(other_requests.size(), 1u);
  EXPECT_EQ(other_requests[0].title, "Abrir configuração");
  EXPECT_FALSE(other_requests[0].save);
  EXPECT_EQ(other.ConfigFileName, path);
  EXPECT_EQ(other.Comments->text(), "  placa nº 2 ");
  EXPECT_EQ(other.AddressSize->currentText(), "12 bits");
  EXPECT_EQ(other.BlockSize->currentText(), "8 kB");
  EXPECT_EQ(other.BlockOrder->currentText(), "n...3,2,1,0");
  EXPECT_EQ(other.Combo1[2]->currentText(), "D5");
  EXPECT_EQ(other.Combo2[0]->currentText(), "A11");
  EXPECT_EQ(other.Combo2[11]->currentText(), "A0");
  EXPECT_EQ(other.Combo2[12]->count(), 12);
  EXPECT_EQ(other.Combo2[12]->currentIndex(), -1);
  EXPECT_FALSE(other.Combo2[12]->isEnabled());
  // Opening a configuration fills all three mapping lists, which is what the button waits for, so
  // a file just read can be saved again without touching a list.
  EXPECT_TRUE(other.SaveConfig->isEnabled());
  // The next dialog proposes the file just read.
  QTest::mouseClick(other.OpenConfig, Qt::LeftButton);
  EXPECT_EQ(other_requests[1].proposedName, path);
}

TEST_F(FormTest, ConfigurationFailures) {
  MappingSettings s;
  s.AddressLines = 15;
  s.ResetLineMaps(15);
  s.BlockSizeKB = 4;
  s.BlockOrderIndex = 2;
  s.comment = "cortado";
  std::string cut = FormatConfig(s);
  // Cutting just before "Bloco" keeps the header and the address size but drops the block size.
  // The file is therefore recognised and partly applied before it turns out to be short.
  cut.resize(cut.find("Bloco"));  // ends after the address size
  WriteBytes(dir.File("cut.txt"), cut);
  WriteBytes(dir.File("other.txt"), "codificador/decodificador de ROM para EPROM\r\n");
  WriteBytes(dir.File("good.txt"), FormatConfig(s));

  answers = {QString::fromStdString(dir.File("good.txt"))};
  QTest::mouseClick(form.OpenConfig, Qt::LeftButton);
  const QString good = form.ConfigFileName;
  // This hand edit is a marker. It stays at 7 as long as nothing is applied, and goes back to 3
  // once an address size has been read.
  form.Combo2[3]->setCurrentIndex(7);

  answers = {QString::fromStdString(dir.File("other.txt")),
             QString::fromStdString(dir.File("cut.txt")),
             QString::fromStdString(dir.File("missing.txt"))};
  QTest::mouseClick(form.OpenConfig, Qt::LeftButton);
  EXPECT_EQ(form.Combo2[3]->currentIndex(), 7) << "a wrong header applies nothing";
  QTest::mouseClick(form.OpenConfig, Qt::LeftButton);
  QTest::mouseClick(form.OpenConfig, Qt::LeftButton);
  EXPECT_EQ(MessageTexts(), (std::vector<QString>{kMsgNotConfig, kMsgReadError, kMsgReadError}));
  EXPECT_EQ(form.ConfigFileName, good) << "the name stays as it was";
  EXPECT_EQ(form.Comments->text(), "cortado");
  EXPECT_EQ(form.Combo2[3]->currentIndex(), 3) << "the address size read before the cut reset the lists";
  // Values are applied as they are read, with no way back after an error. The block size was never
  // reached in the cut file, so 4 kB remains from the good one.
  EXPECT_EQ(form.BlockSize->currentText(), "4 kB");

  messages.clear();
  answers = {QString::fromStdString(dir.File("no/folder/w.txt"))};
  QTest::mouseClick(form.SaveConfig, Qt::LeftButton);
  EXPECT_EQ(MessageTexts(), std::vector<QString>{kMsgWriteError});
  // A name is remembered only after the file was read or written successfully, so a failed save
  // does not become the next proposal.
  EXPECT_EQ(form.ConfigFileName, good);

  answers = {};  // cancelled: nothing happens
  QTest::mouseClick(form.OpenConfig, Qt::LeftButton);
  QTest::mouseClick(form.SaveConfig, Qt::LeftButton);
  EXPECT_EQ(messages.size(), 1u);
}

// The "Utilitários" menu: each entry asks for its files and choices and
// writes the bytes worked out here; a cancelled question writes nothing.
TEST_F(FormTest, ChoresMenu) {
  QMenu* menu = form.Chores->menu();
  ASSERT_NE(menu, nullptr);
  QStringList entries;
  for (QAction* a : menu->actions()) entries << a->text();
  // The position in this list is the entry number used below. The empty text is the separator,
  // which counts as well, so the last entry is number 7.
  EXPECT_EQ(entries, (QStringList{"Completar até o tamanho da EPROM...",
                                  "Espelhar até o tamanho da EPROM...",
                                  "Trocar os bytes de cada palavra...",
                                  "Separar bytes pares e ímpares...",
                                  "Juntar bytes pares e ímpares...", "Gerar imagem de teste...",
                                  "", "Descobrir a partir de bytes conhecidos..."}));
  std::vector<QStringList> offered;
  QStringList choices;
  // Records the items of each question and answers from the queue. An empty string stands for a
  // cancelled question, as it does for file names.
  form.choiceHook = [&](const QString&, const QString&, const QStringList& items) {
    offered.push_back(items);
    return choices.isEmpty() ? QString() : choices.takeFirst();
  };
  const auto name = [&](const char* file) { return QString::fromStdString(dir.File(file)); };
  const std::vector<uint8_t> image = PatternImage(3000, 4);
  WriteBytes(dir.File("in.bin"), image);
  // Starts as 8192 zero bytes. With padding in front, the image is copied to the end, from offset
  // 8192 - 3000 = 5192.
  std::string padded(8192, '\0'), mirrored, swapped, even, odd;
  for (size_t i = 0; i < image.size(); ++i) {
    padded[8192 - image.size() + i] = static_cast<char>(image[i]);
    // i ^ 1 pairs each even offset with the odd one after it: 0 takes byte 1 and 1 takes byte 0.
    // The length 3000 is even, so the last index 2999 reads 2998 and stays in range.
    swapped += static_cast<char>(image[i ^ 1]);
    (i % 2 ? odd : even) += static_cast<char>(image[i]);
  }
  const std::vector<uint8_t> kb = PatternImage(2048, 9);
  WriteBytes(dir.File("kb.bin"), kb);
  // Four copies of 2 kB fill the 8 kB chip.
  for (int i = 0; i < 4; ++i) mirrored += std::string(kb.begin(), kb.end());
  WriteBytes(dir.File("even.bin"), even);
  WriteBytes(dir.File("odd.bin"), odd);
  std::vector<uint8_t> test_image;
  ASSERT_EQ(MakeTestImage(4096, test_image), ChoreResult::Ok);

  struct Case {
    int entry;
    QStringList files, choices;
    std::string want;  // the bytes of out.bin
  };
  // The files are listed in the order the dialogs ask for them, with the output last. Entry 3 is
  // missing because it writes two files, and it is tested separately below.
  const Case cases[] = {
      {0, {name("in.bin"), name("out.bin")}, {"8 kB", kPadZeroBefore}, padded},
      {1, {name("kb.bin"), name("out.bin")}, {"8 kB"}, mirrored},
      {2, {name("in.bin"), name("out.bin")}, {}, swapped},
      {4, {name("even.bin"), name("odd.bin"), name("out.bin")}, {}, std::string(image.begin(), image.end())},
      {5, {name("out.bin")}, {"4 kB"}, std::string(test_image.begin(), test_image.end())},
  };
  for (const Case& c : cases) {
    // Without this, an entry that wrote nothing could pass on the output of an earlier case.
    std::filesystem::remove(dir.File("out.bin"));
    messages.clear();
    answers = {c.files.begin(), c.files.end()};
    choices = c.choices;
    menu->actions()[c.entry]->trigger();
    ASSERT_EQ(messages.size(), 1u) << c.entry;
    EXPECT_EQ(messages[0].icon, QMessageBox::Information) << messages[0].text.toStdString();
    EXPECT_TRUE(ReadBytes(dir.File("out.bin")) == c.want) << c.entry;
    // Left-over answers would mean that the entry asked fewer questions than expected.
    EXPECT_TRUE(answers.empty() && choices.isEmpty()) << c.entry;
  }
  // Only the sizes the image fits are offered: 3000 bytes pad to 4 kB and
  // up; 2 kB mirror into 2 kB and up.
  EXPECT_EQ(offered[0].first(), "4 kB");
  // From 4 kB, twelve doublings lead to 16384 kB, which makes 13 sizes. The first case asks two
  // questions, size and fill, so the mirror sizes are offered[2] and not offered[1].
  EXPECT_EQ(offered[0].size(), 13);
  EXPECT_EQ(offered[2].first(), "2 kB");

  messages.clear();
  answers = {name("in.bin"), name("e.bin"), name("o.bin")};
  menu->actions()[3]->trigger();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(ReadBytes(dir.File("e.bin")) == even);
  EXPECT_TRUE(ReadBytes(dir.File("o.bin")) == odd);

  // Refusals and cancelled questions write nothing.
  std::filesystem::remove(dir.File("out.bin"));
  messages.clear();
  answers = {name("in.bin")};  // mirror: 3000 bytes fill no chip
  menu->actions()[1]->trigger();
  EXPECT_EQ(MessageTexts(), std::vector<QString>{kMsgChipNotMultiple});
  messages.clear();
  answers = {name("in.bin"), name("out.bin")};
  // Only the size is answered, so the next question, about the fill, gets an empty answer. The
  // final MessageTexts check shows that this cancellation passed without a message.
  choices = {"8 kB"};  // the fill question cancelled
  menu->actions()[0]->trigger();
  WriteBytes(dir.File("odd3.bin"), std::string(3, 'x'));
  answers = {name("odd3.bin"), name("out.bin")};
  menu->actions()[2]->trigger();
  EXPECT_EQ(MessageTexts(), std::vector<QString>{kMsgOddLength});
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.bin")));
}

// "Descobrir ligação...": two open dialogs, the progress window, the wiring in
// the lists and the lines in doubt in a message box; refusals change nothing.
TEST_F(FormTest, LearnTheWiring) {
  // 1 kB of code mirrored through an 8 kB chip: A10 .. A12 change nothing.
  std::vector<uint8_t> rom = test::CodeImage(1024, 2);
  while (rom.size() < 8192) rom.insert(rom.end(), rom.begin(), rom.begin() + 1024);
  // 13 lines address the 8192 bytes.
  MappingSettings wiring = test::Identity(13);
  wiring.DataLineMap = {3, 1, 7, 0, 2, 6, 5, 4};
  // The exchanged lines lie below A10, so they do change the data and can be recovered. A10 to A12
  // only select one of the equal 1 kB copies.
  std::swap(wiring.AddressLineMap[0], wiring.AddressLineMap[9]);
  std::vector<uint8_t> eprom;
  EncodePass(LineMapper(wiring), rom, eprom, nullptr);
  WriteBytes(dir.File("jogo.rom"), rom);
  WriteBytes(dir.File("placa.rom"), eprom);
  WriteBytes(dir.File("other.rom"), PatternImage(8192));
  WriteBytes(dir.File("small.rom"), PatternImage(4096));
  const QString rom_name = QString::fromStdString(dir.File("jogo.rom"));

  // Refusals: nothing chosen changes.
  const std::pair<const char*, const char*> refused[] = {
      {"other.rom", kMsgLearnNoWiring}, {"small.rom", kMsgLearnSizesDiffer},
      {"missing.rom", kMsgInvalidFile}};
  for (auto [eprom_file, message] : refused) {
    messages.clear();
    answers = {rom_name, QString::fromStdString(dir.File(eprom_file))};
    QTest::mouseClick(form.Learn, Qt::LeftButton);
    EXPECT_EQ(MessageTexts(), std::vector<QString>{message}) << eprom_file;
    EXPECT_EQ(form.AddressSize->currentIndex(), -1);
    EXPECT_TRUE(form.isEnabled());
  }
  messages.clear();
  answers = {rom_name};  // the second dialog cancelled
  QTest::mouseClick(form.Learn, Qt::LeftButton);
  EXPECT_TRUE(messages.empty());

  requests.clear();
  bool disabled_during_search = false, gauge_shown = false;
  // As with encoding, the click returns only when the search is over, so the timer takes its look
  // while the search processes events.
  QTimer::singleShot(0, &form, [&] {
    disabled_during_search = !form.isEnabled();
    gauge_shown = form.gauge->isVisible();
  });
  answers = {rom_name, QString::fromStdString(dir.File("placa.rom"))};
  QTest::mouseClick(form.Learn, Qt::LeftButton);
  EXPECT_TRUE(disabled_during_search);
  EXPECT_TRUE(gauge_shown);
  EXPECT_TRUE(form.isEnabled());
  EXPECT_FALSE(form.gauge->isVisible());
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].title, "Abrir ROM simples");
  EXPECT_EQ(requests[1].title, "Abrir conteúdo da EPROM");
  for (const FileDialogRequest& r : requests) {
    EXPECT_EQ(r.filter, kRomFilter);
    EXPECT_EQ(r.defaultExtension, "rom");
    EXPECT_FALSE(r.save);
  }

  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].icon, QMessageBox::Information);
  EXPECT_EQ(messages[0].title, "Descobrir ligação");
  EXPECT_TRUE(messages[0].text.startsWith("A ligação foi descoberta e está nas listas;"));
  EXPECT_TRUE(messages[0].text.contains("A10, A11 e A12: o nível destas vias não muda nada."))
      << messages[0].text.toStdString();

  EXPECT_EQ(form.AddressSize->currentText(), "13 bits");
  // The lines to check on the board: marked in their lists (after the
  // message box was closed) and named in the comment, which is saved.
  EXPECT_EQ(form.Comments->text(), "Descoberta a partir de jogo.rom e placa.rom; vias incertas: "
                                   "A10, A11 e A12; ordem dos blocos incerta");
  for (int k = 0; k < 13; ++k) {
    EXPECT_EQ(form.Combo2[k]->property("uncertain").toBool(), k >= 10) << k;
    EXPECT_EQ(form.Combo2[k]->toolTip().isEmpty(), k < 10) << k;
  }
  for (QComboBox* c : form.Combo1) EXPECT_FALSE(c->property("uncertain").toBool());
  EXPECT_TRUE(messages[0].text.contains("ligações transformam esta ROM nesta EPROM"));
  EXPECT_TRUE(form.SaveConfig->isEnabled());
  const MappingSettings shown = form.CurrentSettings();
  // The data lines must match exactly. The address lines are judged by whether the wiring turns
  // this ROM into this EPROM, because the lines in doubt could be arranged differently and still
  // give the same bytes.
  EXPECT_EQ(shown.DataLineMap, wiring.DataLineMap);
  EXPECT_TRUE(WiringExplains(shown, rom, eprom));

  // Saved as any other wiring.
  answers = {QString::fromStdString(dir.File("learned.txt"))};
  QTest::mouseClick(form.SaveConfig, Qt::LeftButton);
  MappingSettings saved;
  // The target writes what is read into saved by reference, so no form takes part and the check
  // sees only what is in the file.
  SettingsTarget target(saved);
  ASSERT_EQ(ReadConfigFile(dir.File("learned.txt"), target), ConfigReadResult::Ok);
  EXPECT_TRUE(WiringExplains(saved, rom, eprom));
  EXPECT_EQ(saved.comment, form.Comments->text().toStdString());

  // Another address size: identity lists, the marks gone.
  Choose(form.AddressSize, 12);
  for (QComboBox* c : form.Combo2) EXPECT_FALSE(c->property("uncertain").toBool());
}

// A bad dump and images the other way round: explained in the box.
TEST_F(FormTest, LearnExplainsABadDump) {
  std::vector<uint8_t> rom = test::CodeImage(8192, 4);
  // The image begins with 41h 42h. Exchanging D0 and D1 turns 41h into 42h and 42h into 41h, so
  // the encoded dump begins with "BA". That gives the last part of this test two files whose
  // beginnings differ.
  rom[0] = 'A';
  rom[1] = 'B';
  MappingSettings wiring = test::Identity(13);
  wiring.DataLineMap = {1, 0, 2, 3, 4, 5, 6, 7};
  std::vector<uint8_t> eprom;
  EncodePass(LineMapper(wiring), rom, eprom, nullptr);
  // Flips one bit of the byte at offset 300, which is 12Ch. The message must therefore count one
  // unexplained byte and name address 00012Ch.
  eprom[300] ^= 0x40;
  WriteBytes(dir.File("jogo.rom"), rom);
  WriteBytes(dir.File("lida.rom"), eprom);
  answers = {QString::fromStdString(dir.File("jogo.rom")), QString::fromStdString(dir.File("lida.rom"))};
  QTest::mouseClick(form.Learn, Qt::LeftButton);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Erro");
  EXPECT_EQ(messages[0].text,
            QString(kMsgLearnNoWiring) +
                "\n\nA ligação mais próxima explica todos os bytes menos 1, no endereço 00012Ch da "
                "EPROM.");
  EXPECT_EQ(form.AddressSize->currentIndex(), -1) << "nothing is put into the lists";

  // A dump of twice the size whose halves repeat.
  messages.clear();
  std::vector<uint8_t> twice;
  EncodePass(LineMapper(wiring), rom, twice, nullptr);
  twice.insert(twice.end(), twice.begin(), twice.end());
  WriteBytes(dir.File("dobro.rom"), twice);
  answers = {QString::fromStdString(dir.File("jogo.rom")), QString::fromStdString(dir.File("dobro.rom"))};
  QTest::mouseClick(form.Learn, Qt::LeftButton);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].text.startsWith(QString(kMsgLearnSizesDiffer) +
                                          "\n\nA EPROM tem o dobro do tamanho da ROM"))
      << messages[0].text.toStdString();

  // The ROM given as the EPROM: a warning before the result.
  messages.clear();
  std::vector<uint8_t> good;
  EncodePass(LineMapper(wiring), rom, good, nullptr);
  WriteBytes(dir.File("placa.rom"), good);
  // The first name answers the dialog for the ROM and the second the one for the EPROM, so this
  // order gives the two images the wrong way round.
  answers = {QString::fromStdString(dir.File("placa.rom")), QString::fromStdString(dir.File("jogo.rom"))};
  QTest::mouseClick(form.Learn, Qt::LeftButton);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].text.startsWith(kMsgLearnImagesSwapped)) << messages[0].text.toStdString();
}

// "Descobrir a partir de bytes conhecidos...": the EPROM image and a
// cartridge's header; the wiring into the lists, the uncertain lines marked.
TEST_F(FormTest, LearnFromKnownBytes) {
  // 16384 bytes need 14 address lines, A0 to A13.
  std::vector<uint8_t> rom = PatternImage(16384, 6);
  rom[0] = 'A';
  rom[1] = 'B';
  rom[2] = 0x10;
  rom[3] = 0x40;
  MappingSettings wiring = test::Identity(14);
  wiring.DataLineMap = {1, 0, 2, 3, 4, 5, 6, 7};
  std::swap(wiring.AddressLineMap[0], wiring.AddressLineMap[1]);
  std::vector<uint8_t> eprom;
  EncodePass(LineMapper(wiring), rom, eprom, nullptr);
  WriteBytes(dir.File("placa.rom"), eprom);
  // The text gives a hexadecimal offset, a colon and the bytes that follow it, here the four set
  // above. They cover offsets 0 to 3, so only A0 and A1 ever change among the known addresses.
  QStringList texts = {"0:41,42,10,40"};
  form.textHook = [&](const QString&, const QString&) {
    return texts.isEmpty() ? QString() : texts.takeFirst();
  };
  answers = {QString::fromStdString(dir.File("placa.rom"))};
  QMenu* menu = form.Chores->menu();
  menu->actions().last()->trigger();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].icon, QMessageBox::Information) << messages[0].text.toStdString();
  EXPECT_TRUE(messages[0].text.contains("ligações põem estes bytes conhecidos nesta EPROM"));
  EXPECT_EQ(form.AddressSize->currentText(), "14 bits");
  EXPECT_TRUE(form.Comments->text().startsWith(
      "Descoberta a partir de bytes conhecidos e placa.rom; vias incertas: "));
  EXPECT_TRUE(form.Combo2[13]->property("uncertain").toBool()) << "no known offset sets A13";
  const MappingSettings shown = form.CurrentSettings();
  std::vector<uint8_t> decoded;
  // The wiring found need not equal the real one, since four bytes leave many lines open. What it
  // must do is bring the known bytes back to the start of the decoded ROM.
  DecodePass(LineMapper(shown), eprom, decoded, nullptr);
  EXPECT_EQ(std::string(decoded.begin(), decoded.begin() + 4), std::string("AB\x10\x40"));

  messages.clear();
  // G is not a hexadecimal digit, so the text is refused and the message quotes the item.
  texts = {"0:4G"};
  answers = {QString::fromStdString(dir.File("placa.rom"))};
  menu->actions().last()->trigger();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].text.startsWith("Bytes conhecidos inválidos: 0:4G"));

  // Overlapping items that disagree: refused, naming the offset.
  messages.clear();
  // The first item puts 42h at offset 1 and the second puts 43h there. Items may overlap only
  // where they agree.
  texts = {"0:41,42;1:43"};
  answers = {QString::fromStdString(dir.File("placa.rom"))};
  menu->actions().last()->trigger();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
  EXPECT_EQ(messages[0].text, "O byte conhecido no endereço 1 aparece duas vezes com valores "
                              "diferentes (42h e 43h).");
}

TEST_F(FormTest, AboutBox) {
  QTest::mouseClick(form.About, Qt::LeftButton);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].icon, QMessageBox::Information);
  EXPECT_EQ(messages[0].title, "Sobre");
  const QStringList lines = messages[0].text.split("\r\n");
  EXPECT_EQ(lines.first(), "Codificador/Decodificador de ROM para EPROM");
  // Looks for a line feed without a carriage return before it, so the box must use CR LF
  // throughout. Splitting at CR LF above would otherwise hide such a line inside its neighbour.
  EXPECT_FALSE(messages[0].text.contains(QRegularExpression("[^\r]\n")));
  EXPECT_EQ(lines.size(), 9);
}

// The real dialog (no hook): title, filters, default extension, proposed name,
// and "Todos os arquivos (*.*)" listing names without a dot too.
TEST_F(FormTest, RealFileDialog) {
  // Without a hook the form opens a real modal dialog, and the call that opens it blocks until the
  // dialog is closed. Whatever inspects or closes it has to run from a timer inside the dialog's
  // own event loop.
  form.fileDialogHook = nullptr;
  form.RomFileName = QString::fromStdString(dir.File("a.rom"));
  struct Seen {
    QString title, suffix;
    QStringList filters, selected, all_files_filter;
    // Starts as true so that the expected false can only come from the dialog.
    bool save = true;
  } seen;
  QTimer::singleShot(0, &form, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    seen.title = dialog->windowTitle();
    seen.suffix = dialog->defaultSuffix();
    seen.filters = dialog->nameFilters();
    seen.selected = dialog->selectedFiles();
    seen.save = dialog->acceptMode() == QFileDialog::AcceptSave;
    // This is the object name Qt gives the filter list of its own dialog, so the lookup works only
    // while the widget-based dialog is used and not a native one.
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    QTest::keyClick(types, Qt::Key_Down);  // the user picks the second filter
    // A second timer gives the dialog time to handle the new filter and pass it to its file model
    // before the model is read.
    QTimer::singleShot(0, dialog, [&seen, dialog] {
      if (auto* model = dialog->findChild<QFileSystemModel*>())
        seen.all_files_filter = model->nameFilters();
      dialog->reject();
    });
  });
  form.SearchFile_Click();
  EXPECT_EQ(seen.title, "Abrir ROM");
  EXPECT_EQ(seen.suffix, "rom");
  EXPECT_EQ(seen.filters, (QStringList{"Arquivos ROM (*.rom)", "Todos os arquivos (*.*)"}));
  ASSERT_EQ(seen.selected.size(), 1);
  EXPECT_EQ(seen.selected[0], QString::fromStdString(dir.File("a.rom")));
  EXPECT_FALSE(seen.save);
  // On Qt "*.*" matches only names that contain a dot. The pattern that reaches the model must be
  // "*", so that a file named without an extension is listed too.
  EXPECT_EQ(seen.all_files_filter, QStringList{"*"});
  EXPECT_TRUE(form.Text1->text().isEmpty()) << "cancelled: nothing changes";
  EXPECT_TRUE(messages.empty());
}

// Qt's own texts are Portuguese too, whatever the locale: the file dialog's
// buttons and labels, and the question before a file is replaced.
TEST_F(FormTest, QtDialogTextsArePortuguese) {
  QTranslator* translator = InstallQtPortuguese(*QCoreApplication::instance());
  ASSERT_NE(translator, nullptr) << "Qt's pt_BR translations (package qt6-translations-l10n)";
  const std::string existing = dir.File("velho.rom");
  WriteBytes(existing, PatternImage(1024));
  form.fileDialogHook = nullptr;

  struct Seen {
    QStringList buttons, labels;
    QString question;
    QStringList question_buttons;
  };
  // Finds the labels by the object names Qt gives them, so the texts can be compared without
  // depending on the layout of the dialog.
  auto texts_of = [](QFileDialog* dialog, Seen& seen) {
    auto* box = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
    for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
      if (auto* label = dialog->findChild<QLabel*>(name)) seen.labels << label->text();
  };

  Seen open;
  QTimer::singleShot(0, &form, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    texts_of(dialog, open);
    dialog->reject();
  });
  form.AskFileName("rom", kRomFilter, "Abrir ROM", "", false);
  EXPECT_EQ(open.buttons, (QStringList{"Abrir", "Cancelar"}));
  EXPECT_EQ(open.labels, (QStringList{"Procurar em:", "&Nome do arquivo:", "Arquivos do tipo:"}));

  Seen save;
  QTimer::singleShot(0, &form, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    texts_of(dialog, save);
    // Saving over an existing file asks first; the answer here is "no".
    QTimer::singleShot(0, dialog, [&save] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      save.question = box->text();
      for (QAbstractButton* b : box->buttons()) save.question_buttons << b->text();
      box->reject();
    });
    // QFileDialog makes accept protected, while QDialog has it public. The cast only changes the
    // access: the call is virtual and still runs the file dialog's version, with its check for an
    // existing file.
    static_cast<QDialog*>(dialog)->accept();  // as the "save" button does
    // After "no" the file dialog is still open, so it has to be closed here for AskFileName to
    // return.
    dialog->reject();
  });
  form.AskFileName("rom", kRomFilter, "Salvar ROM", QString::fromStdString(existing), true);
  EXPECT_EQ(save.buttons, (QStringList{"&Salvar", "Cancelar"}));
  EXPECT_EQ(save.question, "velho.rom já existe.\nDeseja substituí-la?");
  // The order of the buttons depends on the platform's style, so only the set of texts is
  // compared.
  save.question_buttons.sort();
  EXPECT_EQ(save.question_buttons, (QStringList{"&Não", "&Sim"}));

  // The Type column: a folder, and a file of a type the system knows.
  std::filesystem::create_directory(dir.File("pasta"));
  WriteBytes(dir.File("vazio.rom"), std::string());
  QStringList kinds;
  QTimer::singleShot(0, &form, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const auto kind = [model](const std::string& path) {
      // Column 2 of QFileSystemModel is the Type column.
      return model->index(QString::fromStdString(path), 2).data().toString();
    };
    // The types come from the model's own thread.
    const auto shown = [&] {
      return !kind(dir.File("pasta")).isEmpty() && !kind(dir.File("vazio.rom")).isEmpty();
    };
    // The result is discarded because a timeout leaves an empty text in kinds, which the
    // comparison below reports. Waiting this way keeps events running, without which the model
    // could not deliver the types.
    static_cast<void>(QTest::qWaitFor(shown, 20000));
    kinds << kind(dir.File("pasta")) << kind(dir.File("vazio.rom"));
    dialog->reject();
  });
  form.AskFileName("rom", kRomFilter, "Abrir ROM", QString::fromStdString(dir.File("x.rom")),
                   false);
  EXPECT_EQ(kinds, (QStringList{"Pasta", "Documento vazio"}));

  // The translator and the default locale belong to the whole process, so both are put back;
  // otherwise tests that run later would see different Qt texts. The translator is removed from
  // the application before it is deleted.
  QCoreApplication::removeTranslator(translator);
  delete translator;
  QLocale::setDefault(QLocale::system());
}

TEST(PinswapIcon, IsTheWindowsIcon) {
  const QIcon icon = WindowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {256, 256}}));
  Form1 form;
  EXPECT_FALSE(form.windowIcon().isNull());
  EXPECT_EQ(form.windowIcon().availableSizes(), icon.availableSizes());
}

TEST(FileFilters, BecomeQtNameFilters) {
  // The filter string alternates description and pattern, separated by bars. A description that
  // already ends with its pattern in brackets is used as it is, while "Imagens" gets "(*.bin)"
  // added, because Qt reads the patterns from the brackets.
  EXPECT_EQ(NameFiltersOf(kRomFilter),
            (QStringList{"Arquivos ROM (*.rom)", "Todos os arquivos (*.*)"}));
  EXPECT_EQ(NameFiltersOf("Imagens|*.bin"), QStringList{"Imagens (*.bin)"});
}

TEST(GaugeWindow, Progress) {
  QWidget owner;
  Gauge gauge(&owner);
  EXPECT_EQ(gauge.windowTitle(), "Progresso");
  EXPECT_EQ(gauge.size(), QSize(236, 44));
  EXPECT_EQ(gauge.Percentage->text(), "000%");
  EXPECT_TRUE(gauge.Percentage->font().bold());
  EXPECT_EQ(gauge.Shape2->palette().color(QPalette::Window), QColor(128, 128, 255));
  gauge.Open();
  EXPECT_TRUE(gauge.isVisible());
  EXPECT_EQ(gauge.Shape2->width(), 0);
  // 102 * 100 / 1024 is 9.96 and is cut to 9, not rounded. The bar divides by 1023 instead, so
  // position 1023, the last of 1024, would fill the whole width.
  gauge.Report(102, 1024);
  EXPECT_EQ(gauge.Percentage->text(), "9%");
  EXPECT_EQ(gauge.Shape2->width(), 102 * gauge.Shape1->width() / 1023);
  gauge.Report(1020, 1024);
  EXPECT_EQ(gauge.Percentage->text(), "99%");
  // close returns false when the window refuses the close event, so the user cannot dismiss the
  // gauge during a pass. Finish is what hides it.
  EXPECT_FALSE(gauge.close()) << "it stays while the pass runs";
  gauge.Finish();
  EXPECT_FALSE(gauge.isVisible());
  // The next run starts as the first did, not with the last run's figures
  // (an empty image reports nothing at all).
  gauge.Open();
  EXPECT_EQ(gauge.Shape2->width(), 0);
  EXPECT_EQ(gauge.Percentage->text(), "000%");
  gauge.Finish();
}

}  // namespace
}  // namespace pinswap
