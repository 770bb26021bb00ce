#include "ui/logger/logger_axis_ticker.h"

#include "core/logger_store.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace tns::ui {

namespace {
// The widest time text a record can produce ("23:59 31.12.99" with the
// widest digits) plus a gap that keeps neighbours apart.
const QString kWidestLabel = QStringLiteral("00:00 00.00.00");
constexpr int kLabelGap = 12;

// Strides 1, 2, 5, 10, 20, 50, ...: a stride from this short list keeps
// the same labels on screen while the user scrolls or zooms a little.
qsizetype niceStride(double wanted)
{
    qsizetype base = 1;
    for (;;) {
        for (qsizetype m : {1, 2, 5}) {
            if (static_cast<double>(base * m) >= wanted)
                return base * m;
        }
        base *= 10;
    }
}
} // namespace

LoggerAxisTicker::LoggerAxisTicker(const LoggerStore& store, QCPAxis* axis) : store_(store), axis_(axis) {}

int LoggerAxisTicker::labelSpan() const
{
    const QFontMetrics fm(axis_->tickLabelFont());
    return fm.horizontalAdvance(kWidestLabel) + kLabelGap;
}

QVector<double> LoggerAxisTicker::labelledKeys(const QCPRange& range) const
{
    QVector<double> ticks;
    const qsizetype first = store_.lowerKey(range.lower);
    qsizetype end = store_.lowerKey(range.upper);
    if (end < store_.keyCount() && store_.key(end) <= range.upper)
        ++end;
    if (first >= end)
        return ticks;

    const double width = std::max(1, axis_->axisRect()->width());
    const int span = labelSpan();
    const double fit = std::max(1.0, width / span);
    const qsizetype stride = niceStride(static_cast<double>(end - first) / fit);

    // Candidates sit on multiples of the stride counted from the first
    // address of all, not of the visible part, so a label does not jump to
    // another point when the view moves. Uneven spacing of addresses is
    // caught by the pixel check.
    qsizetype k = (first + stride - 1) / stride * stride;
    double lastPixel = -1e9;
    for (; k < end; k += stride) {
        const double key = store_.key(k);
        const double pixel = axis_->coordToPixel(key);
        if (std::abs(pixel - lastPixel) < span)
            continue;
        ticks.push_back(key);
        lastPixel = pixel;
    }
    return ticks;
}

QVector<double> LoggerAxisTicker::createTickVector(double, const QCPRange& range)
{
    return labelledKeys(range);
}

QString LoggerAxisTicker::getTickLabel(double tick, const QLocale&, QChar, int)
{
    const qsizetype k = store_.lowerKey(tick);
    if (k < store_.keyCount() && store_.key(k) == tick)
        return store_.keyLabel(k);
    return {};
}

int LoggerAxisTicker::getSubTickCount(double)
{
    return 0;
}

} // namespace tns::ui
