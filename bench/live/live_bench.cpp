// What one live cycle costs on the GUI thread as the store grows, what a
// stored measurement costs in memory, and what the derived quantities of
// one measurement cost. Prints figures; run by hand:
//   build/bench/live/bench_live            (offscreen unless QT_QPA_PLATFORM is set)
// On a loaded machine times wander; instruction counts do not. This runs
// only the cycles of one case, for callgrind to count:
//   valgrind --tool=callgrind --toggle-collect='*runCycles*'
//            build/bench/live/bench_live --cycles STORED shown|hidden [COUNT]

#include "monitor/derived.h"
#include "monitor/live_charts.h"
#include "monitor/live_store.h"
#include "monitor/live_table_model.h"
#include "monitor/long_table_view.h"
#include "monitor/number_text.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QWidget>

#include <malloc.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

tns::Measurement sample(int i)
{
    const tns::Words w{static_cast<std::uint16_t>(400 + i % 300), static_cast<std::uint16_t>(200 + i % 150),
                       static_cast<std::uint16_t>(250 + i % 170)};
    return tns::makeMeasurement(w, QTime(0, 0).addSecs(3 * (i % 28800)));
}

// The live page's parts that a cycle touches: the hidden table, nine
// read-outs and six charts, laid out as the window lays them out.
struct LivePage {
    tns::LiveStore store;
    QWidget page;
    std::unique_ptr<tns::LiveTableModel> model;
    tns::LongTableView* table = nullptr;
    std::array<QLabel*, 9> readouts{};
    std::array<QCustomPlot*, 6> plots{};
    std::unique_ptr<tns::LiveCharts> charts;

    LivePage(qsizetype stored, bool tableShown)
    {
        for (qsizetype i = 0; i < stored; ++i)
            store.append(sample(static_cast<int>(i)));
        page.resize(655, 542);
        model = std::make_unique<tns::LiveTableModel>(store);
        table = new tns::LongTableView(&page);
        table->setGeometry(0, 0, 646, 468);
        table->horizontalHeader()->setDefaultSectionSize(61);
        table->verticalHeader()->setDefaultSectionSize(18);
        table->verticalHeader()->setVisible(false);
        table->setSourceModel(model.get());
        table->setVisible(tableShown);
        for (std::size_t i = 0; i < readouts.size(); ++i) {
            readouts[i] = new QLabel(QStringLiteral("0.0"), &page);
            readouts[i]->setGeometry(80 + static_cast<int>(i % 3) * 216, 180 + static_cast<int>(i / 3) * 24, 116, 30);
        }
        for (std::size_t i = 0; i < plots.size(); ++i) {
            plots[i] = new QCustomPlot(&page);
            plots[i]->setGeometry(14 + static_cast<int>(i % 3) * 216, 11 + static_cast<int>(i / 3) * 235, 186, 154);
        }
        auto g = [](QCustomPlot* p) { return p->addGraph(); };
        const QColor red(255, 0, 0), yellow(255, 255, 0);
        charts = std::make_unique<tns::LiveCharts>(
            store, std::vector<tns::LiveChart>{
                       {plots[0], {{g(plots[0]), tns::ColRadiant, red}}},
                       {plots[1], {{g(plots[1]), tns::ColWetBulb, red}, {g(plots[1]), tns::ColDewPoint, yellow}}},
                       {plots[2], {{g(plots[2]), tns::ColFlux, red}}},
                       {plots[3], {{g(plots[3]), tns::ColThc, red}, {g(plots[3]), tns::ColWbgt, yellow}}},
                       {plots[4], {{g(plots[4]), tns::ColRh, red}}},
                       {plots[5], {{g(plots[5]), tns::ColAir, red}, {g(plots[5]), tns::ColGlobe, yellow}}},
                   });
        page.show();
        QApplication::processEvents();
    }

    // The GUI side of one cycle, as the main window runs it.
    void cycle(int i)
    {
        const int row = model->append(sample(i));
        static constexpr int kColumns[9] = {tns::ColAir, tns::ColRh, tns::ColWetBulb, tns::ColDewPoint, tns::ColGlobe,
                                            tns::ColThc, tns::ColWbgt, tns::ColRadiant, tns::ColFlux};
        for (std::size_t k = 0; k < readouts.size(); ++k)
            readouts[k]->setText(model->cellText(row, kColumns[k]));
        // A hidden table is only brought to its end when it is shown.
        if (table->isVisible())
            table->scrollToBottom();
        charts->show(100, QCustomPlot::rpImmediateRefresh);
        QApplication::processEvents(); // let the table and labels repaint
    }
};

