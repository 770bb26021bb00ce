#include "ui/common/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tns::ui {

bool installQtTranslations(QCoreApplication& app)
{
    // The program speaks Russian whatever the system's language is, and so
    // do Qt's dialogs in it.
    auto* qt = new QTranslator(&app);
    if (!qt->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    return QCoreApplication::installTranslator(qt);
}

} // namespace tns::ui
