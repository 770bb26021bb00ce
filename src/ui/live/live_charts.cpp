/*
 * Copies the newest part of each live series from the store into its chart's graph, then sets that
 * chart's X range and replots. The constructor styles every graph once. Each show() rebuilds the
 * graphs' data from the store through one buffer reused for every series, so a graph never holds
 * more than the points in view.
 */
#include "ui/live/live_charts.h"

#include <algorithm>

namespace tns::ui {

LiveCharts::LiveCharts(const LiveStore& store, std::vector<LiveChart> charts)
    : store_(store), charts_(std::move(charts))
{
    for (LiveChart& chart : charts_) {
        for (const LiveSeries& s : chart.series) {
            QCPGraph* g = s.graph;
            g->setPen(QPen(s.colour, 2));
            g->setLineStyle(QCPGraph::lsLine);
            g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
            // Points arrive in X order; a missing dew point (NaN) is a gap.
            g->setAdaptiveSampling(false);
        }
    }
}

QCPRange LiveCharts::windowRange(qsizetype count, int windowPoints)
{
    // The X of a point is its index in the store. With 250 points and a width of 100 the range is
    // [149, 249], so the newest point sits on the right edge.
    const double newest = static_cast<double>(count - 1);
    return QCPRange(newest - windowPoints, newest);
}

void LiveCharts::show(int windowPoints, QCustomPlot::RefreshPriority refresh)
{
    const qsizetype count = store_.seriesCount();
    // With 250 points and a width of 100 the copy starts at 149 and takes 101 points. With 50
    // points it starts at 0 and takes all 50.
    const qsizetype first = std::max<qsizetype>(0, count - (windowPoints + 1));
    for (LiveChart& chart : charts_) {
        for (const LiveSeries& s : chart.series) {
            buffer_.resize(count - first);
            for (qsizetype i = first; i < count; ++i)
                buffer_[i - first] = QCPGraphData(static_cast<double>(i), store_.seriesPoint(i).value(s.column));
            // The buffer is filled in rising X, so it is handed over as already sorted and
            // replaces the graph's data whole.
            s.graph->data()->set(buffer_, true);
        }
        // Both ends at once: after a clearing the new range lies below the old one.
        if (count > 0)
            chart.plot->xAxis->setRange(windowRange(count, windowPoints));
        chart.plot->replot(refresh);
    }
}

void LiveCharts::clear(QCustomPlot::RefreshPriority refresh)
{
    for (LiveChart& chart : charts_) {
        for (const LiveSeries& s : chart.series)
            s.graph->data()->clear();
        chart.plot->replot(refresh);
    }
}

} // namespace tns::ui
