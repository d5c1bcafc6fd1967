#include "pinswap/form/qt_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace pinswap {

QTranslator* InstallQtPortuguese(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  // qtbase holds the texts of the widgets pinswap uses.
  if (!translator->load(QStringLiteral("qtbase_pt_BR"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return nullptr;
  }
  return translator;
}

}  // namespace pinswap
