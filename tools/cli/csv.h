#pragma once
// RFC 4180 rows: comma-separated, CRLF, a field quoted when it holds a
// comma, a quote or a line break. Times are ISO 8601 local date and time.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tns {
struct LoggerRecord;
}

namespace tns::cli {

QString csvRow(const QStringList& fields);

// "2010-04-14T09:05:00", local time, no zone.
QString isoTime(const QDateTime& t);

// A stored record's time the same way. The year byte counts from 2000. The
// bytes are written as they are, unchecked, so a record with an impossible
// date still shows what the meter holds.
QString recordIsoTime(const LoggerRecord& r);

} // namespace tns::cli
