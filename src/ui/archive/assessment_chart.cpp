// The ТНС chart of the assessment page: the readings of the period, broken
// at gaps, over the category's admissible band.

#include "ui/archive/assessment_panel.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace tns;
using namespace tns::ui;

void AssessmentPanel::drawChart(const Assessment& a)
{
    QCPGraph* g = ChartThc->graph(0);
    // Removes the band rectangle of the previous call; a fresh one is added below.
    ChartThc->clearItems();
    if (a.empty()) {
        g->data()->clear();
        ChartThc->replot();
        return;
    }
    // Seconds on the axis.
    QVector<QCPGraphData> points;
    const auto& s = input_->samples;
    // Samples must be sorted by localMs; the period is half-open, fromMs included and toMs
    // excluded.
    auto it = std::lower_bound(s.begin(), s.end(), a.all.fromMs,
                               [](const AssessSample& x, qint64 t) { return x.localMs < t; });
    // A gap breaks the line.
    auto gap = a.gaps.begin();
    qint64 previous = std::numeric_limits<qint64>::min();
    for (; it != s.end() && it->localMs < a.all.toMs; ++it) {
        if (!plausible(*it, a.method.plausible))
            continue;
        // Gaps are walked in step with the samples, passing over those that ended by the last
        // drawn sample.
        while (gap != a.gaps.end() && gap->toMs <= previous)
            ++gap;
        // A NaN point at the gap's start breaks the line; none is put before the first drawn
        // point.
        if (gap != a.gaps.end() && gap->fromMs < it->localMs && previous != std::numeric_limits<qint64>::min())
            points.append({double(gap->fromMs) / 1000.0, std::numeric_limits<double>::quiet_NaN()});
        points.append({double(it->localMs) / 1000.0, thcOf(*it, a.method)});
        previous = it->localMs;
    }
    // true: the points are already in ascending order of x.
    g->data()->set(points, true);
    // At least one minute wide: fromMs 0 and toMs 30 000 give x1 = 60 s.
    const double x0 = double(a.all.fromMs) / 1000.0, x1 = double(std::max(a.all.toMs, a.all.fromMs + 60'000)) / 1000.0;
    ChartThc->xAxis->setRange(x0, x1);
    const double span = x1 - x0;
    ChartThc->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>()->setDateTimeFormat(
        span <= 3600        ? QStringLiteral("HH:mm:ss")
            : span <= 86400 ? QStringLiteral("HH:mm")
                            : QStringLiteral("HH:mm\ndd.MM"));
    // One unit of margin, rounded outward: lower 20.0 and thcMin 22.3 give a floor of 19.
    ChartThc->yAxis->setRange(std::floor(std::min(a.category.lower, a.all.thcMin) - 1),
                              std::ceil(std::max(a.category.upper, a.all.thcMax) + 1));
    auto* band = new QCPItemRect(ChartThc);
    band->setLayer(QStringLiteral("background"));
    // The band reaches 1e7 s past both ends, so panning never shows its edges; on the background
    // layer it lies under the graph.
    band->topLeft->setCoords(x0 - 1e7, a.category.upper);
    band->bottomRight->setCoords(x1 + 1e7, a.category.lower);
    band->setPen(QPen(QColor(0, 120, 0), 1, Qt::DashLine));
    band->setBrush(QColor(214, 240, 214));
    ChartThc->replot();
}
