#pragma once
// RFC 4180 rows: comma-separated, CRLF, a field quoted when it holds a
// comma, a quote or a line break.

#include <QString>
#include <QStringList>

namespace tns::cli {

QString csvRow(const QStringList& fields);

} // namespace tns::cli
