#include "pinswap/form/qt_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace pinswap {

namespace {

// Qt 6 asks for the kinds its file dialog shows in the Type column
// ("Folder", "Drive", "File") under QAbstractFileIconProvider; Qt's pt_BR
// catalogue has them under QFileDialog, where Qt 5 asked for them. This
// translator, asked before the catalogue, gives the catalogue's own words
// for them and nothing else.
class FileKindTexts final : public QTranslator {
 public:
  FileKindTexts(const QTranslator& catalogue, QObject* parent)
      : QTranslator(parent), catalogue_(catalogue) {}
  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override {
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
    return catalogue_.translate("QFileDialog", sourceText, disambiguation, n);
  }
  bool isEmpty() const override { return false; }

 private:
  const QTranslator& catalogue_;
};

}  // namespace

QTranslator* InstallQtPortuguese(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  // qtbase holds the texts of the widgets pinswap uses.
  if (!translator->load(QStringLiteral("qtbase_pt_BR"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return nullptr;
  }
  // Owned by the catalogue, so that removing that removes both.
  QCoreApplication::installTranslator(new FileKindTexts(*translator, translator));
  // The file dialog names the types of files (from the system's MIME
  // database) in the language of the default locale.
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  return translator;
}

}  // namespace pinswap
