// One day of live measurements (one every 3 s: 28,800) exported as a
// protocol.
//
// Cost, two ways in one run:
//   via      - the export's member-by-member calls into the stand-in, which
//              builds the workbook and writes the .xlsx file;
//   direct   - the same cells and formats written straight with libxlsxwriter.
// Prints the best and median time of each and their ratio.
//
// Window: the export as the main window runs it (a piece at a time on the
// event loop, the file written in the background), while a timer asks the
// event loop for a turn every 5 ms, as measuring and drawing would. Prints
// the longest stall (the longest time between two turns) from the click
// until the file is written, and for comparison the stall when the calls are
// made in one go inside the click, as before.
//
// Usage: bench_export [repetitions=5] [measurements=28800]

#include "core/live_store.h"
#include "core/number_text.h"
#include "ui/export/export_runner.h"
#include "ui/export/standin.h"
#include "ui/export/uxls.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

tns::LiveStore oneDay(int count)
{
    tns::LiveStore store;
    for (int i = 0; i < count; ++i) {
        // Readings that drift through the day; RH 0 now and then gives no dew point.
        const double phase = i / 600.0;
        tns::Words w;
        w.rh = std::uint16_t(i % 997 == 0 ? 0 : 400 + int(150 * std::sin(phase)));
        w.air = std::uint16_t(220 + int(40 * std::sin(phase / 3)));
        w.globe = std::uint16_t(260 + int(60 * std::cos(phase / 5)));
        store.append(tns::makeMeasurement(w, QTime::fromMSecsSinceStartOfDay((i * 3000) % 86400000)));
    }
    return store;
}

// A desktop that writes into folder and notes what was written and whether
// the writing has ended.
struct BenchDesktop {
    QString written;
    bool writing = false;
    tns::ui::standin::Desktop desktop;

    explicit BenchDesktop(const QString& folder)
    {
        desktop.folder = [folder] { return folder; };
        desktop.now = [] { return QDateTime::currentDateTime(); };
        desktop.open = [this](const QString& path) { // the writer's thread
            written = path;
            return true;
        };
        desktop.tell = [](const QString&) {};
        desktop.fail = [](const QString& text) {
            std::fprintf(stderr, "writing failed: %s\n", qPrintable(text));
            std::exit(1);
        };
        desktop.progress = [this](int percent) { writing = percent < 100; };
    }

    void waitForWriting() const
    {
        while (writing)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
};

tns::ui::ExportContext context(const tns::LiveStore& live, tns::ui::ExcelRefs& refs,
                               tns::ui::automation::Server& server)
{
    tns::ui::ExportContext ctx;
    ctx.pageIndex = 0;
    ctx.live = &live;
    ctx.refs = &refs;
    ctx.server = &server;
    ctx.showError = [](const QString&, const QString& text, const QString& reason) {
        std::fprintf(stderr, "export failed: %s %s\n", qPrintable(text), qPrintable(reason));
        std::exit(1);
    };
    return ctx;
}

double viaStandIn(const tns::LiveStore& live, const QString& folder, qint64* bytes)
{
    BenchDesktop desktop(folder);
    tns::ui::standin::StandInServer server(desktop.desktop);
    tns::ui::ExcelRefs refs;
    const tns::ui::ExportContext ctx = context(live, refs, server);

    const auto t0 = Clock::now();
    tns::ui::ExportToExcel(ctx);
    desktop.waitForWriting();
    const auto t1 = Clock::now();
    if (desktop.written.isEmpty())
        std::exit(1);
    *bytes = QFileInfo(desktop.written).size();
    QFile::remove(desktop.written);
    return std::chrono::duration<double>(t1 - t0).count();
}

struct Stall {
    double longestMs = 0;
    double totalMs = 0;
    int turns = 0;
};

// The longest time between two turns of the event loop while one export
// runs, from the click until the file is written.
Stall stallDuring(const tns::LiveStore& live, const QString& folder, bool inPieces)
{
    BenchDesktop desktop(folder);
    tns::ui::standin::StandInServer server(desktop.desktop);
    tns::ui::ExcelRefs refs;
    const tns::ui::ExportContext ctx = context(live, refs, server);
    tns::ui::ExportRunner exporter;

    Stall stall;
    QElapsedTimer clock;
    qint64 lastTurn = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!clock.isValid())
            return;
        const qint64 now = clock.nsecsElapsed();
        stall.longestMs = std::max(stall.longestMs, (now - lastTurn) / 1e6);
        lastTurn = now;
        ++stall.turns;
    });
    bool clicked = false;
    // The click comes as an event, like the menu's.
    QTimer::singleShot(50, [&] {
        clock.start();
        lastTurn = 0;
        stall = {};
        if (inPieces)
            exporter.start(ctx);
        else
            tns::ui::ExportToExcel(ctx);
        clicked = true;
    });
    ticker.start();
    while (!clicked || exporter.running() || desktop.writing)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The last stretch up to the end.
    stall.totalMs = clock.nsecsElapsed() / 1e6;
    stall.longestMs = std::max(stall.longestMs, (clock.nsecsElapsed() - lastTurn) / 1e6);
    ticker.stop();
    if (desktop.written.isEmpty())
        std::exit(1);
    QFile::remove(desktop.written);
    return stall;
}

