// The min/max summary of live sessions: what a chart draws per pixel column
// from it equals the extremes of the rows themselves, at every zoom, while a
// session grows, after a writer was killed in the middle of a block, and
// after the summary was lost.

#include "archive/database.h"
#include "archive/summary.h"
#include "archive/writer.h"
#include "archive/writer_status.h"
#include "support/archive_fixture.h"
#include "support/postgres_server.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <map>

namespace {

using namespace tns;
using namespace tns::archive;
namespace fx = tns::testing;

// Row i of the test sessions: the fixture's varied words, RH 0 now and then
// (no dew point), and one spike far above everything at kSpikeRow.
constexpr int kSpikeRow = 5003;
LiveSample row(int i)
{
    LiveSample s = fx::liveSample(i);
    if (i % 97 == 13)
        s.words.rh = 0;
    if (i == kSpikeRow)
        s.words = {900, 900, 900};
    return s;
}

// Per pixel column, from the rows themselves: what the chart must draw.
std::map<int, std::pair<double, double>> fromRows(Database& db, qint64 session, int column, const ColumnGrid& grid,
                                                  qint64 from, qint64 to)
{
    std::map<int, std::pair<double, double>> out;
    qint64 i = from;
    EXPECT_TRUE(db.readMeasurements(session, from, to - from, [&](const LiveSample& s) {
        const double v = measurementOf(s).value(column);
        const qint64 r = i++;
        if (std::isnan(v))
            return;
        const int c = grid.columnOf(r);
        auto [it, fresh] = out.try_emplace(c, v, v);
        if (!fresh)
            it->second = {std::min(it->second.first, v), std::max(it->second.second, v)};
    }));
    return out;
}

// Windows from the whole session down to a few rows, each drawn 300 pixel
// columns wide, compared for every quantity.
void expectSameAsRows(Database& db, qint64 session, qint64 rows)
{
    struct Window {
        double x0, x1;
    };
    const Window windows[] = {{0, double(rows)},
                              {1234.5, double(rows) - 77},
                              {kSpikeRow - 4000.3, kSpikeRow + 3000},
                              {kSpikeRow - 700, kSpikeRow + 900},
                              {kSpikeRow - 150, kSpikeRow + 150},
                              {kSpikeRow - 5, kSpikeRow + 12}};
    for (const Window& w : windows) {
        const ColumnGrid grid(w.x0, w.x1, 300);
        const qint64 from = std::max<qint64>(0, qint64(std::floor(w.x0)));
        const qint64 to = std::min<qint64>(rows, qint64(std::ceil(w.x1)));
        if (from >= to)
            continue;
        // Blocks are taken whole: the rows of the first and last block too.
        const qint64 size = grid.level < 0 ? 1 : summaryBlockRows(grid.level);
        const qint64 blockFrom = from / size * size;
        const qint64 blockTo = std::min(rows, (to + size - 1) / size * size);
        for (int column = 1; column <= kValueCount; ++column) {
            SCOPED_TRACE(::testing::Message()
                         << "window " << w.x0 << ".." << w.x1 << " (level " << grid.level << "), column " << column);
            std::vector<ColumnExtremes> drawn;
            ASSERT_TRUE(db.readColumns(session, column, grid, from, to, &drawn)) << db.errorText().toStdString();
            const auto expected = fromRows(db, session, column, grid, blockFrom, blockTo);
            std::map<int, std::pair<double, double>> got;
            for (const ColumnExtremes& c : drawn)
                got[c.column] = {c.lo, c.hi};
            EXPECT_EQ(got, expected);
            if (column == ColThc && from <= kSpikeRow && kSpikeRow < to) {
                // The one-row spike is the highest point drawn, in the column
                // of its own row's block.
                const double spike = measurementOf(row(kSpikeRow)).value(ColThc);
                ASSERT_TRUE(got.count(grid.columnOf(kSpikeRow)));
                EXPECT_EQ(got[grid.columnOf(kSpikeRow)].second, spike);
            }
        }
    }
}

// The rows the summary says it covers, read beside the program's own
// connection (whose open would mend a summary that fell behind).
qint64 coveredRows(const QString& file, qint64 session)
{
    qint64 n = -1;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("covered"));
        c.setDatabaseName(file);
        if (c.open()) {
            QSqlQuery q(c);
            q.prepare(QStringLiteral("SELECT rows FROM summary_sessions WHERE session = ?"));
            q.addBindValue(session);
            if (q.exec() && q.next())
                n = q.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("covered"));
    return n;
}

