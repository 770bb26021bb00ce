// A full logger download (3000 records) through the real logger page, from
// the click to the end, against the simulated meter on a pseudo-terminal;
// beside it, in the same run, the bare round-trip limit of that terminal:
// 57,000 single-byte round trips (3000 records x (3 request bytes + 16
// echoed data bytes)) with write/poll/read on the same device. Prints both,
// their ratio, and the longest stall of the window's event loop meanwhile.
//
//   bench_logger_download            unpaced meter (the cost of our side)
//   bench_logger_download --paced    9600 baud timing; compare with 118.75 s
//   bench_logger_download --archive [--rounds N]
//                                    the page's download with the archive off
//                                    and on (an SQLite file in /tmp), rounds
//                                    taken in turn; the time from the click to
//                                    the end, and after it until every record
//                                    is committed

#include "archive/archive_types.h"
#include "archive/writer.h"
#include "archive/writer_status.h"
#include "link/link_thread.h"
#include "link/logger_download.h"
#include "link/meter_client.h"
#include "run/logger_download_run.h"
#include "support/sim_harness.h"
#include "ui/logger/logger_page.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <vector>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <time.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kRecords = tns::link::kMaxRecordCount;
constexpr int kRoundTrips = kRecords * (3 + 16);
// 38 bytes per record on the line, 10 bits each at 9600 baud.
constexpr double kPacedSeconds = kRecords * 38 * 10.0 / 9600.0;

QByteArray scenario(bool paced)
{
    return QByteArray(R"({"port": "COM1", "pace": )") + (paced ? "true" : "false") +
           R"(, "logger": {"generate": {"count": 3000, "start": "2010-12-31 22:50", "stepMinutes": 10,
              "rh": {"base": 400, "step": 0.1}, "tv": 250, "tsh": [300, 310, 320]}}})";
}

// Probe byte out, answer in, as bare as the terminal allows.
double bareRoundTrips(const QString& device, int count)
{
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        const unsigned char probe = 55;
        if (::write(fd, &probe, 1) != 1)
            return ::close(fd), -1;
        unsigned char b;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 1000) != 1)
                return ::close(fd), -1;
            if (::read(fd, &b, 1) == 1)
                break;
        }
    }
    const double s = timer.nsecsElapsed() / 1e9;
    ::close(fd);
    return s;
}

// The link alone on this thread, with the record decoding and the
// continuity rule but no window: what the download costs without the page.
double linkOnlyDownload(int& records)
{
    tns::link::Link link(tns::link::makeSystemSerialPort());
    link.PortNumber = 1;
    records = 0;
    QElapsedTimer timer;
    timer.start();
    const auto end = tns::link::downloadLogger(link, [&](const tns::link::AcceptedRecord&) { return ++records > 0; });
    const double s = timer.nsecsElapsed() / 1e9;
    return end == tns::link::LoggerReadEnd::Finished ? s : -1;
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct PageRun {
    double seconds = 0;
    int records = 0;
    int lastAddress = 0;
    int replots = 0;
    double replotMs = 0; // time spent drawing the chart
    qint64 longestStallMs = 0;
    double guiCpu = 0;     // CPU time of the window's thread
    double processCpu = 0; // all threads: window, link, simulated meter
};

// One download through a fresh page, from the click to the end; each
// accepted record goes to the archive's writer when one is given.
PageRun pageDownload(tns::link::MeterClient& meter, tns::archive::Writer* archive = nullptr)
{
    tns::run::LoggerDownloadRun download(&meter);
    download.setArchive(archive);
    tns::ui::LoggerPage page(download.store());
    page.resize(647, 495);
    page.show();
    page.setRuns(&download, nullptr);

    PageRun run;
    QCustomPlot* chart = page.ChartValue;
    QObject::connect(chart, &QCustomPlot::afterReplot, [&run, chart] {
        ++run.replots;
        run.replotMs += chart->replotTime();
    });

    // The window's heartbeat: the longest gap between two ticks of a 5 ms timer.
    QElapsedTimer beat;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { run.longestStallMs = std::max(run.longestStallMs, beat.restart()); });

    const double gui0 = threadCpuSeconds();
    const double proc0 = processCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    beat.start();
    heartbeat.start();
    // The window's own event loop runs until the end, as in the program.
    QEventLoop loop;
    QObject::connect(&page, &tns::ui::LoggerPage::downloadFinished, &loop, &QEventLoop::quit);
    page.ButtonZagruzit->click();
    loop.exec();
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.guiCpu = threadCpuSeconds() - gui0;
    run.processCpu = processCpuSeconds() - proc0;
    heartbeat.stop();
    run.records = static_cast<int>(page.store().size());
    run.lastAddress = run.records ? page.store().at(run.records - 1).address : 0;
    return run;
}

