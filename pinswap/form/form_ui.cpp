// Building Form1's controls and its start state.
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTextLayout>
#include <QWheelEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <cmath>

#include "pinswap/core/cp1252.h"
#include "pinswap/core/hex_view.h"
#include "pinswap/core/messages.h"
#include "pinswap/form/form.h"
#include "pinswap/form/gauge.h"

// The icon's images live in this library's resources.
static void InitIconResources() { Q_INIT_RESOURCE(pinswap); }

namespace pinswap {

// The static makes the resources register once, before the first image is asked for. Resources in
// a static library need this explicit call, and Q_INIT_RESOURCE may not be used inside a
// namespace, hence the helper outside it.
QIcon WindowIcon() {
  static const bool loaded = (InitIconResources(), true);
  (void)loaded;
  QIcon icon;
  // Several sizes are added so that Qt can choose a fitting one for the title bar, the task
  // switcher and so on.
  for (const char* size : {"16", "32", "48", "256"})
    icon.addFile(QStringLiteral(":/pinswap/icon%1.png").arg(QLatin1String(size)));
  return icon;
}

namespace {

// Lets into the comment only characters the configuration file's code page
// holds, typed or pasted; others are dropped from what comes in, so what the
// box shows is what a save writes and a read gives back.
class Cp1252Validator : public QValidator {
 public:
  using QValidator::QValidator;
  // Repairs the text instead of refusing it, so the answer is Acceptable every time. Positions
  // count UTF-16 units, and the cursor moves back by the units dropped before it. With "a", an
  // emoji of two units and "b", and the cursor at 3, the text becomes "ab" and the cursor 1.
  State validate(QString& input, int& pos) const override {
    QString kept;
    kept.reserve(input.size());
    int kept_pos = pos;
    for (qsizetype i = 0; i < input.size();) {
      char32_t c = input[i].unicode();
      qsizetype length = 1;
      // A surrogate pair is one character two units long and is kept or dropped whole. A surrogate
      // without its partner is tested by itself.
      if (input[i].isHighSurrogate() && i + 1 < input.size() && input[i + 1].isLowSurrogate()) {
        c = QChar::surrogateToUcs4(input[i], input[i + 1]);
        length = 2;
      }
      // For a dropped character, min(length, pos - i) counts only the units that lie before the
      // cursor, should it stand inside a pair.
      if (Cp1252Holds(c))
        kept += input.mid(i, length);
      else if (i < pos)
        kept_pos -= static_cast<int>(std::min<qsizetype>(length, pos - i));
      i += length;
    }
    // Characters are only ever removed, so an equal size means an unchanged text, and then neither
    // the input nor the cursor is touched.
    if (kept.size() != input.size()) {
      input = kept;
      pos = kept_pos;
    }
    return Acceptable;
  }
};

QComboBox* NewList(QWidget* parent, const QString& name, int minimum_width) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->setMinimumWidth(minimum_width);
  // Keeps the width independent of the items, so lists that are filled, cleared and filled again
  // do not shift the layout.
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  combo->setMaxVisibleItems(24);
  return combo;
}

QPushButton* NewButton(QWidget* parent, const QString& name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  return button;
}

QLabel* NewLabel(QWidget* parent, const QString& text) { return new QLabel(text, parent); }

QGroupBox* NewFrame(QWidget* parent, const QString& name, const QString& caption) {
  auto* frame = new QGroupBox(caption, parent);
  frame->setObjectName(name);
  return frame;
}

// A hex view: a read-only text box exactly tall enough for the eight dump
// lines in whatever font it gets, whose text never scrolls by itself. The
// wheel over it and the paging keys move its scroll bar instead, which
// redraws the view from the new position.
class HexView : public QPlainTextEdit {
 public:
  explicit HexView(QWidget* parent) : QPlainTextEdit(parent) {}

  // The bar is not owned here. Until it is set, the wheel and the paging keys have nothing to
  // move.
  void SetScrollBar(QScrollBar* bar) { bar_ = bar; }

