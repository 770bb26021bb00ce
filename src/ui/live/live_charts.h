#pragma once
// Feeds the six live charts from the live store. A chart only ever holds the
// points it shows (the newest WindowPoints + 1 of each series), so a cycle
// costs the same after a month as after a minute; the store keeps them all.

#include "core/live_store.h"

#include <qcustomplot.h>

#include <vector>

namespace tns::ui {

struct LiveSeries {
    QCPGraph* graph = nullptr;
    int column = 0; // the quantity, as numbered in the table
    QColor colour;  // of the line, the read-out's colour
};

struct LiveChart {
    QCustomPlot* plot = nullptr;
    std::vector<LiveSeries> series;
};

class LiveCharts {
public:
    // Charts in the order their horizontal ranges are set.
    LiveCharts(const LiveStore& store, std::vector<LiveChart> charts);

    // After a cycle: each series gets its newest windowPoints + 1 points and
    // each chart the range [n - windowPoints, n], n the X of the newest point.
    void show(int windowPoints, QCustomPlot::RefreshPriority refresh = QCustomPlot::rpQueuedReplot);
    // After the series were cleared: empty charts, ranges as they were.
    void clear(QCustomPlot::RefreshPriority refresh = QCustomPlot::rpQueuedReplot);

    // The visible X range for a series of `count` points.
    static QCPRange windowRange(qsizetype count, int windowPoints);

private:
    const LiveStore& store_;
    std::vector<LiveChart> charts_;
    QVector<QCPGraphData> buffer_;
};

} // namespace tns::ui
