#pragma once
// Histogram of one live quantity over the series points: ten bins of a fixed
// width, the counts, and the smallest and largest value of every point.

#include "core/live_store.h"

#include <QLocale>
#include <QString>
#include <array>
#include <optional>

namespace tns {

inline constexpr int kStatBinCount = 10;

struct Histogram {
    int binWidth = 0;
    // Bin k holds the values y with k*w <= y < (k+1)*w.
    std::array<qsizetype, kStatBinCount> counts{};
    qsizetype counted = 0; // sum of counts: the values that fell in a bin
    // Over every point, binned or not; 0 and 0 for no points.
    double minimum = 0.0;
    double maximum = 0.0;

    int upperEdge(int k) const { return (k + 1) * binWidth; }
    // Share of bin k in all counted values, in percent; 0 when none counted.
    double percent(int k) const;
};

// Selector item: 0 air temperature (bins of 5), 1 relative humidity (10),
// 2 globe temperature (10). Any other index gives nothing.
std::optional<Histogram> buildHistogram(const LiveStore& store, int itemIndex);

// Bin of y for width w, or -1 when y lies below 0, at or above 10*w, or is
// not a number.
int histogramBin(double y, int w);

// Mark of bar k: its percent to one decimal, e.g. "33,3%" or "50%".
QString percentMarkText(const Histogram& h, int k, const QLocale& locale = QLocale());

} // namespace tns