  // Eight lines as the text box lays them out (each line's ascent, descent
  // and leading, rounded up as its layout does), the document margin above
  // and below, the pixel the box keeps clear under the last line, and the frame.
  void FitHeight() {
    // Measures a real line of one character instead of relying on the font metrics alone; the
    // width of 1000 just has to be ample for it.
    QTextLayout layout(QStringLiteral("0"), font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    line.setLineWidth(1000);
    layout.endLayout();
    // The larger of the two heights is taken, so that the last line is not cut off where they
    // differ.
    const qreal line_height = std::max(line.height(), QFontMetricsF(font()).lineSpacing());
    const qreal margin = document()->documentMargin();
    const QMargins outer = contentsMargins(), inner = viewportMargins();
    const int chrome = 2 * frameWidth() + outer.top() + outer.bottom() + inner.top() + inner.bottom();
    setFixedHeight(static_cast<int>(std::ceil(kHexViewLines * line_height + 2 * margin)) + 1 + chrome);
    // Room for 79 characters. Both scroll bars of the box are switched off, so anything wider
    // would be out of sight.
    setMinimumWidth(static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(QString(79, 'M')) +
                                               2 * margin)) +
                    2 * frameWidth() + outer.left() + outer.right() + 2);
  }

 protected:
  // The base class goes first, so that FitHeight measures with the new font or style in place.
  void changeEvent(QEvent* event) override {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) FitHeight();
  }

  // The bar gets the event itself, so wheel steps count as they would over the bar. Without a
  // usable bar the event is ignored, which lets the parent widget have it.
  void wheelEvent(QWheelEvent* event) override {
    if (bar_ && bar_->isEnabled())
      QCoreApplication::sendEvent(bar_, event);
    else
      event->ignore();
  }

  // Translates the paging keys into actions of the scroll bar, which keeps the position within its
  // range. Other keys go to the text box.
  void keyPressEvent(QKeyEvent* event) override {
    QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
    switch (event->key()) {
      case Qt::Key_PageUp: action = QAbstractSlider::SliderPageStepSub; break;
      case Qt::Key_PageDown: action = QAbstractSlider::SliderPageStepAdd; break;
      case Qt::Key_Up: action = QAbstractSlider::SliderSingleStepSub; break;
      case Qt::Key_Down: action = QAbstractSlider::SliderSingleStepAdd; break;
      case Qt::Key_Home: action = QAbstractSlider::SliderToMinimum; break;
      case Qt::Key_End: action = QAbstractSlider::SliderToMaximum; break;
      default: break;
    }
    // Ctrl is let through, so Ctrl+Home acts like Home, and so is the flag that keys of the
    // numeric pad carry. With Shift or Alt the key is left to the text box.
    const bool plain = (event->modifiers() & ~(Qt::ControlModifier | Qt::KeypadModifier)) == 0;
    if (action == QAbstractSlider::SliderNoAction || !plain) {
      QPlainTextEdit::keyPressEvent(event);
      return;
    }
    if (bar_ && bar_->isEnabled()) bar_->triggerAction(action);
    // Accepted even when the bar is missing or disabled, so the key does not travel on to the
    // parent.
    event->accept();
  }

 private:
  QScrollBar* bar_ = nullptr;
};

// The margin and the font are set before FitHeight, because the height is computed from both.
HexView* NewHexView(QWidget* parent, const QString& name) {
  auto* view = new HexView(parent);
  view->setObjectName(name);
  view->setReadOnly(true);
  view->setLineWrapMode(QPlainTextEdit::NoWrap);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setUndoRedoEnabled(false);
  view->document()->setDocumentMargin(2);
  // Courier New 9 point, or the closest monospace font the system has.
  QFont font;
  font.setFamilies({"Courier New", "Liberation Mono", "Nimbus Mono PS", "DejaVu Sans Mono",
                    "Noto Sans Mono", "monospace"});
  font.setPointSize(9);
  // The hint and the fixed pitch steer the font matching when none of the families is installed;
  // the columns of a dump line up only if all characters are equally wide.
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  view->setFont(font);
  view->FitHeight();
  return view;
}

QScrollBar* NewScrollBar(QWidget* parent, const QString& name) {
  auto* bar = new QScrollBar(Qt::Vertical, parent);
  bar->setObjectName(name);
  bar->setSingleStep(1);                 // one line of 16 bytes
  bar->setPageStep(kHexViewLines);       // one view
  // Nothing to scroll until an image brings a range.
  bar->setRange(0, 0);
  return bar;
}

}  // namespace

