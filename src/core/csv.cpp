/*
 * Builds RFC 4180 rows: each row is a list of texts, quoted as needed and ended by CRLF. The live,
 * logger, measure and record rows differ only in the time field that valuesRow puts before the
 * nine values.
 */
#include "core/csv.h"

#include "core/number_text.h"

namespace tns {

QString csvRow(const QStringList& fields)
{
    QString row;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            row += QLatin1Char(',');
        QString f = fields[i];
        // Only fields holding a comma, quote, CR or LF are quoted, and inner quotes are doubled,
        // so a"b becomes "a""b".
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

QString csvHeaderRow()
{
    QStringList h;
    for (const QString& t : tableHeaders())
        h << t;
    return csvRow(h);
}

namespace {
QString valuesRow(const QString& time, const std::array<double, kValueCount>& values)
{
    QStringList f;
    f << time;
    for (double v : values)
        f << valueTextC(v);
    return csvRow(f);
}
} // namespace

QString csvLiveRow(const Measurement& m)
{
    return valuesRow(m.time().toString(QStringLiteral("HH:mm:ss")), m.values);
}

QString csvLoggerRow(const LoggerEntry& e)
{
    return valuesRow(e.timeText, e.values);
}

QString isoTime(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

QString recordIsoTime(const LoggerRecord& r)
{
    const std::optional<QDateTime> at = recordDateTime(r);
    // An empty time still takes its field, so every row keeps ten columns.
    return at ? isoTime(*at) : QString();
}

QString csvMeasureRow(const QDateTime& at, const Measurement& m)
{
    return valuesRow(isoTime(at), m.values);
}

QString csvRecordRow(const LoggerRecord& r)
{
    return valuesRow(recordIsoTime(r), recordValues(r));
}

} // namespace tns
