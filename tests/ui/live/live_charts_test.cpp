/*
 * Drives LiveCharts against six QCustomPlot widgets fed from one LiveStore, with a LiveTableModel
 * told of each new row, and checks the scrolling x window, each graph's keys and values, gaps for
 * missing values and clearing. The fixture gives every plot the starting range -100..0 and wires
 * nine graphs to store columns. cycles() appends a measurement, tells the model, then asks the
 * charts to show the current window. The tests compare every plot's x range and each graph's first
 * key, last key and point count, and a separate test checks windowRange on its own.
 */
#include "ui/live/live_charts.h"
#include "ui/tables/live_table_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tns::ui {
namespace {

// Six charts with the nine series, as the live page lays them out.
class LiveChartsTest : public testing::Test {
protected:
    // Every plot gets a fixed size so that replots have a real drawing area, and the same starting
    // range, so expectRange already holds before any data arrives.
    void SetUp() override
    {
        for (auto& p : plots) {
            p = std::make_unique<QCustomPlot>();
            p->resize(200, 150);
            p->xAxis->setRange(-100, 0); // as the window starts
        }
        // Elements of a braced list are evaluated left to right, so graph(0) of each plot is
        // always the first series listed (red) and graph(1) the second (yellow).
        auto graph = [](QCustomPlot& p) { return p.addGraph(); };
        const QColor red(255, 0, 0), yellow(255, 255, 0);
        // Chart1 tрад, Chart2 tвт/tтр, Chart3 W, Chart4 ТНС/WBGT, Chart5 RH, Chart6 tв/tш.
        charts = std::make_unique<LiveCharts>(
            store, std::vector<LiveChart>{
                       {plots[0].get(), {{graph(*plots[0]), ColRadiant, red}}},
                       {plots[1].get(), {{graph(*plots[1]), ColWetBulb, red}, {graph(*plots[1]), ColDewPoint, yellow}}},
                       {plots[2].get(), {{graph(*plots[2]), ColFlux, red}}},
                       {plots[3].get(), {{graph(*plots[3]), ColThc, red}, {graph(*plots[3]), ColWbgt, yellow}}},
                       {plots[4].get(), {{graph(*plots[4]), ColRh, red}}},
                       {plots[5].get(), {{graph(*plots[5]), ColAir, red}, {graph(*plots[5]), ColGlobe, yellow}}},
                   });
    }

    // Measurements are three seconds apart from 12:00. For each one the store grows first, then
    // the model is told, then the charts redraw with windowPoints as it is at that moment, so a
    // changed windowPoints shows only from the next call.
    void cycles(int n, Words w = {500, 250, 300})
    {
        for (int i = 0; i < n; ++i) {
            store.append(makeMeasurement(w, QTime(12, 0).addSecs(3 * i)));
            model.showAdded();
            charts->show(windowPoints, QCustomPlot::rpImmediateRefresh);
        }
    }

    // All six plots are expected to share one x window.
    void expectRange(double lower, double upper)
    {
        for (const auto& p : plots) {
            EXPECT_DOUBLE_EQ(p->xAxis->range().lower, lower);
            EXPECT_DOUBLE_EQ(p->xAxis->range().upper, upper);
        }
    }

    // The keys a graph holds, first and last, and how many.
    static void expectKeys(QCPGraph* g, double first, double last, int count)
    {
        // ASSERT leaves the helper on a wrong count, so the iterators below are never read on an
        // empty graph.
        ASSERT_EQ(g->dataCount(), count);
        if (count == 0)
            return;
        EXPECT_DOUBLE_EQ(g->data()->constBegin()->key, first);
        EXPECT_DOUBLE_EQ((g->data()->constEnd() - 1)->key, last);
    }

