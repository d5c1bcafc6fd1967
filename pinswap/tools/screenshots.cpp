// Takes the screenshots of the README: run under an X server (xvfb-run),
// it drives the window as a user would and grabs the screen at each step.
//
// Usage: xvfb-run -a -s "-screen 0 1024x768x24" pinswap_screenshots OUTDIR
// Writes OUTDIR/pinswap-config.png, pinswap-views.png, pinswap-progress.png,
// pinswap-learn.png, pinswap-message.png and pinswap-chores.png.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <string>

#include "pinswap/form/form.h"
#include "pinswap/form/gauge.h"

namespace {

void Settle(int ms = 300) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void Shoot(const QString& path, const QRect& area) {
  Settle();
  QApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path);
  std::printf("%s\n", qPrintable(path));
}

void Choose(QComboBox* combo, int index) {
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

// A 32 kB cartridge-like image: a header, some text and a little code.
std::string SampleImage() {
  std::string image(32 * 1024, '\xFF');
  const std::string header = std::string("AB\x10\x40\0\0\0\0\0\0\0\0\0\0\0\0", 16);
  image.replace(0, header.size(), header);
  const std::string text = "pinswap - exemplo de ROM. Codificador/Decodificador de ROM para EPROM. ";
  for (size_t at = 16; at + text.size() < 2048; at += text.size()) image.replace(at, text.size(), text);
  for (size_t i = 2048; i < 4096; ++i) image[i] = static_cast<char>((i * 7) & 0xFF);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 1;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QTemporaryDir work;
  const std::string rom = (work.path() + "/exemplo.rom").toStdString();
  const std::string image = SampleImage();
  std::ofstream(rom, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));

  pinswap::Form1 form;
  form.move(20, 20);
  form.show();
  QStringList answers;  // what the file dialogs give, in turn
  form.fileDialogHook = [&](const pinswap::FileDialogRequest&) {
    return answers.isEmpty() ? QString() : answers.takeFirst();
  };
  Settle();

  form.Text1->setText(QString::fromStdString(rom));
  form.RefreshSize->click();
  Choose(form.ROMType, 0);
  Choose(form.AddressSize, 14);
  Choose(form.BlockSize, 4);
  Choose(form.BlockOrder, 2);
  form.Combo1[0]->setCurrentIndex(1);
  form.Combo1[1]->setCurrentIndex(0);
  form.Combo2[13]->setCurrentIndex(14);
  form.Combo2[14]->setCurrentIndex(13);
  form.Comments->setText("Placa com A13/A14 e D0/D1 trocados");
  const QRect window = form.frameGeometry().adjusted(-4, -4, 4, 4);
  Shoot(out + "/pinswap-config.png", window);

  answers = {work.path() + "/eprom.rom"};
  form.Encode->click();
  form.SSTab1->setCurrentIndex(1);
  form.ScrollEPROM->setValue(512);  // 2000h: where the ROM's first bytes landed
  Shoot(out + "/pinswap-views.png", window);

  form.SSTab1->setCurrentIndex(0);
  form.gauge->Open();
  form.setEnabled(false);  // as during a pass
  form.gauge->setEnabled(true);
  form.gauge->Report(6300, 10000);
  form.gauge->move(form.geometry().center() - QPoint(118, 22));
  Shoot(out + "/pinswap-progress.png", window);
  form.gauge->Finish();
  form.setEnabled(true);

  // "Descobrir ligação..." on the ROM and the EPROM image just made.
  answers = {QString::fromStdString(rom), work.path() + "/eprom.rom"};
  QTimer::singleShot(600, [&] {
    Shoot(out + "/pinswap-learn.png", window);
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  form.Learn->click();

  // A real message box: a wiring with two address lines on one EPROM line.
  form.Combo2[2]->setCurrentIndex(3);
  QTimer::singleShot(600, [&] {
    Shoot(out + "/pinswap-message.png", window);
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  form.Encode->click();

  // The "Utilitários" menu, open.
  QTimer::singleShot(600, [&] {
    Shoot(out + "/pinswap-chores.png", window.united(form.Chores->menu()->frameGeometry()));
    form.Chores->menu()->close();
  });
  form.Chores->showMenu();
  return 0;
}