double direct(const tns::LiveStore& live, const QString& folder, qint64* bytes)
{
    const QString path = QDir(folder).filePath(QStringLiteral("direct.xlsx"));
    const QLocale locale;
    const auto t0 = Clock::now();

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook* book = workbook_new_opt(name.constData(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(book, "Лист1");
    worksheet_set_landscape(ws);
    worksheet_set_paper(ws, 9);
    worksheet_fit_to_pages(ws, 1, 0);

    auto format = [book](bool fill, bool centre, bool frame) {
        lxw_format* f = workbook_add_format(book);
        if (fill) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, 0xFFFF00);
        }
        if (centre)
            format_set_align(f, LXW_ALIGN_CENTER);
        if (frame)
            format_set_border(f, LXW_BORDER_THIN);
        return f;
    };
    lxw_format* centre = format(false, true, false);
    lxw_format* header = format(true, true, true);
    lxw_format* headerK = format(true, false, true);
    lxw_format* cell = format(false, true, true);
    lxw_format* cellK = format(false, false, true);

    worksheet_set_column(ws, 0, 0, 17, centre);
    worksheet_set_column(ws, 1, 9, 11, centre);
    worksheet_set_column(ws, 10, 10, 11, nullptr);
    worksheet_write_string(ws, 0, 4, tns::ui::workbook_texts::kTitle.toUtf8().constData(), centre);
    for (int c = 0; c < 10; ++c)
        worksheet_write_string(ws, 1, lxw_col_t(c),
                               tns::ui::workbook_texts::kHeaders[std::size_t(c)].toUtf8().constData(), header);
    worksheet_write_blank(ws, 1, 10, headerK);

    const qsizetype n = live.seriesCount();
    for (qsizetype i = 0; i < n; ++i) {
        const tns::Measurement& m = live.seriesPoint(i);
        const auto row = lxw_row_t(i + 2);
        worksheet_write_string(ws, row, 0, tns::timeOfDayText(m.time(), locale).toUtf8().constData(), cell);
        for (int c = tns::ColThc; c <= tns::ColFlux; ++c) {
            const double v = m.value(c);
            if (std::isnan(v))
                worksheet_write_string(ws, row, lxw_col_t(c), tns::valueText(v, locale).toUtf8().constData(), cell);
            else
                worksheet_write_number(ws, row, lxw_col_t(c), v, cell);
        }
        worksheet_write_blank(ws, row, 10, cellK);
    }
    const lxw_error rc = workbook_close(book);
    const auto t1 = Clock::now();
    if (rc != LXW_NO_ERROR) {
        std::fprintf(stderr, "direct write failed: %s\n", lxw_strerror(rc));
        std::exit(1);
    }
    *bytes = QFileInfo(path).size();
    QFile::remove(path);
    return std::chrono::duration<double>(t1 - t0).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int count = argc > 2 ? std::max(0, std::atoi(argv[2])) : 28800;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    const tns::LiveStore live = oneDay(count);

    std::vector<double> via, straight;
    qint64 viaBytes = 0, directBytes = 0;
    // Alternate the two so that neither enjoys a warmer cache or disk.
    for (int r = 0; r < reps; ++r) {
        via.push_back(viaStandIn(live, tmp.path(), &viaBytes));
        straight.push_back(direct(live, tmp.path(), &directBytes));
    }
    const double viaBest = *std::min_element(via.begin(), via.end());
    const double directBest = *std::min_element(straight.begin(), straight.end());

    std::printf("workbook export of %d measurements (%d cells, %lld member accesses), %d runs each\n", count,
                count * 10 + 11, 20LL * count + 77, reps);
    std::printf("  via automation + stand-in : best %8.1f ms  median %8.1f ms  file %lld bytes\n", viaBest * 1e3,
                median(via) * 1e3, static_cast<long long>(viaBytes));
    std::printf("  direct libxlsxwriter      : best %8.1f ms  median %8.1f ms  file %lld bytes\n", directBest * 1e3,
                median(straight) * 1e3, static_cast<long long>(directBytes));
    std::printf("  ratio via / direct        : best %.2f  median %.2f\n", viaBest / directBest,
                median(via) / median(straight));

    std::vector<double> pieces, pieceTotals, oneGo;
    for (int r = 0; r < reps; ++r) {
        const Stall s = stallDuring(live, tmp.path(), true);
        pieces.push_back(s.longestMs);
        pieceTotals.push_back(s.totalMs);
        oneGo.push_back(stallDuring(live, tmp.path(), false).longestMs);
    }
    std::printf("event loop during the export (a turn asked every 5 ms), %d runs each\n", reps);
    std::printf("  as the window runs it     : longest stall worst %7.1f ms  median %7.1f ms  (export %7.1f ms)\n",
                *std::max_element(pieces.begin(), pieces.end()), median(pieces), median(pieceTotals));
    std::printf("  calls in one go in a click: longest stall worst %7.1f ms  median %7.1f ms\n",
                *std::max_element(oneGo.begin(), oneGo.end()), median(oneGo));
    return 0;
}
