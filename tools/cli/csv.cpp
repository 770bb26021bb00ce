#include "csv.h"

#include "logger/record.h"

namespace tns::cli {

QString csvRow(const QStringList& fields)
{
    QString row;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            row += QLatin1Char(',');
        QString f = fields[i];
        if (f.contains(QLatin1Char(',')) || f.contains(QLatin1Char('"')) || f.contains(QLatin1Char('\n'))
            || f.contains(QLatin1Char('\r'))) {
            f.replace(QLatin1String("\""), QLatin1String("\"\""));
            f = QLatin1Char('"') + f + QLatin1Char('"');
        }
        row += f;
    }
    row += QLatin1String("\r\n");
    return row;
}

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
