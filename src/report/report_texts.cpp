#include "report/report_texts.h"

#include <cmath>
#include <cstdlib>

namespace tns::report {

QString numberText(double v, int decimals)
{
    // Rounded as the assessment compares (half away from zero), comma as
    // the decimal separator whatever the locale.
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const qint64 n = std::llround(v * double(scale));
    const qint64 whole = std::llabs(n) / scale, part = std::llabs(n) % scale;
    QString text = (n < 0 ? QStringLiteral("−") : QString()) + QString::number(whole);
    if (decimals > 0)
        text += QLatin1Char(',') + QStringLiteral("%1").arg(part, decimals, 10, QLatin1Char('0'));
    return text;
}

QString categoryText(const WorkCategory& c)
{
    return QStringLiteral("%1 (%2)").arg(c.code, c.energy);
}

QString rangeText(const WorkCategory& c, const QString& unit)
{
    return QStringLiteral("%1–%2 %3").arg(numberText(c.lower, 1), numberText(c.upper, 1), unit);
}

QString verdictSentence(const Assessment& a, const QString& unit)
{
    if (a.empty())
        return QStringLiteral("нет измерений за выбранный период");
    return QStringLiteral("средняя по времени величина ТНС-индекса %1 %2 %3 (допустимо %4 для категории работ %5)")
        .arg(numberText(a.all.thcMean, 2), unit, verdictText(a.verdict), rangeText(a.category, unit), a.category.code);
}

} // namespace tns::report
