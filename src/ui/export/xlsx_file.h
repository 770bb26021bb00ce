#pragma once
// Writing the stand-in's worksheet as an .xlsx workbook file under a name
// that takes nothing away from anyone.

#include "ui/export/sheet_model.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace tns::ui::standin {

// "Протокол измерений 2026-12-15 14-05-09": what the file is and when it was
// made, in characters that every file system takes.
QString protocolFileBase(const QDateTime& when);

// Where a workbook went, or why it did not.
struct WrittenFile {
    QString path;  // the file made; empty on failure
    QString error; // the reason on failure: folder, file name and the system's reason
};

// Writes the sheet as a new file "<folder>/<base>.xlsx", or "<base> (2).xlsx",
// "<base> (3).xlsx", ... when the name is taken, laid out to print on
// landscape A4, one page wide. The workbook is written beside its name and
// given the name only when it is complete and on the disk, so an existing
// file is never touched and a failed write leaves nothing behind.
// progress (may be unset) hears 0..100 as the work goes on.
WrittenFile writeWorkbook(const SheetModel& sheet, const QString& sheetName, const QString& folder,
                          const QString& base, const std::function<void(int percent)>& progress = {});

} // namespace tns::ui::standin
