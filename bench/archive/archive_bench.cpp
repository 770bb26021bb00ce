// What the archive costs: the live cycle's part of a write (handing the
// measurement over) and the writer's commit, with 1e3 and with 1e6
// measurements already archived; bytes on disk per live measurement and per
// logger record; opening a month-long session (864,000 measurements) into
// its window against a bare query reading the same rows. Prints figures;
// run by hand:
//   build/bench/archive/bench_archive [FOLDER]     (offscreen; FOLDER: where the files go, default /tmp)

#include "archive/assessment_input.h"
#include "archive/database.h"
#include "archive/protocol.h"
#include "archive/reader.h"
#include "archive/writer.h"
#include "ui/archive/form_archive_session.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace tns;
using namespace tns::archive;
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

// Fills a session with n measurements in large transactions (fast, not
// how the program writes; only to reach the size).
qint64 fill(Database& db, qint64 n)
{
    db.begin();
    const qint64 id = *db.insertSession(info(SessionKind::Live));
    for (qint64 i = 0; i < n; ++i) {
        db.insertMeasurement(id, i, sample(i));
        if (i % 100000 == 99999) {
            db.commit();
            db.begin();
        }
    }
    db.updateSession(id, n, sample(n - 1).at, true);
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

} // namespace

// The hygienist's assessment of the month-long session for one category,
// and its protocol as PDF (the samples already read, as the window holds them).
void assessMonth(const QString& path, qint64 id, const QString& folder)
{
    Database db(*parseLocation(path));
    db.open();
    const auto row = db.session(id);
    AssessInput input;
    const auto r0 = Clock::now();
    readAssessInput(db, **row, &input);
    const double read = msSince(r0);
    const LoadedNorms norms = loadNorms(QString(), {});
    const WorkCategory& category = *norms.norms.find(QStringLiteral("IIа"));
    std::vector<double> times;
    Assessment a;
    for (int round = 0; round < 5; ++round) {
        const auto t0 = Clock::now();
        a = assess(input.samples, category);
        times.push_back(msSince(t0));
    }
    std::sort(times.begin(), times.end());
    ProtocolData d;
    d.session = **row;
    d.assessment = a;
    d.samples = &input.samples;
    d.normsTitle = norms.norms.title;
    d.normsSource = norms.norms.source;
    d.normsUnit = norms.norms.unit;
    d.made = QDateTime::currentDateTime();
    d.program = QStringLiteral("tns-monitor bench");
    const QString pdf = QDir(folder).filePath(QStringLiteral("month-protocol.pdf"));
    const auto p0 = Clock::now();
    QString error;
    const bool ok = writeProtocolPdf(pdf, d, &error);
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

    std::printf("Live writes (SQLite, WAL, synchronous=FULL) in %s:\n", qPrintable(dir.path()));
    liveWrites(dir.filePath("small.sqlite"), 1000);
    liveWrites(dir.filePath("large.sqlite"), 1000000);

    // Size: one session of 1e6 measurements; 10 downloads of 3000 records.
    {
        const QString path = dir.filePath("size.sqlite");
        Database db(*parseLocation(path));
        db.open();
        const qint64 before = fileBytes(path);
        fill(db, 1000000);
        db.close();
        checkpoint(path);
        std::printf("Bytes on disk per live measurement: %.1f\n", double(fileBytes(path) - before) / 1e6);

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
            rdb.updateSession(id, 3000, kStart, true);
            rdb.commit();
        }
        rdb.close();
        checkpoint(rpath);
        std::printf("Bytes on disk per logger record: %.1f\n", double(fileBytes(rpath) - rbefore) / 30000);
    }

    // Reading a month: 864,000 measurements at 3 s.
    {
        const QString path = dir.filePath("month.sqlite");
        qint64 id = 0;
        {
            Database db(*parseLocation(path));
            db.open();
            id = fill(db, 864000);
        }
        checkpoint(path);
        for (int round = 0; round < 3; ++round) {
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
                if (rows != 864000 || sum == 0)
                    std::printf("bare query read %lld rows\n", static_cast<long long>(rows));
                q.finish();
                db.close();
            }
            QSqlDatabase::removeDatabase("bare");

            // What opening does: the reader's load (its own thread in the
            // program), then the session window with table and chart.
            const auto t0 = Clock::now();
            Database db(*parseLocation(path));
            db.open();
            const auto session = loadSession(db, id);
            const double load = msSince(t0);
            // Where the load's time goes: the archive's own query alone, and
            // the formulas alone over the rows it gives.
            std::vector<LiveSample> samples;
            samples.reserve(864000);
            const auto q0 = Clock::now();
            db.readMeasurements(id, [&](const LiveSample& s) { samples.push_back(s); });
            const double query = msSince(q0);
            const auto f0 = Clock::now();
            double check = 0;
            for (const LiveSample& s : samples)
                check += measurementOf(s).values[0];
            const double formulas = msSince(f0);
            std::printf("  (of a load: the archive's query %.0f ms, the formulas %.0f ms%s)\n", query, formulas,
                        check == 0 ? ", no values" : "");
            const auto t1 = Clock::now();
            auto* w = new TFArchiveSession(session);
            const double made = msSince(t1);
            w->show();
            QApplication::processEvents();
            const double window = msSince(t1);
            std::printf("  (window made in %.0f ms, shown and painted in %.0f ms)\n", made, window - made);
            delete w;
            std::printf("Month-long session (%lld rows): bare query %.0f ms; load %.0f ms + window %.0f ms = %.0f ms "
                        "(%.2fx the bare query)\n",
                        static_cast<long long>(session->values->size()), bare, load, window, load + window,
                        (load + window) / bare);
        }
        assessMonth(path, id, dir.path());
    }
    return 0;
}
