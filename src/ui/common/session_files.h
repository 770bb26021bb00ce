#pragma once
// The names and folders of the files a session makes (its protocol, its
// measurements as a workbook or CSV): one rule for every name, one
// remembered folder for every kind of file.

#include <QDate>
#include <QString>

namespace tns::ui {

// "сеанс-12-протокол-2025-12-06.pdf": the session's number, what the file
// holds, the session's first day; characters every file system takes.
QString sessionFileName(qint64 session, const QString& what, const QDate& day, const QString& suffix);

// The folder where the last file of this kind ("pdf", "xlsx", "csv") was
// saved, else the user's documents folder.
QString lastFolder(const QString& kind);
// Remembers the folder of the file just saved for the next file of its kind.
void rememberFolder(const QString& kind, const QString& filePath);

} // namespace tns::ui
