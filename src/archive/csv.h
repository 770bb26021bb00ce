#pragma once
// The measurement CSV of the command line and of the archive's export:
// RFC 4180 (comma-separated, CRLF, a field quoted when it holds a comma, a
// quote or a line break), the ten column headers, a decimal point, and an
// empty field where no value exists.

#include "logger/logger_store.h"
#include "monitor/measurement.h"

#include <QString>
#include <QStringList>

namespace tns {

QString csvRow(const QStringList& fields);
QString csvHeaderRow();
// A live row: the time of day as HH:mm:ss and the nine values.
QString csvLiveRow(const Measurement& m);
// A logger row: the record's time text and its nine values.
QString csvLoggerRow(const LoggerEntry& e);

} // namespace tns