TEST(ArchiveSummary, PixelColumnsMatchTheRowsWhileASessionGrows)
{
    QTemporaryDir dir;
    const auto location = parseLocation(dir.filePath("archive.sqlite"));
    ASSERT_TRUE(location);
    qint64 id = 0;
    {
        Writer writer(*location);
        const auto token = writer.beginSession(fx::sessionInfo(SessionKind::Live));
        // Steps that end inside blocks of every level, and one long batch.
        int written = 0;
        for (int upTo : {1, 7, 17, 130, 1025, 9000, 12345}) {
            for (; written < upTo; ++written)
                writer.addMeasurement(token, row(written));
            ASSERT_TRUE(writer.flush(20000));
            id = writer.sessionId(token).value_or(0);
            ASSERT_EQ(coveredRows(dir.filePath("archive.sqlite"), id), written);
            Database db(*location);
            ASSERT_TRUE(db.open()) << db.errorText().toStdString();
            SCOPED_TRACE(::testing::Message() << written << " rows");
            expectSameAsRows(db, id, written);
        }
    }
}

// The writer of the test below, in a process of its own: writes rows in
// steps of odd sizes until it is killed. Runs only when that test starts it.
TEST(ArchiveSummary, WriterChild)
{
    const QString file = qEnvironmentVariable("TNS_SUMMARY_CHILD_ARCHIVE");
    if (file.isEmpty())
        GTEST_SKIP() << "started by WriterKilledMidBlock only";
    Writer writer(*parseLocation(file));
    const auto token = writer.beginSession(fx::sessionInfo(SessionKind::Live));
    for (int i = 0; i < 2'000'000; ++i) {
        writer.addMeasurement(token, row(i));
        if (i % 37 == 36)
            writer.flush(20000);
    }
}

TEST(ArchiveSummary, WriterKilledMidBlockLeavesASummaryOfItsRows)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("archive.sqlite");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TNS_SUMMARY_CHILD_ARCHIVE"), file);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ArchiveSummary.WriterChild")});
    ASSERT_TRUE(child.waitForStarted());
    // Killed once the session is past the spike, wherever its blocks are.
    ASSERT_TRUE(fx::waitUntil([&] { return coveredRows(file, 1) > kSpikeRow + 500; }, 60000));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    child.waitForFinished();

    const qint64 covered = coveredRows(file, 1);
    Database db(*parseLocation(file));
    ASSERT_TRUE(db.open()) << db.errorText().toStdString();
    qint64 rows = 0;
    ASSERT_TRUE(db.readMeasurements(1, [&](const LiveSample&) { ++rows; }));
    // What the killed writer left covers exactly the rows it committed.
    EXPECT_EQ(covered, rows);
    EXPECT_EQ(coveredRows(file, 1), rows);
    expectSameAsRows(db, 1, rows);
}

