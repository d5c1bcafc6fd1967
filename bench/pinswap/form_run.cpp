// Times a whole conversion of a 16 MB image through the window: the file is
// accepted, its kind and the wiring are chosen, and "Codificar para EPROM"
// is clicked; the clock runs from the click until the result is written and
// both views are redrawn (progress window, event processing and the write
// included). Then the same for "Decodificar EPROM".
//
// Usage: pinswap_form_run FOLDER   (prints "encode SECONDS" and "decode SECONDS")
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pinswap/form/form.h"

namespace {

double TimeClick(QPushButton* button) {
  const auto start = std::chrono::steady_clock::now();
  button->click();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Choose(QComboBox* combo, int index) {
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 1;
  }
  const std::string folder = argv[1];
  QApplication app(argc, argv);

  std::vector<char> image(16 * 1024 * 1024);
  std::mt19937 random(3);
  for (char& b : image) b = static_cast<char>(random());
  std::ofstream(folder + "/rom.bin", std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));

  pinswap::Form1 form;
  form.show();
  QString answer;
  form.fileDialogHook = [&](const pinswap::FileDialogRequest&) { return answer; };
  form.messageHook = [](QMessageBox::Icon, const QString&, const QString& text) {
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
  };

  auto accept = [&](const std::string& path, int kind) {
    form.Text1->setText(QString::fromStdString(path));
    form.RefreshSize->click();
    Choose(form.ROMType, kind);
  };
  accept(folder + "/rom.bin", 0);
  Choose(form.AddressSize, 23);
  Choose(form.BlockSize, 4);  // 16 kB
  Choose(form.BlockOrder, 2);
  // A real-looking wiring: a few data and address lines crossed.
  form.Combo1[0]->setCurrentIndex(7);
  form.Combo1[7]->setCurrentIndex(0);
  form.Combo2[3]->setCurrentIndex(17);
  form.Combo2[17]->setCurrentIndex(3);

  answer = QString::fromStdString(folder + "/eprom.bin");
  const double encode = TimeClick(form.Encode);
  accept(folder + "/eprom.bin", 1);
  answer = QString::fromStdString(folder + "/back.bin");
  const double decode = TimeClick(form.Decode);

  std::ifstream back(folder + "/back.bin", std::ios::binary);
  const std::vector<char> result((std::istreambuf_iterator<char>(back)), std::istreambuf_iterator<char>());
  if (result != image) {
    std::fprintf(stderr, "the decoded image differs from the original\n");
    return 1;
  }
  std::printf("encode %.3f\ndecode %.3f\n", encode, decode);
  return 0;
}