    LiveStore store;
    LiveTableModel model{store, QLocale::c()};
    std::array<std::unique_ptr<QCustomPlot>, 6> plots;
    std::unique_ptr<LiveCharts> charts;
    int windowPoints = 100;
};

TEST_F(LiveChartsTest, FirstCycleShowsOnePointAtTheRightEdge)
{
    cycles(1);
    // One point at key 0 with a window of 100 gives upper 0 and lower 0 - 100 = -100, the starting
    // range itself.
    expectRange(-100, 0);
    for (const auto& p : plots)
        for (int i = 0; i < p->graphCount(); ++i)
            expectKeys(p->graph(i), 0, 0, 1);
    // Values are the rounded ones; colours red then yellow.
    EXPECT_DOUBLE_EQ(plots[3]->graph(0)->data()->constBegin()->value, 22.0);
    EXPECT_DOUBLE_EQ(plots[3]->graph(1)->data()->constBegin()->value, 21.5);
    EXPECT_EQ(plots[3]->graph(0)->pen().color(), QColor(255, 0, 0));
    EXPECT_EQ(plots[3]->graph(1)->pen().color(), QColor(255, 255, 0));
    EXPECT_EQ(plots[3]->graph(0)->pen().width(), 2);
}

TEST_F(LiveChartsTest, ChartsHoldOnlyTheWindowAndScroll)
{
    // Keys run 0..249. A window of 100 gives 149..249, so each graph keeps 101 points while the
    // store keeps all 250.
    cycles(250);
    expectRange(149, 249);
    expectKeys(plots[5]->graph(0), 149, 249, 101);
    EXPECT_EQ(store.seriesCount(), 250);

    windowPoints = 300; // the slider moved: takes effect at the next cycle
    cycles(1);
    // 251 points and a window of 300: upper is the last key, 250, and lower is 250 - 300 = -50.
    // The graph holds every point from key 0.
    expectRange(-50, 250);
    expectKeys(plots[5]->graph(1), 0, 250, 251);
}

TEST_F(LiveChartsTest, MissingDewPointIsAGap)
{
    cycles(2);
    // The third cycle has RH 0, so its dew point is missing. The graph still gets a point at index
    // 2, with NaN as its value, which QCustomPlot draws as a break in the line.
    cycles(1, {0, 200, 200}); // RH 0: no dew point
    cycles(1);
    QCPGraph* dew = plots[1]->graph(1);
    ASSERT_EQ(dew->dataCount(), 4);
    EXPECT_FALSE(std::isnan(dew->data()->at(1)->value));
    EXPECT_TRUE(std::isnan(dew->data()->at(2)->value));
    EXPECT_FALSE(std::isnan(dew->data()->at(3)->value));
    // The other series of the cycle carry their values.
    EXPECT_DOUBLE_EQ(plots[1]->graph(0)->data()->at(2)->value, 6.8);
}

TEST_F(LiveChartsTest, ClearingBeforeAnyCycleChangesNothingVisible)
{
    // With no data yet, clearing leaves the starting range, and the first cycle after it still
    // lands on -100..0.
    charts->clear(QCustomPlot::rpImmediateRefresh);
    expectRange(-100, 0);
    for (const auto& p : plots)
        for (int i = 0; i < p->graphCount(); ++i)
            EXPECT_EQ(p->graph(i)->dataCount(), 0);
    cycles(1);
    expectRange(-100, 0);
}

TEST_F(LiveChartsTest, ClearingAfterARunRestartsAtZeroAndKeepsTheTable)
{
    cycles(300);
    expectRange(199, 299);
    // The store is emptied before the charts, so the next cycle's key starts again at 0. The model
    // is not cleared, which is why the table keeps its old rows.
    store.clearSeries();
    charts->clear(QCustomPlot::rpImmediateRefresh);
    for (const auto& p : plots)
        EXPECT_EQ(p->graph(0)->dataCount(), 0);
    expectRange(199, 299); // ranges stay until the next cycle

    cycles(1, {600, 111, 222});
    // The new range lies wholly below the old one and replaces it.
    expectRange(-100, 0);
    for (const auto& p : plots)
        for (int i = 0; i < p->graphCount(); ++i)
            expectKeys(p->graph(i), 0, 0, 1);
    EXPECT_DOUBLE_EQ(plots[5]->graph(0)->data()->constBegin()->value, 11.1);
    // 301 is the 300 rows from before the clear plus the one cycle after it.
    EXPECT_EQ(model.gridRowCount(), 303); // 301 filled rows, header, empty row
    // Row 300 is the first record after the clear. Its second word, 111, shows as 11.1 both here
    // and in plots[5] graph(0).
    EXPECT_EQ(model.cellText(300, ColAir), "11.1");
}

TEST(LiveChartsRangeTest, WindowRange)
{
    struct Case {
        qsizetype count;
        int window;
        double lower, upper;
    };
    // In each case upper is count - 1 and lower is upper - window. For example, 100000 points with
    // a window of 500 give 99999 and 99499.
    for (const Case& c : {Case{1, 100, -100, 0}, Case{250, 100, 149, 249}, Case{251, 300, -50, 250},
                          Case{100000, 500, 99499, 99999}}) {
        const QCPRange r = LiveCharts::windowRange(c.count, c.window);
        EXPECT_DOUBLE_EQ(r.lower, c.lower);
        EXPECT_DOUBLE_EQ(r.upper, c.upper);
    }
}

} // namespace
} // namespace tns::ui
