// What the archive costs: the live cycle's part of a write (handing the
// measurement over) and the writer's commit, with 1e3 and with 1e6
// measurements already archived; bytes on disk per live measurement and per
// logger record; opening a year-long session (10.5 million measurements at
// 3 s) in its window and panning and zooming its chart from the year to an
// hour; opening a month-long one (864,000) against a bare query reading its
// rows; tns-cli's assessment and protocol of the month and of the year, each
// a process of its own with its time and peak memory. Prints figures; run by hand:
//   build/bench/archive/bench_archive [FOLDER [sessions|shots|cli]]
// (TNS_BENCH_SHORT=1: every size a hundredth and one round, as the tests run it)
// (offscreen; FOLDER: where the files go, default /tmp; "sessions": only the
// year and the month; "shots": pictures of the year's window at four zooms;
// "cli": only tns-cli's assess and report of the month and the year)
// The year's archive is made once, as FOLDER/tns-archive-bench-year.sqlite
// (about 480 MB), and used again by later runs.

#include "archive/assessment_input.h"
#include "archive/database.h"
#include "archive/reader.h"
#include "archive/writer.h"
#include "report/protocol_document.h"
#include "report/session_assessment.h"
#include "ui/archive/form_archive_session.h"
#include "ui/archive/session_chart.h"
#include "ui/archive/session_rows_model.h"

#include <QAbstractItemModel>
#include <QEventLoop>
#include <QTableView>
#include <QTimer>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tns;
using namespace tns::archive;
using namespace tns::ui;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

const Moment kStart{1'765'000'000'000, 3 * 3600};

LiveSample sample(qint64 i)
{
    LiveSample s;
    s.at = {kStart.utcMs + 3000 * i, kStart.offsetS};
    s.words = {static_cast<std::uint16_t>(400 + i % 300), static_cast<std::uint16_t>(200 + i % 150),
               static_cast<std::uint16_t>(250 + i % 170)};
    return s;
}

SessionInfo info(SessionKind kind)
{
    SessionInfo s;
    s.kind = kind;
    s.start = kStart;
    s.port = "COM3";
    s.meterType = 24;
    s.computer = "bench";
    return s;
}

// Fills a session with n measurements and their summary in large
// transactions (fast, not how the program writes; only to reach the size).
qint64 fill(Database& db, qint64 n)
{
    db.begin();
    const qint64 id = *db.insertSession(info(SessionKind::Live));
    SummaryBuilder summary;
    for (qint64 i = 0; i < n; ++i) {
        const LiveSample s = sample(i);
        db.insertMeasurement(id, i, s);
        summary.add(s.at, measurementOf(s).values);
        if (i % 100000 == 99999 || i == n - 1) {
            db.writeSummary(id, summary.takeChanged(), summary.rows());
            db.commit();
            db.begin();
        }
    }
    db.updateSession(id, n, sample(n - 1).at, true, EndReason::Completed);
    db.commit();
    return id;
}

qint64 fileBytes(const QString& path)
{
    return QFileInfo(path).size() + QFileInfo(path + "-wal").size();
}

void checkpoint(const QString& path)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "cp");
        db.setDatabaseName(path);
        db.open();
        QSqlQuery(db).exec("PRAGMA wal_checkpoint(TRUNCATE)");
        db.close();
    }
    QSqlDatabase::removeDatabase("cp");
}

