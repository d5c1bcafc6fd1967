// Qt's own texts (file dialog buttons and labels, the overwrite question,
// message box buttons) in Brazilian Portuguese, like the rest of the window.
#pragma once

class QCoreApplication;
class QTranslator;

namespace pinswap {

// Installs Qt's pt_BR translations from Qt's translations folder (Debian
// package qt6-translations-l10n), whatever the user's locale, and makes
// Brazilian Portuguese the default locale (the file dialog's file types).
// Returns the installed translator, owned by `app` (deleting it removes all
// it installed but the locale), or nullptr when the translations are not
// there (Qt's texts then stay English, and the locale as it was).
QTranslator* InstallQtPortuguese(QCoreApplication& app);

}  // namespace pinswap
