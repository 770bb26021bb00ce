/*
 * Bins one live quantity, chosen by selector index. buildHistogram walks the series points once,
 * tracking the minimum and maximum over every point and counting only the values that histogramBin
 * places in one of ten bins. percent and percentMarkText then read those counts.
 */
#include "core/histogram.h"

#include "core/number_text.h"
#include "core/quantities.h"

#include <algorithm>

namespace tns {

namespace {

struct Source {
    int column;
    int binWidth;
};

// In selector order.
constexpr std::array<Source, 3> kSources = {{
    {ColAir, 5},
    {ColRh, 10},
    {ColGlobe, 10},
}};

} // namespace

double Histogram::percent(int k) const
{
    if (counted == 0)
        return 0.0;
    return 100.0 * static_cast<double>(counts[static_cast<std::size_t>(k)]) / static_cast<double>(counted);
}

int histogramBin(double y, int w)
{
    // Edges are whole numbers and stored values are exact at whole numbers,
    // so direct comparison gives the half-open bins without drift.
    for (int k = 0; k < kStatBinCount; ++k) {
        // With w 5, y 49.9 falls in bin 9 and 50 falls in none; NaN fails both comparisons, so it
        // gives -1.
        if (k * w <= y && y < (k + 1) * w)
            return k;
    }
    return -1;
}

std::optional<Histogram> buildHistogram(const LiveStore& store, int itemIndex)
{
    if (itemIndex < 0 || itemIndex >= static_cast<int>(kSources.size()))
        return std::nullopt;
    const Source source = kSources[static_cast<std::size_t>(itemIndex)];

    Histogram h;
    h.binWidth = source.binWidth;
    const qsizetype n = store.seriesCount();
    for (qsizetype i = 0; i < n; ++i) {
        const double y = store.seriesPoint(i).value(source.column);
        // The first point seeds both extremes, so a lone point gives a minimum equal to the
        // maximum.
        if (i == 0) {
            h.minimum = y;
            h.maximum = y;
        } else {
            h.minimum = std::min(h.minimum, y);
            h.maximum = std::max(h.maximum, y);
        }
        const int k = histogramBin(y, source.binWidth);
        if (k >= 0) {
            ++h.counts[static_cast<std::size_t>(k)];
            // counted can stay below seriesCount, so percentages are shares of the binned values
            // only.
            ++h.counted;
        }
    }
    return h;
}

QString percentMarkText(const Histogram& h, int k, const QLocale& locale)
{
    return valueText(roundToTenth(h.percent(k)), locale) + QLatin1Char('%');
}

} // namespace tns