// One live cycle's share, as the window pays it: hand a measurement to the
// writer (GUI thread), then the writer's commit of it (its own thread),
// measured as the time until flush() sees it written. Median of `rounds`.
void liveWrites(const QString& path, qint64 archived)
{
    {
        Database db(*parseLocation(path));
        db.open();
        fill(db, archived);
    }
    Writer writer(*parseLocation(path));
    const auto token = writer.beginSession(info(SessionKind::Live));
    writer.flush(10000);
    const int rounds = 200;
    std::vector<double> handOver, committed;
    for (int r = 0; r < rounds; ++r) {
        // Live measurements come seconds apart: each meets a writer that
        // has been idle a while, not one that is gathering a stream.
        QThread::msleep(10);
        const auto t0 = Clock::now();
        writer.addMeasurement(token, sample(archived + r));
        handOver.push_back(msSince(t0));
        writer.flush(10000);
        committed.push_back(msSince(t0));
    }
    std::sort(handOver.begin(), handOver.end());
    std::sort(committed.begin(), committed.end());
    std::printf("  %8lld archived: hand-over on the GUI thread median %.4f ms (max %.4f); "
                "committed and synced median %.3f ms (p90 %.3f)\n",
                static_cast<long long>(archived), handOver[rounds / 2], handOver.back(), committed[rounds / 2],
                committed[rounds * 9 / 10]);
}

// Waits, with events running, until done() or 60 s.
void waitFor(const std::function<bool()>& done)
{
    const auto t0 = Clock::now();
    while (!done() && msSince(t0) < 60000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

struct Opened {
    FormArchiveSession* window = nullptr;
    double ms = 0, loaded = 0, made = 0;
    qint64 rowsHeld = 0;
};

// What the user waits for: from asking the reader (a fresh connection, as
// the archive window's first open) until the session's window is shown with
// its chart drawn from the columns of the whole session and the table's
// first rows in their cells.
Opened open(Reader& reader, qint64 id)
{
    Opened o;
    const auto t0 = Clock::now();
    std::shared_ptr<LoadedSession> loaded;
    QObject::connect(&reader, &Reader::sessionOpened, [&](std::shared_ptr<LoadedSession> s) { loaded = s; });
    reader.openSession(id);
    waitFor([&] { return loaded != nullptr; });
    o.loaded = msSince(t0);
    o.window = new FormArchiveSession(loaded, &reader);
    o.window->resize(1200, 800);
    o.made = msSince(t0);
    o.window->show();
    QAbstractItemModel* table = o.window->GridSession->model();
    waitFor([&] {
        return o.window->ChartSession->upToDate() && !o.window->ChartSession->columns().empty()
            && !table->data(table->index(0, 9)).toString().isEmpty();
    });
    o.window->repaint();
    o.ms = msSince(t0);
    QObject::disconnect(&reader, &Reader::sessionOpened, nullptr, nullptr);
    if (auto* paged = qobject_cast<SessionRowsModel*>(table))
        o.rowsHeld = paged->rowsHeld();
    return o;
}

// From the whole year to one hour (1200 rows) in 50 zooms around moving
// points, panning between them: each frame from the new view to its own
// columns drawn. Milliseconds per frame.
std::vector<double> pansAndZooms(Reader&, FormArchiveSession& w)
{
    SessionChart* chart = w.ChartSession;
    const double rows = static_cast<double>(chart->rows());
    std::vector<double> frames;
    double span = rows;
    double centre = rows / 2;
    const double factor = std::pow(1200.0 / rows, 1.0 / 49);
    for (int i = 0; i < 100; ++i) {
        if (i % 2 == 0) {
            span *= i == 0 ? 1.0 : factor * factor;
            span = std::max(span, 1200.0);
        } else {
            centre += span * 0.3 * ((i / 2) % 2 == 0 ? 1 : -1);
        }
        centre = std::clamp(centre, span / 2, rows - span / 2);
        const auto t0 = Clock::now();
        chart->setView(centre - span / 2, centre + span / 2);
        waitFor([&] { return chart->upToDate(); });
        chart->repaint();
        frames.push_back(msSince(t0));
    }
    return frames;
}

// tns-cli run as the user runs it, in a process of its own: wall time and
// the process's peak resident memory, or nothing where processes cannot be
// measured so.
struct Run {
    bool ok = false;
    double ms = 0, cpuMs = 0, peakMb = 0;
};

Run runCli(const QStringList& args)
{
    Run r;
#ifdef Q_OS_UNIX
    // TNS_BENCH_CLI: another build's tns-cli, to compare with.
    const QByteArray cli =
        qEnvironmentVariableIsEmpty("TNS_BENCH_CLI") ? QByteArray(TNS_CLI_PATH) : qgetenv("TNS_BENCH_CLI");
    std::vector<QByteArray> held{cli};
    for (const QString& a : args)
        held.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : held)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    const auto t0 = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // The assessment's CSV is not what is measured.
        if (FILE* null = std::freopen("/dev/null", "w", stdout); !null)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return r;
    r.ms = msSince(t0);
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.peakMb = double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    r.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
#else
    Q_UNUSED(args);
#endif
    return r;
}

// The pages of a PDF, as its page objects count them.
int pdfPages(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = f.readAll();
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    return int(QString::fromLatin1(bytes).count(page));
}

// assess and report of the session, as tns-cli does them.
void cliFigures(const char* name, const QString& archivePath, const QString& folder)
{
    const QString pdf = QDir(folder).filePath(QStringLiteral("%1-protocol.pdf").arg(QLatin1String(name)));
    const QStringList common = {QStringLiteral("--archive"), archivePath, QStringLiteral("--category"),
                                QStringLiteral("IIа")};
    const Run assess =
        runCli(QStringList{QStringLiteral("archive"), QStringLiteral("assess"), QStringLiteral("latest")} + common);
    // A protocol names its laboratory (from the settings file), the workplace and who measured.
    QDir(folder).mkpath(QStringLiteral("config/tns-monitor"));
    QFile settings(QDir(folder).filePath(QStringLiteral("config/tns-monitor/tns-monitor.conf")));
    if (settings.open(QIODevice::WriteOnly))
        settings.write("[laboratory]\nname=bench\n");
    settings.close();
    qputenv("XDG_CONFIG_HOME", QDir(folder).filePath(QStringLiteral("config")).toLocal8Bit());
    const Run report =
        runCli(QStringList{QStringLiteral("archive"), QStringLiteral("report"), QStringLiteral("latest")} + common
               + QStringList{QStringLiteral("--workplace"), QStringLiteral("bench"), QStringLiteral("--operator"),
                             QStringLiteral("bench"), QStringLiteral("--output"), pdf});
    // CPU time beside the wall's: the machine may be busy with more than this.
    std::printf("tns-cli on the %s: archive assess %.0f ms (CPU %.0f ms), peak %.0f MB%s; archive report %.0f ms "
                "(CPU %.0f ms), peak %.0f MB, %d pages%s\n",
                name, assess.ms, assess.cpuMs, assess.peakMb, assess.ok ? "" : " (failed)", report.ms, report.cpuMs,
                report.peakMb, pdfPages(pdf), report.ok ? "" : " (failed)");
    std::fflush(stdout);
}

} // namespace

