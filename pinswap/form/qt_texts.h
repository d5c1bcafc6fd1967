// Qt's own texts (file dialog buttons and labels, the overwrite question,
// message box buttons) in Brazilian Portuguese, like the rest of the window.
#pragma once

class QCoreApplication;
class QTranslator;

namespace pinswap {

// Installs Qt's pt_BR translations from Qt's translations folder (Debian
// package qt6-translations-l10n), whatever the user's locale. Returns the
// installed translator, owned by `app`, or nullptr when the translations are
// not there (Qt's texts then stay English).
QTranslator* InstallQtPortuguese(QCoreApplication& app);

}  // namespace pinswap
