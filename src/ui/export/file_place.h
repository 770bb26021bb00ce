#pragma once
// The few file-system steps of writing a workbook file that the platforms
// do differently. Each failure comes back as the system's own reason.

#include <QString>

namespace tns::ui::standin {

// Makes the folder and any missing folder above it. Empty on success, else
// the reason, and in *failedAt the folder on the way that could not be made.
QString makeFolder(const QString& path, QString* failedAt);

// Puts the file's data on the disk. Empty on success, else the reason.
QString syncFile(const QString& path);

enum class Placed { Done, Taken, Failed };

// Gives the file `from` the name `to` (in the same folder) unless a file of
// that name exists: an existing file is never replaced, not even by a
// race. Failed leaves the reason in *reason.
Placed placeAs(const QString& from, const QString& to, QString* reason);

} // namespace tns::ui::standin