// Kept out of line so that callgrind can count exactly these cycles.
[[gnu::noinline]] void runCycles(LivePage& p, int first, int count)
{
    for (int i = 0; i < count; ++i)
        p.cycle(first + i);
}

double cycleMicros(qsizetype stored, bool tableShown)
{
    LivePage p(stored, tableShown);
    constexpr int kWarmup = 20;
    constexpr int kCycles = 300;
    for (int i = 0; i < kWarmup; ++i)
        p.cycle(i);
    const auto t0 = Clock::now();
    for (int i = 0; i < kCycles; ++i)
        p.cycle(kWarmup + i);
    const auto t1 = Clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / kCycles;
}

std::size_t heapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

void memoryPerMeasurement()
{
    constexpr qsizetype kCount = 1'000'000;
    {
        const std::size_t before = heapInUse();
        auto store = std::make_unique<tns::LiveStore>();
        for (qsizetype i = 0; i < kCount; ++i)
            store->append(sample(static_cast<int>(i % 100000)));
        const std::size_t after = heapInUse();
        std::printf("memory per stored measurement (store alone): %.1f bytes\n",
                    static_cast<double>(after - before) / kCount);
    }
    {
        // The program's state: the store with its table model and hidden view,
        // every measurement announced as a row.
        const std::size_t before = heapInUse();
        auto store = std::make_unique<tns::LiveStore>();
        auto model = std::make_unique<tns::LiveTableModel>(*store);
        auto view = std::make_unique<tns::LongTableView>();
        view->verticalHeader()->setDefaultSectionSize(18);
        view->verticalHeader()->setVisible(false);
        view->setSourceModel(model.get());
        for (qsizetype i = 0; i < kCount; ++i)
            model->append(sample(static_cast<int>(i % 100000)));
        const std::size_t after = heapInUse();
        std::printf("memory per stored measurement (store, model, hidden table view): %.1f bytes\n",
                    static_cast<double>(after - before) / kCount);
    }
}

void derivedNanos()
{
    constexpr int kRounds = 2'000'000;
    volatile double sink = 0;
    const auto t0 = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
        const tns::Derived d = tns::computeDerived(tns::decodeTenths(static_cast<std::uint16_t>(300 + (i & 511))),
                                                   tns::decodeTenths(static_cast<std::uint16_t>(150 + (i & 255))),
                                                   tns::decodeTenths(static_cast<std::uint16_t>(200 + (i & 1023))));
        sink = sink + d.flux + d.radiant;
    }
    const auto t1 = Clock::now();
    const auto t2 = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
        const tns::Measurement m = tns::makeMeasurement(
            {static_cast<std::uint16_t>(300 + (i & 511)), static_cast<std::uint16_t>(150 + (i & 255)),
             static_cast<std::uint16_t>(200 + (i & 1023))},
            QTime(12, 0));
        sink = sink + m.values[0];
    }
    const auto t3 = Clock::now();
    std::printf("derived quantities of one measurement: %.0f ns\n",
                std::chrono::duration<double, std::nano>(t1 - t0).count() / kRounds);
    std::printf("whole measurement (decode, derive, round nine values): %.0f ns\n",
                std::chrono::duration<double, std::nano>(t3 - t2).count() / kRounds);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QStringList args = QCoreApplication::arguments();
    if (args.size() >= 4 && args.at(1) == QLatin1String("--cycles")) {
        LivePage p(args.at(2).toLongLong(), args.at(3) == QLatin1String("shown"));
        const int count = args.size() >= 5 ? args.at(4).toInt() : 50;
        for (int i = 0; i < 20; ++i) // warm-up, not counted
            p.cycle(i);
        runCycles(p, 20, count);
        return 0;
    }

    derivedNanos();
    for (bool shown : {false, true}) {
        const double small = cycleMicros(1'000, shown);
        const double large = cycleMicros(1'000'000, shown);
        std::printf("one cycle, table %s: %.0f us with 1,000 stored, %.0f us with 1,000,000 stored, ratio %.2f\n",
                    shown ? "shown" : "hidden", small, large, large / small);
    }
    memoryPerMeasurement();
    return 0;
}
