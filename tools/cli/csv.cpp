/*
 * Formats CSV times: a QDateTime in its own time, and a logger record's raw date and time bytes,
 * with the year counted from 2000 and the seconds always 00.
 */
#include "csv.h"

#include "logger/record.h"

namespace tns::cli {

QString isoTime(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

QString recordIsoTime(const LoggerRecord& r)
{
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("%1-%2-%3T%4:%5:00")
        .arg(2000 + r.dateLast)
        .arg(two(r.dateMiddle), two(r.dateFirst), two(r.hour), two(r.minute));
}

} // namespace tns::cli
