// What one live cycle costs on the GUI thread as the store grows, what a
// stored measurement costs in memory, and what the derived quantities of
// one measurement cost. Prints figures; run by hand:
//   build/bench/live/bench_live            (offscreen unless QT_QPA_PLATFORM is set)
// On a loaded machine times wander; instruction counts do not. This runs
// only the cycles of one case, for callgrind to count:
//   valgrind --tool=callgrind --toggle-collect='*runCycles*'
//            build/bench/live/bench_live --cycles STORED shown|hidden [COUNT]

#include "core/derived.h"
#include "core/live_store.h"
#include "core/number_text.h"
#include "core/option_values.h"
#include "ui/common/fonts.h"
#include "ui/common/resources.h"
#include "ui/live/live_page.h"
#include "ui/live/long_table_view.h"
#include "ui/tables/live_table_model.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QWidget>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

tns::Words words(int i)
{
    return {static_cast<std::uint16_t>(400 + i % 300), static_cast<std::uint16_t>(200 + i % 150),
            static_cast<std::uint16_t>(250 + i % 170)};
}

QTime timeOf(int i)
{
    return QTime(0, 0).addSecs(3 * (i % 28800));
}

tns::Measurement sample(int i)
{
    return tns::makeMeasurement(words(i), timeOf(i));
}

// The program's live page over a store of `stored` measurements, its table
// shown or hidden, in a window of the main window's size. tв is watched
// (it crosses 30 °C in a third of the cycles, so its mark comes and goes);
// sound is off.
struct PageUnderTest {
    tns::LiveStore store;
    QWidget window;
    tns::ui::LivePage* page = nullptr;
    tns::OptionValues options;

    PageUnderTest(qsizetype stored, bool tableShown)
    {
        for (qsizetype i = 0; i < stored; ++i)
            store.append(sample(static_cast<int>(i)));
        window.resize(655, 542);
        page = new tns::ui::LivePage(store, &window);
        page->setGeometry(0, 0, 651, 497);
        page->setTableVisible(tableShown);
        options.air = {true, QStringLiteral("10"), QStringLiteral("30")};
        window.show();
        QApplication::processEvents();
    }

    // The GUI side of one cycle, as the main window runs it.
    void cycle(int i)
    {
        store.append(sample(i));
        page->showMeasurement(tns::readValues(words(i)), options);
        QApplication::processEvents(); // the queued replots, the table and the read-outs repaint
    }
};

// Kept out of line so that callgrind can count exactly these cycles.
[[gnu::noinline]] void runCycles(PageUnderTest& p, int first, int count)
{
    for (int i = 0; i < count; ++i)
        p.cycle(first + i);
}

double cycleMicros(qsizetype stored, bool tableShown)
{
    PageUnderTest p(stored, tableShown);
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

// Heap per measurement held at 1,000,000 measurements by the store with its
// table model and view, as the live page has them. The program's event loop
// turns after every cycle; here it turns every kTurn rows, which leaves at
// most that many rows' worth of queued work waiting at the end. Without the
// turns (eventLoop false) every new row leaves a queued call behind: the
// scroll bar's range changes, and the scroll area hears of it through a
// queued connection, so nothing but the loop ever frees those calls.
double bytesPerMeasurement(bool tableShown, bool eventLoop)
{
    constexpr qsizetype kCount = 1'000'000;
    constexpr qsizetype kTurn = 64;
    QApplication::processEvents();
    const std::size_t before = heapInUse();
    auto store = std::make_unique<tns::LiveStore>();
    {
        QWidget window;
        window.resize(655, 542);
        auto* model = new tns::ui::LiveTableModel(*store, QLocale(), &window);
        auto* view = new tns::ui::LongTableView(&window);
        view->setGeometry(0, 0, 646, 468);
        view->verticalHeader()->setDefaultSectionSize(18);
        view->verticalHeader()->setVisible(false);
        view->setSourceModel(model);
        view->setVisible(tableShown);
        window.show();
        QApplication::processEvents();
        for (qsizetype i = 0; i < kCount; ++i) {
            store->append(sample(static_cast<int>(i % 100000)));
            model->showAdded();
            if (eventLoop && i % kTurn == kTurn - 1)
                QApplication::processEvents();
        }
        if (eventLoop)
            QApplication::processEvents();
        const std::size_t after = heapInUse();
        return static_cast<double>(after - before) / kCount;
    }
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
    for (bool shown : {false, true})
        std::printf("memory per measurement at 1,000,000 (store, model, table view %s): %.1f bytes\n",
                    shown ? "shown" : "hidden", bytesPerMeasurement(shown, true));
    std::printf("  the same, table hidden, with the event loop never turning: %.1f bytes\n",
                bytesPerMeasurement(false, false));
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
    // The page's pictures and faces, as the program has them.
    tns::ui::initResources();
    tns::ui::registerMissingFaces();

    const QStringList args = QCoreApplication::arguments();
    if (args.size() >= 4 && args.at(1) == QLatin1String("--cycles")) {
        PageUnderTest p(args.at(2).toLongLong(), args.at(3) == QLatin1String("shown"));
        const int count = args.size() >= 5 ? args.at(4).toInt() : 50;
        for (int i = 0; i < 20; ++i) // warm-up, not counted
            p.cycle(i);
        runCycles(p, 20, count);
        return 0;
    }

    if (args.size() >= 2 && args.at(1) == QLatin1String("--memory")) {
        memoryPerMeasurement();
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
