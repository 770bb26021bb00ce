/*
 * Parses level texts and tests a reading against them; outOfRange reads both texts again on each
 * call, so nothing is cached between readings.
 */
#include "core/critical_level.h"

#include <QLocale>

#include <cmath>

namespace tns {

std::optional<double> readLevel(const QString& text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // A text that parses to infinity or NaN counts as no level at all.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

bool outOfRange(float value, const LevelWatch& watch)
{
    if (!watch.enabled)
        return false;
    const double v = value;
    if (const auto upper = readLevel(watch.upper); upper && v >= *upper)
        return true;
    if (const auto lower = readLevel(watch.lower); lower && v <= *lower)
        return true;
    return false;
}

} // namespace tns
