#pragma once
// Times of the CSV rows: ISO 8601 local date and time. The rows themselves
// are made by csvRow of archive/csv.h, shared with the archive's export.

#include "archive/csv.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tns {
struct LoggerRecord;
}

namespace tns::cli {

// "2010-04-14T09:05:00", local time, no zone.
QString isoTime(const QDateTime& t);

// A stored record's time the same way. The year byte counts from 2000. The
// bytes are written as they are, unchecked, so a record with an impossible
// date still shows what the meter holds.
QString recordIsoTime(const LoggerRecord& r);

} // namespace tns::cli
