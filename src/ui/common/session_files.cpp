/*
 * Builds the file names of a session's files and keeps one last-used folder per kind of file in
 * user settings, under the key folders/<kind>.
 */
#include "ui/common/session_files.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace tns::ui {

namespace {

QSettings settings()
{
    // A new QSettings is built on each call with the same organisation and application names, so
    // all calls share one store.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("tns-monitor"),
                     QStringLiteral("tns-monitor"));
}

QString key(const QString& kind)
{
    return QStringLiteral("folders/") + kind;
}

} // namespace

QString sessionFileName(qint64 session, const QString& what, const QDate& day, const QString& suffix)
{
    // Session 12, "протокол", 6 Dec 2025 and "pdf" give "сеанс-12-протокол-2025-12-06.pdf"; the
    // multi-argument arg() keeps a % in `what` from being replaced.
    return QStringLiteral("сеанс-%1-%2-%3.%4").arg(session).arg(what, day.toString(Qt::ISODate), suffix);
}

QString lastFolder(const QString& kind)
{
    const QString folder = settings().value(key(kind)).toString();
    // A remembered folder that has since been removed falls back to the documents folder.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void rememberFolder(const QString& kind, const QString& filePath)
{
    // Only the file's folder is stored, not its name.
    settings().setValue(key(kind), QFileInfo(filePath).absolutePath());
}

} // namespace tns::ui