// Creates the controls and their layout. What they hold at the start is mostly set by Form_Load,
// which needs them to exist. The object names equal the member names, so a control can be looked
// up by name.
void Form1::BuildUi() {
  setObjectName("Form1");
  setWindowTitle(kWindowTitle);
  setWindowIcon(WindowIcon());

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 4, 4, 4);
  SSTab1 = new QTabWidget(this);
  SSTab1->setObjectName("SSTab1");
  outer->addWidget(SSTab1);

  // Tab "Configuração".
  auto* config = new QWidget;
  auto* grid = new QGridLayout(config);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(4);

  Frame1 = NewFrame(config, "Frame1", "ROM");
  {
    auto* g = new QGridLayout(Frame1);
    g->setContentsMargins(6, 4, 6, 4);
    g->setVerticalSpacing(3);
    Text1 = new QLineEdit(Frame1);
    Text1->setObjectName("Text1");
    SearchFile = NewButton(Frame1, "SearchFile", "Procurar...");
    ROMSize = new QLabel("-", Frame1);
    ROMSize->setObjectName("ROMSize");
    RefreshSize = NewButton(Frame1, "RefreshSize", "Atualizar");
    ROMType = NewList(Frame1, "ROMType", 130);
    // The order counts: UpdateActionButtons takes index 0 as the plain ROM, to be encoded, and
    // index 1 as the EPROM content, to be decoded.
    ROMType->addItems({"ROM simples", "conteúdo da EPROM"});
    // Adding the first item to an empty combo box selects it, so the choice is taken back
    // afterwards. The other lists that start without a choice do the same.
    ROMType->setCurrentIndex(-1);
    g->addWidget(NewLabel(Frame1, "Arquivo:"), 0, 0);
    g->addWidget(Text1, 0, 1);
    g->addWidget(SearchFile, 0, 2);
    g->addWidget(NewLabel(Frame1, "Tamanho:"), 1, 0);
    g->addWidget(ROMSize, 1, 1);
    g->addWidget(RefreshSize, 1, 2);
    g->addWidget(NewLabel(Frame1, "Tipo:"), 2, 0);
    g->addWidget(ROMType, 2, 1, 1, 2);
  }

  Frame6 = NewFrame(config, "Frame6", "EPROM");
  {
    auto* g = new QGridLayout(Frame6);
    g->setContentsMargins(6, 4, 6, 4);
    g->setVerticalSpacing(3);
    AddressSize = NewList(Frame6, "AddressSize", 80);
    BlockSize = NewList(Frame6, "BlockSize", 90);
    BlockOrder = NewList(Frame6, "BlockOrder", 100);
    for (int i = 0; i < kBlockOrderCount; ++i) BlockOrder->addItem(BlockOrderText(i));
    BlockOrder->setCurrentIndex(-1);
    Comments = new QLineEdit(Frame6);
    Comments->setObjectName("Comments");
    // setValidator does not take ownership, so the line edit is made the validator's parent and
    // deletes it.
    Comments->setValidator(new Cp1252Validator(Comments));
    g->addWidget(NewLabel(Frame6, "Endereço:"), 0, 0);
    g->addWidget(AddressSize, 0, 1);
    g->addWidget(NewLabel(Frame6, "Bloco:"), 1, 0);
    g->addWidget(BlockSize, 1, 1);
    g->addWidget(NewLabel(Frame6, "Ordem:"), 2, 0);
    g->addWidget(BlockOrder, 2, 1);
    g->addWidget(NewLabel(Frame6, "Comentários:"), 3, 0);
    g->addWidget(Comments, 3, 1, 1, 2);
    g->setColumnStretch(2, 1);
  }

  auto* buttons = new QGridLayout;
  buttons->setSpacing(4);
  SaveConfig = NewButton(config, "SaveConfig", "Salvar configuração");
  OpenConfig = NewButton(config, "OpenConfig", "Abrir configuração");
  Encode = NewButton(config, "Encode", "Codificar para EPROM");
  Decode = NewButton(config, "Decode", "Decodificar EPROM");
  About = NewButton(config, "About", "Sobre");
  Learn = NewButton(config, "Learn", "Descobrir ligação...");
  buttons->addWidget(SaveConfig, 0, 0);
  buttons->addWidget(OpenConfig, 0, 1);
  buttons->addWidget(Encode, 1, 0);
  buttons->addWidget(Decode, 1, 1);
  buttons->addWidget(Learn, 2, 0);
  buttons->addWidget(About, 2, 1);
  Chores = NewButton(config, "Chores", "Utilitários");
  buttons->addWidget(Chores, 3, 0);
  // Comes after the Chores button is made, as the menu is attached to it.
  BuildChoresMenu();

  Frame2 = NewFrame(config, "Frame2", "Dados");
  {
    auto* g = new QGridLayout(Frame2);
    g->setContentsMargins(6, 4, 6, 4);
    g->setVerticalSpacing(3);
    g->addWidget(NewLabel(Frame2, "BUS"), 0, 0);
    g->addWidget(NewLabel(Frame2, "EPROM"), 0, 1);
    for (int k = 0; k < kDataLines; ++k) {
      Combo1[k] = NewList(Frame2, QString("Combo1(%1)").arg(k), 52);
      g->addWidget(NewLabel(Frame2, QString("D%1").arg(k)), k + 1, 0);
      g->addWidget(Combo1[k], k + 1, 1);
    }
    // The empty row below the last line takes the spare height, which keeps the lists close
    // together at the top.
    g->setRowStretch(kDataLines + 1, 1);
  }

  Frame3 = NewFrame(config, "Frame3", "Endereços");
  {
    auto* g = new QGridLayout(Frame3);
    g->setContentsMargins(6, 4, 6, 4);
    g->setVerticalSpacing(3);
    g->setHorizontalSpacing(4);
    for (int column = 0; column < 3; ++column) {
      g->addWidget(NewLabel(Frame3, "BUS"), 0, 2 * column);
      g->addWidget(NewLabel(Frame3, "EPROM"), 0, 2 * column + 1);
    }
    for (int k = 0; k < kMaxAddressLines; ++k) {
      // Eight lines to a column, below the heading in row 0: A13 has column 13 / 8 = 1 and row 13
      // % 8 + 1 = 6, with its label in grid column 2 and its list in grid column 3.
      const int column = k / 8, row = k % 8 + 1;
      Combo2[k] = NewList(Frame3, QString("Combo2(%1)").arg(k), 56);
      g->addWidget(NewLabel(Frame3, QString("A%1").arg(k)), row, 2 * column);
      g->addWidget(Combo2[k], row, 2 * column + 1);
    }
    g->setRowStretch(9, 1);
  }

  grid->addWidget(Frame1, 0, 0);
  grid->addWidget(Frame6, 1, 0);
  grid->addLayout(buttons, 2, 0);
  // The two wiring frames span the three rows that the ROM frame, the EPROM frame and the buttons
  // fill on the left.
  grid->addWidget(Frame2, 0, 1, 3, 1);
  grid->addWidget(Frame3, 0, 2, 3, 1);
  grid->setRowStretch(3, 1);
  // The page was made without a parent; addTab gives it to the tab widget, which deletes it in the
  // end.
  SSTab1->addTab(config, "Configuração");

  // Tab "Visualização".
  auto* views = new QWidget;
  auto* column = new QVBoxLayout(views);
  column->setContentsMargins(4, 4, 4, 4);
  Frame4 = NewFrame(views, "Frame4", "ROM simples");
  // Held as a HexView here because SetScrollBar is not part of QPlainTextEdit, the type of the
  // ROMDump member.
  auto* rom_view = NewHexView(Frame4, "ROMDump");
  ROMDump = rom_view;
  ScrollROM = NewScrollBar(Frame4, "ScrollROM");
  rom_view->SetScrollBar(ScrollROM);
  Frame5 = NewFrame(views, "Frame5", "Conteúdo da EPROM");
  auto* eprom_view = NewHexView(Frame5, "EPROMDump");
  EPROMDump = eprom_view;
  ScrollEPROM = NewScrollBar(Frame5, "ScrollEPROM");
  eprom_view->SetScrollBar(ScrollEPROM);
  for (auto [frame, view, bar] : {std::tuple{Frame4, ROMDump, ScrollROM},
                                  std::tuple{Frame5, EPROMDump, ScrollEPROM}}) {
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(6, 4, 6, 6);
    row->setSpacing(0);
    // The text box takes the width that is left, and the bar keeps its own.
    row->addWidget(view, 1);
    row->addWidget(bar);
    column->addWidget(frame);
  }
  column->addStretch(1);
  SSTab1->addTab(views, "Visualização");

  gauge = new Gauge(this);

  // About 9150 x 5550 twips of client area; never smaller than the controls need.
  const QSize wanted(610, 370);
  // expandedTo takes the larger value in each direction: a size hint of 580 by 420 would give 610
  // by 420.
  resize(wanted.expandedTo(sizeHint()));
}

