/*
 * Loads the embedded fonts only where the system lacks them, and builds the windows' text font.
 * missingFaces works only on the list it is given, so it can be tried with any family list.
 * registerMissingFaces feeds it the system's list and loads each missing face from the program's
 * resources.
 */
#include "ui/common/fonts.h"

#include <QFile>
#include <QFontDatabase>

namespace tns::ui {
namespace {

struct EmbeddedFace {
    // Refers to the inline globals declared in the header, which live for the whole program.
    const QString& face;
    const char* resource;
};
const EmbeddedFace kFaces[] = {
    {kGostFace, ":/fonts/GOST_type_A.ttf"},
    {kReadoutFace, ":/fonts/Digirtu_.ttf"},
};

} // namespace

QStringList missingFaces(const QStringList& installedFamilies)
{
    // Joining with newlines allows one contains() test per face over all names, so a face found
    // inside any family name counts as installed.
    const QString installed = installedFamilies.join(QLatin1Char('\n'));
    QStringList missing;
    for (const EmbeddedFace& f : kFaces)
        if (!installed.contains(f.face))
            missing << f.face;
    return missing;
}

QStringList registerMissingFaces()
{
    QStringList registered;
    const QStringList missing = missingFaces(QFontDatabase::families());
    for (const EmbeddedFace& f : kFaces) {
        if (!missing.contains(f.face))
            continue;
        QFile file(QString::fromLatin1(f.resource));
        // A resource that cannot be opened, or data the font database rejects (result below 0), is
        // left out of the returned list without any report.
        if (file.open(QIODevice::ReadOnly) && QFontDatabase::addApplicationFontFromData(file.readAll()) >= 0)
            registered << f.face;
    }
    return registered;
}

QFont uiFont(bool bold)
{
    QFont f;
    // The first of these families present on the system is used.
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                   QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"), QStringLiteral("Arial"),
                   QStringLiteral("DejaVu Sans")});
    f.setPixelSize(11);
    f.setBold(bold);
    return f;
}

} // namespace tns::ui
