#pragma once
// Qt's own texts (file dialogs, message box buttons, context menus) in
// Russian, like the program's: Qt's translation of its base module, from the
// folder where Qt keeps its translations (Debian: qt6-translations-l10n).

class QCoreApplication;

namespace tns::ui {
// False when the translation is not installed; Qt's texts stay English.
bool installQtTranslations(QCoreApplication& app);
} // namespace tns::ui
