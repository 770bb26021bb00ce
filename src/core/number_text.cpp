#include "core/number_text.h"

#include <charconv>
#include <cmath>

namespace tns {

double roundToTenth(double v)
{
    const double q = v / 0.1;
    double r = std::nearbyint(q) * 0.1; // default rounding mode: ties to even
    if (r == 0.0)
        r = 0.0; // no "-0" for a small negative value
    return r;
}

QString valueTextC(double rounded)
{
    if (std::isnan(rounded))
        return {};
    // Same digits as printf's %.15g, without its slow multi-precision path:
    // a day's export formats a quarter of a million values.
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::general, 15).ptr;
    return QString::fromLatin1(buf, end - buf);
}

QString valueText(double rounded, const QLocale& locale)
{
    if (std::isnan(rounded))
        return QString(reinterpret_cast<const QChar*>(kNoValueText), 1);
    QString text = valueTextC(rounded);
    const QString point = locale.decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

QString timeOfDayText(QTime t, const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Drop the time-zone field ("t", "tttt", ...) and the blanks around it.
    QString cleaned;
    bool inQuote = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\''))
            inQuote = !inQuote;
        if (!inQuote && c == QLatin1Char('t'))
            continue;
        cleaned += c;
    }
    cleaned = cleaned.simplified();
    if (!cleaned.contains(QLatin1Char('s')))
        cleaned = QStringLiteral("HH:mm:ss");
    return locale.toString(t, cleaned);
}

} // namespace tns