// Rounds with the archive off and on, in turn, so that what else the machine
// does falls on both alike.
int compareArchive(tns::link::MeterClient& meter, int rounds)
{
    QTemporaryDir dir(QStringLiteral("/tmp/tns-bench-XXXXXX"));
    tns::archive::Location where;
    where.path = dir.filePath(QStringLiteral("archive.sqlite"));
    tns::archive::Writer writer(where);
    QElapsedTimer opening;
    opening.start();
    while (writer.state() == tns::archive::Writer::Starting && opening.elapsed() < 10000)
        QThread::msleep(5);
    if (writer.state() != tns::archive::Writer::Ready)
        return std::fprintf(stderr, "the archive did not open: %s\n",
                            qPrintable(tns::archive::statusText(writer.status()))),
               1;

    std::vector<double> off, on, settled;
    for (int round = 1; round <= rounds; ++round) {
        for (const bool archived : {false, true}) {
            const PageRun run = pageDownload(meter, archived ? &writer : nullptr);
            if (run.records != kRecords)
                return std::fprintf(stderr, "the download brought %d records\n", run.records), 1;
            QElapsedTimer rest;
            rest.start();
            if (archived && !writer.flush(30000))
                return std::fprintf(stderr, "the archive did not take the records: %s\n",
                                    qPrintable(tns::archive::statusText(writer.status()))),
                       1;
            const double after = rest.nsecsElapsed() / 1e9;
            std::printf("round %d, archive %s: %.3f s, longest event-loop stall %lld ms, CPU: window thread %.3f s, "
                        "process %.3f s%s\n",
                        round, archived ? "on " : "off", run.seconds, run.longestStallMs, run.guiCpu, run.processCpu,
                        archived ? qPrintable(QStringLiteral("; all committed %1 ms after the end").arg(after * 1e3, 0, 'f', 1))
                                 : "");
            (archived ? on : off).push_back(run.seconds);
            if (archived)
                settled.push_back(run.seconds + after);
        }
    }
    const double mOff = median(off), mOn = median(on);
    const double fOff = *std::min_element(off.begin(), off.end()), fOn = *std::min_element(on.begin(), on.end());
    std::printf("medians of %d rounds: archive off %.3f s, on %.3f s (%+.2f %%), on until committed %.3f s\n", rounds,
                mOff, mOn, (mOn / mOff - 1) * 100, median(settled));
    std::printf("fastest rounds: archive off %.3f s, on %.3f s (%+.2f %%)\n", fOff, fOn, (fOn / fOff - 1) * 100);
    std::printf("archive file: %lld bytes for %d records\n",
                static_cast<long long>(QFileInfo(where.path).size() + QFileInfo(where.path + "-wal").size()),
                rounds * kRecords);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool paced = app.arguments().contains(QStringLiteral("--paced"));

    tns::testing::SimHarness sim(scenario(paced));
    if (!sim.ok())
        return std::fprintf(stderr, "%s\n", sim.error().c_str()), 1;

    tns::link::MeterClient meter(
        std::make_unique<tns::link::LinkThread>(std::make_unique<tns::link::Link>(tns::link::makeSystemSerialPort())));
    meter.startSearch();
    QElapsedTimer wait;
    wait.start();
    while (!meter.instrumentFound() && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!meter.instrumentFound())
        return std::fprintf(stderr, "the search did not find the simulated meter\n"), 1;
    // As the detection does: take the link over and hear the type.
    meter.takeOver();
    meter.queryType();
    while (!meter.ready() && wait.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!meter.ready())
        return std::fprintf(stderr, "the simulated meter did not tell its type\n"), 1;

    int rounds = 3;
    const int at = app.arguments().indexOf(QStringLiteral("--rounds"));
    if (at > 0 && at + 1 < app.arguments().size())
        rounds = std::max(1, app.arguments().at(at + 1).toInt());
    if (app.arguments().contains(QStringLiteral("--archive"))) {
        const int status = compareArchive(meter, rounds);
        if (!sim->protocolErrors().isEmpty())
            std::printf("protocol errors:\n%s\n", sim.errorsText().c_str());
        return status;
    }
    if (paced)
        rounds = 1;

    std::vector<double> pageTimes, linkTimes, bareTimes;
    for (int round = 1; round <= rounds; ++round) {
        const PageRun run = pageDownload(meter);
        std::printf("round %d: page: %d records, last address %d, %.3f s (%.1f us per record), %d replots "
                    "(%.1f ms each), longest event-loop stall %lld ms, CPU: window thread %.3f s, process %.3f s\n",
                    round, run.records, run.lastAddress, run.seconds, run.seconds * 1e6 / std::max(1, run.records),
                    run.replots, run.replotMs / std::max(1, run.replots), run.longestStallMs, run.guiCpu, run.processCpu);
        if (run.records != kRecords)
            return std::fprintf(stderr, "the download brought %d records\n", run.records), 1;
        pageTimes.push_back(run.seconds);
        if (paced)
            break;
        // The same terminal, the same meter: the link alone, then only the
        // bare byte operations. The link thread is idle and the port closed.
        int linkRecords = 0;
        const double linkOnly = linkOnlyDownload(linkRecords);
        const double bare = bareRoundTrips(sim->devicePath(QStringLiteral("COM1")), kRoundTrips);
        if (linkOnly < 0 || linkRecords != kRecords || bare < 0)
            return std::fprintf(stderr, "link-only download or bare round trips failed\n"), 1;
        std::printf("round %d: link alone (no window): %.3f s; bare: %d round trips, %.3f s (%.1f us each)\n", round,
                    linkOnly, kRoundTrips, bare, bare * 1e6 / kRoundTrips);
        linkTimes.push_back(linkOnly);
        bareTimes.push_back(bare);
    }
    if (!sim->protocolErrors().isEmpty())
        std::printf("protocol errors:\n%s\n", sim.errorsText().c_str());

    if (paced) {
        std::printf("paced line limit: %.2f s; ratio %.4f\n", kPacedSeconds, pageTimes[0] / kPacedSeconds);
        // What the paced meter itself allows: the same number of bare round trips.
        const double bare = bareRoundTrips(sim->devicePath(QStringLiteral("COM1")), kRoundTrips);
        if (bare < 0)
            return std::fprintf(stderr, "bare round trips failed\n"), 1;
        std::printf("paced bare: %d round trips, %.3f s (%.1f us each); ratio page / paced bare %.4f\n", kRoundTrips,
                    bare, bare * 1e6 / kRoundTrips, pageTimes[0] / bare);
        return 0;
    }
    const double p = median(pageTimes), l = median(linkTimes), b = median(bareTimes);
    std::printf("medians of %d rounds: page %.3f s, link alone %.3f s, bare %.3f s\n", rounds, p, l, b);
    std::printf("ratio page / bare: %.2f; page / link alone: %.2f; link alone / bare: %.2f\n", p / b, p / l, l / b);
    // Other work on the machine only ever adds time: the fastest round of
    // each kind is the closest to its own cost.
    const double pm = *std::min_element(pageTimes.begin(), pageTimes.end());
    const double lm = *std::min_element(linkTimes.begin(), linkTimes.end());
    const double bm = *std::min_element(bareTimes.begin(), bareTimes.end());
    std::printf("fastest rounds: page %.3f s, link alone %.3f s, bare %.3f s; ratio page / bare: %.2f\n", pm, lm, bm,
                pm / bm);
    return 0;
}
