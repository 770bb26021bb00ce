#pragma once
// One session of the archive saved as a file the user named: a workbook
// for a spreadsheet (real numbers, real dates and times) or the machine CSV
// of `tns-cli archive export` with a byte-order mark, so that a spreadsheet
// reads its Cyrillic headings right. Read from the archive as it is written,
// on the caller's thread (not the GUI's): a month needs no memory of its
// size.

#include "archive/archive_types.h"
#include "archive/location.h"

#include <QString>

namespace tns::ui {

enum class SessionFileFormat { Workbook, Csv };

// The format a path asks for by its suffix; the chosen filter otherwise.
SessionFileFormat sessionFileFormat(const QString& path, SessionFileFormat chosen);

// Writes the session; an existing regular file at `path` is replaced only
// by a complete file. Empty on success, else why not.
QString writeSessionFile(const archive::Location& location, const archive::SessionRow& session, const QString& path,
                         SessionFileFormat format);

} // namespace tns::ui