// Brings the window to its start state: no file, no image, no choice of sizes. Conversion and
// saving stay disabled until the user makes the choices they need.
void Form1::Form_Load() {
  // With 0 lines the address lists end up empty and disabled, but the data lists come out filled
  // and enabled. That is why the loop over Combo1 has to follow and clear them.
  ResetLineLists(0);
  BlockSize->clear();
  for (int i = 0; i < kBlockSizeCount; ++i) BlockSize->addItem(QString::fromStdString(BlockSizeText(i)));
  BlockSize->setCurrentIndex(-1);
  for (QComboBox* combo : Combo1) {
    combo->clear();
    combo->setEnabled(false);
  }
  AddressSize->clear();
  for (int i = 0; i < kMaxAddressLines; ++i)
    AddressSize->addItem(QString::fromStdString(AddressSizeText(i)));
  // Taken back after filling, as the first item added selects itself. Being at -1 is what
  // UpdateSaveConfigButton reads as not chosen.
  AddressSize->setCurrentIndex(-1);
  ROMDump->clear();
  EPROMDump->clear();
  ROMType->setEnabled(false);
  SaveConfig->setEnabled(false);
  Encode->setEnabled(false);
  Decode->setEnabled(false);
  RefreshSize->setEnabled(false);
  Comments->clear();
  RomFileName.clear();
  ConfigFileName.clear();
  RomImage.clear();
  EpromImage.clear();
}