TEST(ArchiveSummary, ALostOrStaleSummaryIsMadeAgainOnOpen)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("archive.sqlite");
    const auto location = parseLocation(file);
    constexpr int kRows = 6000;
    {
        Database db(*location);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.begin());
        const auto id = db.insertSession(fx::sessionInfo(SessionKind::Live));
        ASSERT_TRUE(id);
        ASSERT_EQ(*id, 1);
        const auto other = db.insertSession(fx::sessionInfo(SessionKind::Live));
        ASSERT_TRUE(other);
        // Rows without a summary, as a program that kept none wrote them.
        for (int i = 0; i < kRows; ++i) {
            ASSERT_TRUE(db.insertMeasurement(*id, i, row(i)));
            ASSERT_TRUE(db.insertMeasurement(*other, i, row(kRows - i)));
        }
        ASSERT_TRUE(db.updateSession(*id, kRows, row(kRows - 1).at, true, EndReason::Completed));
        ASSERT_TRUE(db.updateSession(*other, kRows, row(kRows - 1).at, true, EndReason::Completed));
        ASSERT_TRUE(db.commit());
    }
    {
        // Opening makes it.
        Database db(*location);
        ASSERT_TRUE(db.open()) << db.errorText().toStdString();
        expectSameAsRows(db, 1, kRows);
    }
    // A summary that does not cover its rows (and has a wrong block), one
    // that was lost altogether, and one of blocks of another size.
    const QStringList spoiled[] = {
        {QStringLiteral("UPDATE summary SET hi1 = 0 WHERE session = 1"),
         QStringLiteral("UPDATE summary_sessions SET rows = 17 WHERE session = 1")},
        {QStringLiteral("DROP TABLE summary"), QStringLiteral("DROP TABLE summary_sessions")},
        // Blocks cut another way: all rows covered, but not as this program reads them.
        {QStringLiteral("UPDATE summary SET hi1 = 0 WHERE session = 1"),
         QStringLiteral("UPDATE tns_archive SET value = '16x8x5' WHERE key = 'summary'")},
    };
    for (const QStringList& spoil : spoiled) {
        SCOPED_TRACE(spoil.join(QStringLiteral("; ")).toStdString());
        {
            QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("spoil"));
            c.setDatabaseName(file);
            ASSERT_TRUE(c.open());
            QSqlQuery q(c);
            for (const QString& sql : spoil)
                ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
            q.finish();
            c.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("spoil"));
        Database db(*location);
        ASSERT_TRUE(db.open()) << db.errorText().toStdString();
        expectSameAsRows(db, 1, kRows);
    }
    EXPECT_EQ(coveredRows(file, 2), kRows);
}

// The same on a PostgreSQL server, in a database of its own: written as the
// session grows, then made again after the summary was lost.
TEST(ArchiveSummary, PostgreSQLServer)
{
    const QString url = qEnvironmentVariable("TNS_TEST_POSTGRES");
    if (url.isEmpty())
        GTEST_SKIP() << "no server: scripts/test.sh starts one and sets TNS_TEST_POSTGRES";
    QString error;
    auto location = parseLocation(url, &error);
    ASSERT_TRUE(location) << error.toStdString();
    const QString own = QStringLiteral("tns_summary_test");
    auto bare = [&](const QString& database, const QStringList& statements) {
        const QString failed = test::runOnServer(*location, statements, database);
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    };
    bare(location->database,
         {QStringLiteral("DROP DATABASE IF EXISTS %1").arg(own), QStringLiteral("CREATE DATABASE %1").arg(own)});
    location->database = own;
    qint64 id = 0;
    int written = 0;
    {
        Writer writer(*location);
        const auto token = writer.beginSession(fx::sessionInfo(SessionKind::Live));
        for (int upTo : {5, 1030, 9001}) {
            for (; written < upTo; ++written)
                writer.addMeasurement(token, row(written));
            ASSERT_TRUE(writer.flush(30000)) << tns::archive::statusText(writer.status()).toStdString();
            id = writer.sessionId(token).value_or(0);
            Database db(*location);
            ASSERT_TRUE(db.open()) << db.errorText().toStdString();
            SCOPED_TRACE(::testing::Message() << written << " rows");
            expectSameAsRows(db, id, written);
        }
    }
    bare(own, {QStringLiteral("DROP TABLE summary"), QStringLiteral("DROP TABLE summary_sessions")});
    Database db(*location);
    ASSERT_TRUE(db.open()) << db.errorText().toStdString();
    expectSameAsRows(db, id, written);
}

} // namespace
