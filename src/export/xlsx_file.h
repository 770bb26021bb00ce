#pragma once
// Writing the stand-in's worksheet as an .xlsx workbook file, and finding a
// file name for it that takes nothing away from anyone.

#include "export/sheet_model.h"

#include <QDateTime>
#include <QString>

namespace tns::standin {

// Creates a new, empty file "<folder>/<base>.xlsx", or "<base> (2).xlsx",
// "<base> (3).xlsx", ... when the name is taken; an existing file is never
// opened for writing. Returns the path; on failure an empty path and the
// reason in *error.
QString reserveFile(const QString& folder, const QString& base, QString* error);

// "Протокол измерений 2026-12-15 14-05-09": what the file is and when it was
// made, in characters that every file system takes.
QString protocolFileBase(const QDateTime& when);

// Writes the sheet into path (replacing the file there), laid out to print on
// landscape A4, one page wide. Returns an empty text on success, else the
// reason.
QString writeXlsx(const SheetModel& sheet, const QString& sheetName, const QString& path);

} // namespace tns::standin