// Sets the identity wiring for n address lines. With n = 15, lists 0 to 14 offer A0 to A14 and
// start on their own line; the lists above are empty and disabled. Marks left by a learned wiring
// go first, since they belong to choices that are being discarded.
void Form1::ResetLineLists(int n) {
  MarkUncertain({}, {});
  for (int k = 0; k < kMaxAddressLines; ++k) {
    QComboBox* combo = Combo2[k];
    combo->clear();
    for (int line = 0; line < n; ++line) combo->addItem(QString("A%1").arg(line));
    combo->setCurrentIndex(k < n ? k : -1);
    combo->setEnabled(k < n);
  }
  // The data lists do not depend on n but are reset as well, so changing the address size also
  // discards a data wiring.
  for (int k = 0; k < kDataLines; ++k) {
    QComboBox* combo = Combo1[k];
    combo->clear();
    combo->setEnabled(true);
    for (int line = 0; line < kDataLines; ++line) combo->addItem(QString("D%1").arg(line));
    combo->setCurrentIndex(k);
  }
}

// An index of -1 means nothing is chosen. Requiring all three choices keeps incomplete settings
// out of a saved configuration, and out of a conversion through UpdateActionButtons.
void Form1::UpdateSaveConfigButton() {
  SaveConfig->setEnabled(AddressSize->currentIndex() >= 0 && BlockSize->currentIndex() >= 0 &&
                         BlockOrder->currentIndex() >= 0);
}

void Form1::UpdateActionButtons() {
  // Has to run first, because the state of SaveConfig is read just below as the sign that the
  // three lists are complete.
  UpdateSaveConfigButton();
  // Enabled states as set here, whatever the state of the window around them.
  const bool ok =
      SaveConfig->isEnabledTo(this) && ROMType->isEnabledTo(this) && ROMType->currentIndex() >= 0;
  // Both are switched off before at most one is switched on, so a change of type cannot leave the
  // other button enabled.
  Encode->setEnabled(false);
  Decode->setEnabled(false);
  if (ROMType->currentIndex() == 0) Encode->setEnabled(ok);
  if (ROMType->currentIndex() == 1) Decode->setEnabled(ok);
}

}  // namespace pinswap
