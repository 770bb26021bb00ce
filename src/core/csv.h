#pragma once
// The measurement CSV of the command line and of the archive's export:
// RFC 4180 (comma-separated, CRLF, a field quoted when it holds a comma, a
// quote or a line break), the ten column headers, a decimal point, and an
// empty field where no value exists.

#include "core/logger_store.h"
#include "core/record.h"
#include "core/measurement.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tns {

QString csvRow(const QStringList& fields);
QString csvHeaderRow();
// A live row: the time of day as HH:mm:ss and the nine values.
QString csvLiveRow(const Measurement& m);
// A logger row: the record's time text and its nine values.
QString csvLoggerRow(const LoggerEntry& e);

// The rows of tns-cli, of `measure` and `download` as of `archive export`,
// with the full date and time.
//
// "2010-04-14T09:05:00": local time as the moment carries it, no zone.
QString isoTime(const QDateTime& t);
// A stored record's time the same way, the year byte counting from 2000;
// empty (the field of a missing value) when the bytes make no real moment,
// so nothing that looks like a time and is not ever reaches a reader.
QString recordIsoTime(const LoggerRecord& r);
// A measurement taken at `at`.
QString csvMeasureRow(const QDateTime& at, const Measurement& m);
// A stored record.
QString csvRecordRow(const LoggerRecord& r);

} // namespace tns