// The hygienist's assessment of the month-long session for one category,
// and its protocol as PDF (the samples already read, as the window holds them).
void assessMonth(const QString& path, qint64 id, const QString& folder)
{
    Database db(*parseLocation(path));
    db.open();
    const auto row = db.session(id);
    auto input = std::make_shared<AssessInput>();
    const auto r0 = Clock::now();
    readAssessInput(db, **row, input.get());
    const double read = msSince(r0);
    const LoadedNorms norms = loadNorms(QString(), {});
    const WorkCategory& category = *norms.norms.find(QStringLiteral("IIа"));
    std::vector<double> times;
    Assessment a;
    for (int round = 0; round < 5; ++round) {
        const auto t0 = Clock::now();
        a = assess(input->samples, category);
        times.push_back(msSince(t0));
    }
    std::sort(times.begin(), times.end());
    report::ProtocolData d = report::assessSession(**row, (*row)->notes, input, norms.norms, {category, {}, {}});
    d.program = QStringLiteral("tns-monitor bench");
    const QString pdf = QDir(folder).filePath(QStringLiteral("month-protocol.pdf"));
    const auto p0 = Clock::now();
    QString error;
    const bool ok = report::writeProtocolPdf(pdf, d, &error);
    const double protocol = msSince(p0);
    std::printf("Month-long session assessed (%lld measurements, %zu hours): assessment median %.0f ms of 5 "
                "(reading its rows for it %.0f ms); protocol %.0f ms, %lld bytes%s\n",
                static_cast<long long>(a.all.count), a.hours.size(), times[times.size() / 2], read, protocol,
                static_cast<long long>(QFileInfo(pdf).size()), ok ? "" : " (not written)");
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QTemporaryDir dir(base + "/tns-archive-bench-XXXXXX");

    // A short run (the tests make one so that the benchmark never rots):
    // every size a hundredth, one round; its figures mean nothing.
    const bool brief = qEnvironmentVariableIntValue("TNS_BENCH_SHORT") == 1;
    const qint64 div = brief ? 100 : 1;
    const int rounds = brief ? 1 : 3;
    const QByteArray mode = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    const bool sessionsOnly = mode == "sessions" || mode == "shots" || mode == "cli";
    if (!sessionsOnly) {
        std::printf("Live writes (SQLite, WAL, synchronous=FULL) in %s:\n", qPrintable(dir.path()));
        liveWrites(dir.filePath("small.sqlite"), 1000);
        liveWrites(dir.filePath("large.sqlite"), 1000000 / div);

        // Size: one session of 1e6 measurements; 10 downloads of 3000 records.
        {
            const QString path = dir.filePath("size.sqlite");
            Database db(*parseLocation(path));
            db.open();
            const qint64 before = fileBytes(path);
            fill(db, 1000000 / div);
            db.close();
            checkpoint(path);
            std::printf("Bytes on disk per live measurement: %.1f\n",
                        double(fileBytes(path) - before) / (1e6 / double(div)));

            const QString rpath = dir.filePath("records.sqlite");
            Database rdb(*parseLocation(rpath));
            rdb.open();
            const qint64 rbefore = fileBytes(rpath);
            for (int d = 0; d < 10; ++d) {
                rdb.begin();
                const qint64 id = *rdb.insertSession(info(SessionKind::Logger));
                for (int i = 0; i < 3000; ++i) {
                    RecordSample r;
                    r.address = static_cast<std::uint16_t>(10 + 10 * i);
                    for (int k = 0; k < 16; ++k)
                        r.bytes[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(i * 7 + k);
                    r.bytes[10] = static_cast<std::uint8_t>((i / 6) % 24);
                    rdb.insertRecord(id, i, r);
                }
                rdb.updateSession(id, 3000, kStart, true, EndReason::Completed);
                rdb.commit();
            }
            rdb.close();
            checkpoint(rpath);
            std::printf("Bytes on disk per logger record: %.1f\n", double(fileBytes(rpath) - rbefore) / 30000);
        }
    }

    // A year: made once and kept.
    QString yearPath;
    {
        const QString path = base + (brief ? "/tns-archive-bench-year-short.sqlite" : "/tns-archive-bench-year.sqlite");
        const qint64 kYear = 10'512'000 / div; // 365 days at 3 s
        qint64 id = 0;
        {
            Database db(*parseLocation(path));
            db.open();
            const auto rows = db.sessions();
            if (rows && rows->size() == 1 && rows->front().count == kYear) {
                id = rows->front().id;
            } else {
                db.close();
                QFile::remove(path);
                QFile::remove(path + "-wal");
                QFile::remove(path + "-shm");
                std::printf("Making the year's archive %s ...\n", qPrintable(path));
                std::fflush(stdout);
                db.open();
                id = fill(db, kYear);
            }
        }
        checkpoint(path);
        const double bytes = double(fileBytes(path)) / double(kYear);
        if (argc > 2 && QByteArray(argv[2]) == "shots") {
            // The window from the year down to an hour, as pictures in FOLDER.
            Reader reader(*parseLocation(path));
            const Opened o = open(reader, id);
            SessionChart* chart = o.window->ChartSession;
            const double middle = 0.62 * double(kYear);
            const std::pair<const char*, double> views[] = {
                {"year", double(kYear)}, {"month", 864000}, {"day", 28800}, {"hour", 1200}};
            for (const auto& [name, span] : views) {
                chart->setView(middle - span / 2, middle + span / 2);
                waitFor([&] { return chart->upToDate(); });
                // The table follows to the first row in the chart's view.
                auto* table = qobject_cast<SessionRowsModel*>(o.window->GridSession->model());
                const int first = int(chart->viewFrom() - double(table->offset()));
                waitFor([&] { return !table->data(table->index(first, 9)).toString().isEmpty(); });
                // The table follows once the chart has rested a moment.
                const auto rest = Clock::now();
                waitFor([&] { return msSince(rest) > 400; });
                QApplication::processEvents();
                o.window->grab().save(base + "/session-" + name + ".png");
            }
            delete o.window;
            return 0;
        }
        for (int round = 0; round < (mode == "cli" ? 0 : rounds); ++round) {
            Reader reader(*parseLocation(path));
            const Opened o = open(reader, id);
            std::vector<double> frames = pansAndZooms(reader, *o.window);
            std::sort(frames.begin(), frames.end());
            std::printf("year session: opened in %.0f ms; frame p95 %.1f ms over %zu pans and zooms; "
                        "%.1f bytes per measurement on disk\n",
                        o.ms, frames[frames.size() * 95 / 100], frames.size(), bytes);
            std::printf("  (session row read at %.0f ms, window made at %.0f ms; frame median %.1f ms, max %.1f ms; "
                        "table rows held %lld)\n",
                        o.loaded, o.made, frames[frames.size() / 2], frames.back(), static_cast<long long>(o.rowsHeld));
            delete o.window;
        }
        yearPath = path;
    }

    // A month: 864,000 measurements at 3 s.
    {
        const qint64 kMonth = 864000 / div;
        const QString path = dir.filePath("month.sqlite");
        qint64 id = 0;
        {
            Database db(*parseLocation(path));
            db.open();
            id = fill(db, kMonth);
        }
        checkpoint(path);
        for (int round = 0; round < (mode == "cli" ? 0 : rounds); ++round) {
            // The bare query: the same rows, the same driver, every column read.
            double bare = 0;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bare");
                db.setDatabaseName(path);
                db.open();
                const auto t0 = Clock::now();
                QSqlQuery q(db);
                q.setForwardOnly(true);
                q.prepare("SELECT utc, utc_offset, rh, air, globe FROM measurements WHERE session = ? ORDER BY seq");
                q.addBindValue(id);
                q.exec();
                qint64 sum = 0, rows = 0;
                while (q.next()) {
                    sum += q.value(0).toLongLong() + q.value(1).toInt() + q.value(2).toInt() + q.value(3).toInt()
                           + q.value(4).toInt();
                    ++rows;
                }
                bare = msSince(t0);
                if (rows != kMonth || sum == 0)
                    std::printf("bare query read %lld rows\n", static_cast<long long>(rows));
                q.finish();
                db.close();
            }
            QSqlDatabase::removeDatabase("bare");
            Reader reader(*parseLocation(path));
            const Opened o = open(reader, id);
            delete o.window;
            std::printf("month session: opened in %.0f ms, bare query %.0f ms, ratio %.3f\n", o.ms, bare, o.ms / bare);
        }
        if (mode != "cli")
            assessMonth(path, id, dir.path());
        cliFigures("month", path, dir.path());
    }
    cliFigures("year", yearPath, dir.path());
    return 0;
}
