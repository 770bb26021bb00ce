// The archive: a session written by the writer and read back through a
// fresh connection (SQLite, and PostgreSQL when the test script started a
// server), what the writer does when the archive fails, and what it leaves
// alone.

#include "support/archive_fixture.h"

#include "archive/assessment_input.h"
#include "archive/location.h"
#include "archive/sample_pipe.h"
#include "archive/schema.h"
#include "archive/session_recorder.h"
#include "archive/transaction.h"
#include "archive/writer_status.h"
#include "core/assessor.h"
#include "core/live_store.h"
#include "core/logger_store.h"
#include "core/number_text.h"
#include "support/postgres_server.h"

#include <QDir>
#include <QLocale>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tns;
using namespace tns::archive;
using tns::testing::waitUntil;
namespace fx = tns::testing;

namespace {

// What the window and tns-cli would say of the writer's status.
QString said(const Writer& writer)
{
    return statusText(writer.status());
}

const Moment kStart{1'765'000'000'000, 3 * 3600}; // 2025-12-06 05:46:40 UTC, 08:46:40 at +03:00

struct Written {
    qint64 liveId = 0, loggerId = 0;
    std::vector<LiveSample> live;
    std::vector<RecordSample> records;
};

// A live session that ended, then a download cut after 25 records (never ended).
Written writeTwoSessions(const Location& location)
{
    Written w;
    Writer writer(location);
    const auto live = writer.beginSession(fx::sessionInfo(SessionKind::Live, kStart));
    for (int i = 0; i < 40; ++i) {
        LiveSample s = fx::liveSample(i, kStart);
        if (i == 5)
            s.words = {0, 200, 200}; // RH 0: no dew point
        if (i == 6)
            s.words = {0xFFFF, 0xFFFF, 0}; // the largest words
        w.live.push_back(s);
        writer.addMeasurement(live, s);
    }
    writer.endSession(live, {kStart.utcMs + 200'000, kStart.offsetS}, EndReason::Completed);

    const Moment downloadStart{kStart.utcMs + 600'000, kStart.offsetS};
    const auto logger = writer.beginSession(fx::sessionInfo(SessionKind::Logger, downloadStart));
    for (int i = 0; i < 25; ++i) {
        w.records.push_back(fx::recordSample(i));
        writer.addRecord(logger, w.records.back(), {downloadStart.utcMs + 100 * i, kStart.offsetS});
    }
    EXPECT_TRUE(writer.flush(20000)) << said(writer).toStdString();
    EXPECT_EQ(writer.state(), Writer::Ready) << said(writer).toStdString();
    w.liveId = writer.sessionId(live).value_or(0);
    w.loggerId = writer.sessionId(logger).value_or(0);
    EXPECT_FALSE(writer.writesSession(w.liveId));
    EXPECT_TRUE(writer.writesSession(w.loggerId));
    return w;
}

void checkRoundTrip(const Location& location)
{
    const Written w = writeTwoSessions(location);
    ASSERT_GT(w.liveId, 0);
    ASSERT_GT(w.loggerId, w.liveId);

    Database db(location);
    ASSERT_TRUE(db.open()) << db.errorText().toStdString();
    EXPECT_EQ(db.schemaVersion(), kSchemaVersion);

    // Newest first.
    auto rows = db.sessions({kStart.utcMs, kStart.utcMs + 3'600'000});
    ASSERT_TRUE(rows);
    ASSERT_TRUE(db.addRecordSpans(*rows));
    ASSERT_EQ(rows->size(), 2u);
    const SessionRow& logger = (*rows)[0];
    const SessionRow& live = (*rows)[1];
    EXPECT_EQ(logger.id, w.loggerId);
    EXPECT_EQ(live.id, w.liveId);

    EXPECT_EQ(live.kind, SessionKind::Live);
    EXPECT_EQ(live.start.utcMs, kStart.utcMs);
    EXPECT_EQ(live.start.offsetS, kStart.offsetS);
    ASSERT_TRUE(live.end);
    EXPECT_EQ(live.end->utcMs, kStart.utcMs + 200'000);
    EXPECT_EQ(live.count, 40);
    EXPECT_TRUE(live.ended);
    EXPECT_EQ(live.port, "COM3");
    EXPECT_EQ(meterTypeText(live.meterType, live.meterConfig), "24");
    EXPECT_EQ(live.computer, "lab-pc-2");

    // The cut download keeps what was accepted; its end is its last record.
    EXPECT_EQ(logger.kind, SessionKind::Logger);
    EXPECT_EQ(logger.count, 25);
    EXPECT_FALSE(logger.ended);
    ASSERT_TRUE(logger.end);
    EXPECT_EQ(logger.end->utcMs, kStart.utcMs + 600'000 + 2400);
    EXPECT_EQ(meterTypeText(logger.meterType, logger.meterConfig), "65/1");
    // Beside the download's own time, the meter's clock of its records.
    ASSERT_TRUE(logger.records);
    EXPECT_EQ(logger.records->first, QDateTime(QDate(2010, 4, 7), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(logger.records->last, QDateTime(QDate(2010, 4, 7), QTime(4, 0), Qt::UTC));
    EXPECT_FALSE(live.records);

    std::vector<LiveSample> live2;
    ASSERT_TRUE(db.readMeasurements(w.liveId, [&](const LiveSample& s) { live2.push_back(s); }));
    ASSERT_EQ(live2.size(), w.live.size());
    for (std::size_t i = 0; i < live2.size(); ++i) {
        EXPECT_EQ(live2[i].at.utcMs, w.live[i].at.utcMs) << i;
        EXPECT_EQ(live2[i].at.offsetS, w.live[i].at.offsetS) << i;
        EXPECT_EQ(live2[i].words.rh, w.live[i].words.rh) << i;
        EXPECT_EQ(live2[i].words.air, w.live[i].words.air) << i;
        EXPECT_EQ(live2[i].words.globe, w.live[i].words.globe) << i;
    }

    // The table of the archived session reads as the window's table did:
    // same words, same local time of day, whatever this computer's zone.
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    LiveStore shown, archived;
    for (const LiveSample& s : w.live)
        shown.append(makeMeasurement(s.words, QTime(8, 46, 40).addMSecs(static_cast<int>(s.at.utcMs - kStart.utcMs))));
    for (const LiveSample& s : live2)
        archived.append(measurementOf(s));
    // A cell's text as the live table makes it.
    const auto cellText = [&ru](const LiveStore& store, int row, int column) {
        const Measurement& m = store.at(row);
        return column == ColTime ? timeOfDayText(m.time(), ru) : valueText(m.value(column), ru);
    };
    for (int row = 0; row < static_cast<int>(shown.size()); ++row)
        for (int column = 0; column < kColumnCount; ++column)
            ASSERT_EQ(cellText(archived, row, column), cellText(shown, row, column)) << row << ',' << column;
    EXPECT_EQ(cellText(archived, 0, ColTime), "08:46:40");
    EXPECT_EQ(cellText(archived, 5, ColDewPoint), QString(QChar(0x2014)));
    EXPECT_EQ(cellText(archived, 6, ColRh), "6553,5");

    std::vector<RecordSample> records2;
    ASSERT_TRUE(db.readRecords(w.loggerId, [&](const RecordSample& r) { records2.push_back(r); }));
    ASSERT_EQ(records2.size(), w.records.size());
    for (std::size_t i = 0; i < records2.size(); ++i) {
        EXPECT_EQ(records2[i].address, w.records[i].address) << i;
        EXPECT_EQ(records2[i].bytes, w.records[i].bytes) << i; // all sixteen, the unused ones too
    }
    LoggerStore store;
    for (const RecordSample& r : records2)
        store.append(entryOf(r));
    EXPECT_EQ(store.cellText(ColTime, 1), "0:0 7.4.10");
    EXPECT_EQ(store.cellText(ColTime, 25), "4:0 7.4.10");

    // An unknown session is no failure, just none.
    const auto none = db.session(w.loggerId + 1000);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    // Deleting takes the session and its rows; its number is not given again.
    ASSERT_TRUE(db.deleteSession(w.liveId)) << db.errorText().toStdString();
    int left = 0;
    ASSERT_TRUE(db.readMeasurements(w.liveId, [&](const LiveSample&) { ++left; }));
    EXPECT_EQ(left, 0);
    EXPECT_FALSE(db.session(w.liveId)->has_value());
    {
        Writer again(location);
        const auto t = again.beginSession(fx::sessionInfo(SessionKind::Live, kStart));
        ASSERT_TRUE(again.flush(20000));
        EXPECT_GT(again.sessionId(t).value_or(0), w.loggerId);
    }
}

} // namespace

TEST(ArchiveRoundTrip, SQLiteFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder does not exist yet: the archive makes it.
    const auto location = parseLocation(dir.filePath("data/tns/archive.sqlite"));
    ASSERT_TRUE(location);
    checkRoundTrip(*location);

    // Opened again after a clean end: nothing to migrate, nothing lost.
    Database db(*location);
    ASSERT_TRUE(db.open()) << db.errorText().toStdString();
    EXPECT_EQ(db.sessions()->size(), 2u);
}

TEST(ArchiveRoundTrip, PostgreSQLServer)
{
    const QString url = qEnvironmentVariable("TNS_TEST_POSTGRES");
    if (url.isEmpty())
        GTEST_SKIP() << "no server: scripts/test.sh starts one and sets TNS_TEST_POSTGRES";
    QString error;
    const auto location = parseLocation(url, &error);
    ASSERT_TRUE(location) << error.toStdString();
    ASSERT_EQ(location->kind, Location::Kind::PostgreSQL);
    const QString reset = test::resetPostgresDatabase(*location);
    ASSERT_TRUE(reset.isEmpty()) << reset.toStdString();
    checkRoundTrip(*location);
}

TEST(ArchiveSessionList, ARecordSpanIsTheEarliestAndLatestRealTime)
{
    const auto at = [](int hour, int minute) { return QDateTime(QDate(2010, 4, 7), QTime(hour, minute), Qt::UTC); };
    RecordBytes erased;
    erased.fill(0xFF);
    RecordBytes noHour = fx::recordSample(2).bytes;
    noHour[10] = 254;
    struct Case {
        const char* name;
        std::vector<RecordBytes> records;
        std::optional<RecordSpan> span;
    } cases[] = {
        {"none", {}, std::nullopt},
        {"only times that are none", {erased, noHour}, std::nullopt},
        {"one record", {fx::recordSample(7).bytes}, RecordSpan{at(1, 10), at(1, 10)}},
        // A clock set back between records: the span is still the earliest and latest.
        {"out of order, with gaps",
         {fx::recordSample(12).bytes, erased, fx::recordSample(3).bytes, noHour, fx::recordSample(30).bytes},
         RecordSpan{at(0, 30), at(5, 0)}},
    };
    for (const Case& c : cases) {
        std::optional<RecordSpan> span;
        for (const RecordBytes& r : c.records)
            widenSpan(span, r);
        EXPECT_EQ(span, c.span) << c.name;
    }
}

// What the assessment reads: a live session at the local times the computer
// showed, a download at the meter's own times without the records that have
// none; and nothing at all once it was asked to stop.
TEST(ArchiveAssessInput, ReadsEachKindAndStopsWhenAsked)
{
    QTemporaryDir dir;
    const Location location = *parseLocation(dir.filePath("a.sqlite"));
    Writer writer(location);
    const auto live = writer.beginSession(fx::sessionInfo(SessionKind::Live, kStart));
    for (int i = 0; i < 5000; ++i)
        writer.addMeasurement(live, fx::liveSample(i, kStart));
    writer.endSession(live, fx::liveSample(4999, kStart).at, EndReason::Completed);
    const auto logger = writer.beginSession(fx::sessionInfo(SessionKind::Logger, kStart));
    RecordSample undated = fx::recordSample(1);
    undated.bytes[10] = 254;
    for (const RecordSample& r : {fx::recordSample(0), undated, fx::recordSample(2)})
        writer.addRecord(logger, r, kStart);
    ASSERT_TRUE(writer.flush(20000));

    Database db(location);
    ASSERT_TRUE(db.open());
    const auto rows = db.sessions();
    ASSERT_TRUE(rows && rows->size() == 2u);
    const SessionRow& liveRow = rows->at(0).kind == SessionKind::Live ? rows->at(0) : rows->at(1);
    const SessionRow& loggerRow = rows->at(0).kind == SessionKind::Logger ? rows->at(0) : rows->at(1);

    AssessInput in;
    ASSERT_TRUE(readAssessInput(db, liveRow, &in));
    ASSERT_EQ(in.samples.size(), 5000u);
    EXPECT_EQ(in.samples[1].localMs, kStart.utcMs + 3000 + kStart.offsetS * 1000LL);
    ASSERT_TRUE(readAssessInput(db, loggerRow, &in));
    ASSERT_EQ(in.samples.size(), 2u);
    EXPECT_EQ(in.undated, 1);
    EXPECT_EQ(in.samples[1].localMs, QDateTime(QDate(2010, 4, 7), QTime(0, 20), Qt::UTC).toMSecsSinceEpoch());

    const std::atomic<bool> stop{true};
    for (const SessionRow* row : {&liveRow, &loggerRow}) {
        EXPECT_FALSE(readAssessInput(db, *row, &in, &stop));
        EXPECT_TRUE(in.samples.empty());
        EXPECT_EQ(in.undated, 0);
    }
    // The connection is still good after a read that was cut short.
    ASSERT_TRUE(readAssessInput(db, liveRow, &in));
    EXPECT_EQ(in.samples.size(), 5000u);
}

namespace {

// A live session whose clock went back an hour in its middle (the end of
// summer time, say), with readings of equal local times in the order taken:
// it streams in time order after all, equal times as they were taken, and
// assesses as the whole sorted in memory does.
void checkClockSetBack(const Location& location)
{
    Writer writer(location);
    const auto live = writer.beginSession(fx::sessionInfo(SessionKind::Live, kStart));
    std::vector<AssessSample> taken;
    for (int i = 0; i < 3000; ++i) {
        LiveSample s = fx::liveSample(i, kStart);
        if (i >= 1500) // an hour and a quarter back on the local clock
            s.at.offsetS -= 3600;
        s.words.globe = std::uint16_t(250 + i % 7);
        writer.addMeasurement(live, s);
        taken.push_back(assessSampleOf(s.at.utcMs + s.at.offsetS * 1000LL, s.words));
    }
    writer.endSession(live, fx::liveSample(2999, kStart).at, EndReason::Completed);
    ASSERT_TRUE(writer.flush(20000));

    Database db(location);
    ASSERT_TRUE(db.open()) << db.errorText().toStdString();
    const auto rows = db.sessions();
    ASSERT_TRUE(rows && !rows->empty());
    // The one just written: the server's may hold others.
    const auto row =
        db.session(std::max_element(rows->begin(), rows->end(), [](const SessionRow& a, const SessionRow& b) {
                       return a.id < b.id;
                   })->id);
    ASSERT_TRUE(row && *row);
    std::vector<AssessSample> sorted = taken;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const AssessSample& a, const AssessSample& b) { return a.localMs < b.localMs; });
    AssessInput in;
    ASSERT_TRUE(readAssessInput(db, **row, &in));
    ASSERT_EQ(in.samples.size(), sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i)
        ASSERT_TRUE(in.samples[i].localMs == sorted[i].localMs && in.samples[i].globe == sorted[i].globe) << i;

    WorkCategory c;
    c.lower = 20.5;
    c.upper = 25.1;
    int restarts = 0;
    auto streamed = std::make_unique<Assessor>(c);
    qint64 undated = 0;
    ASSERT_TRUE(streamAssessSamples(
        db, **row, [&](const AssessSample& s) { ASSERT_TRUE(streamed->add(s)); },
        [&] {
            ++restarts;
            streamed = std::make_unique<Assessor>(c);
        },
        &undated));
    EXPECT_EQ(restarts, 1);
    const Assessment a = streamed->finish(), b = assess(taken, c);
    EXPECT_EQ(a.all.count, 3000);
    EXPECT_EQ(a.all.weightMs, b.all.weightMs);
    EXPECT_EQ(a.all.thcMean, b.all.thcMean);
    EXPECT_EQ(a.gaps, b.gaps);
    EXPECT_EQ(a.hours.size(), b.hours.size());
}

} // namespace

// The readings of a long session pass to the assessing thread in chunks:
// every one, once, in the order put; what the other side throws comes back;
// given up, the pipe lets go of what it had not handed over.
TEST(ArchiveAssessInput, ThePipeToTheAssessingThreadKeepsOrderAndFailures)
{
    constexpr qint64 kMany = 100'003; // several chunks and a part of one
    std::vector<qint64> seen;
    {
        SamplePipe pipe([&](const AssessSample& s) { seen.push_back(s.localMs); });
        for (qint64 i = 0; i < kMany; ++i) {
            AssessSample s;
            s.localMs = i;
            pipe.put(s);
        }
        pipe.finish();
    }
    ASSERT_EQ(seen.size(), std::size_t(kMany));
    for (qint64 i = 0; i < kMany; ++i)
        ASSERT_EQ(seen[std::size_t(i)], i);

    struct Refused {};
    const auto throwing = [] {
        SamplePipe pipe([](const AssessSample& s) {
            if (s.localMs == 5)
                throw Refused{};
        });
        for (qint64 i = 0; i < kMany; ++i) {
            AssessSample s;
            s.localMs = i;
            pipe.put(s);
        }
        pipe.finish();
    };
    EXPECT_THROW(throwing(), Refused);

    std::atomic<qint64> handed{0};
    {
        SamplePipe pipe([&](const AssessSample&) { ++handed; });
        for (qint64 i = 0; i < kMany; ++i)
            pipe.put(AssessSample{});
    } // given up without finish(): the chunk being filled is never handed over
    EXPECT_LT(handed.load(), kMany);
}

TEST(ArchiveAssessInput, AClockSetBackStreamsInTimeOrderSQLite)
{
    QTemporaryDir dir;
    checkClockSetBack(*parseLocation(dir.filePath("a.sqlite")));
}

TEST(ArchiveAssessInput, AClockSetBackStreamsInTimeOrderPostgreSQL)
{
    const QString url = qEnvironmentVariable("TNS_TEST_POSTGRES");
    if (url.isEmpty())
        GTEST_SKIP() << "no server: scripts/test.sh starts one and sets TNS_TEST_POSTGRES";
    checkClockSetBack(*parseLocation(url));
}

// The session recorder the window, the logger page and tns-cli share: one
// session at a time, nothing outside it, nothing at all without a writer.
namespace {

// Statements on a connection of their own, past the archive's code.
QString runSql(const Location& location, const QStringList& statements)
{
    if (location.kind == Location::Kind::PostgreSQL)
        return test::runOnServer(location, statements);
    const QString name = QStringLiteral("tns-test-sql");
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(location.path);
        if (!db.open())
            error = db.lastError().text();
        QSqlQuery q(db);
        for (const QString& sql : statements)
            if (error.isEmpty() && !q.exec(sql))
                error = sql + QStringLiteral(": ") + q.lastError().text();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

// A process id that was given and is free again.
qint64 goneProcessId()
{
    QProcess p;
    p.start(QStringLiteral("true"), QStringList{});
    if (!p.waitForStarted())
        return 0;
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

// Sessions left open, by processes gone or alive, of this computer and of
// another; a writer's start ends those of this computer whose process is
// gone, at their last item, and leaves the others exactly as they were.
void checkAbandonedSessions(const Location& location)
{
    const QString here = QSysInfo::machineHostName();
    const qint64 gone = goneProcessId();
    ASSERT_GT(gone, 0);
    QProcess living; // started now: after kStart, before a session that starts in an hour
    living.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(living.waitForStarted());
    const Moment later{QDateTime::currentMSecsSinceEpoch() + 3'600'000, 0};
    struct Case {
        const char* name;
        QString computer;
        qint64 pid; // 0: none recorded (an older version)
        Moment start;
        int items;
        bool interrupted; // false: left open
        bool removed = false; // held nothing: taken out
    };
    const Case cases[] = {
        {"a process gone, here", here, gone, kStart, 3, true},
        {"a process gone, another computer", QStringLiteral("lab-pc-2"), gone, kStart, 3, false},
        {"a process gone, nothing written", here, gone, kStart, 0, true, true},
        {"a process alive since before the session", here, living.processId(), later, 2, false},
        {"its id given to a process started after the session", here, living.processId(), kStart, 2, true},
        {"this process's id, not begun by it", here, QCoreApplication::applicationPid(), kStart, 2, true},
        {"no process recorded", here, 0, kStart, 2, false},
    };
    std::vector<qint64> ids;
    {
        Database db(location);
        ASSERT_TRUE(db.open()) << db.errorText().toStdString();
        ASSERT_TRUE(db.begin());
        for (const Case& c : cases) {
            SessionInfo info = fx::sessionInfo(SessionKind::Live, c.start);
            info.computer = c.computer;
            const auto id = db.insertSession(info);
            ASSERT_TRUE(id) << db.errorText().toStdString();
            ids.push_back(*id);
            for (int i = 0; i < c.items; ++i)
                ASSERT_TRUE(db.insertMeasurement(*id, i, fx::liveSample(i, c.start)));
            const std::optional<Moment> last =
                c.items > 0 ? std::optional(fx::liveSample(c.items - 1, c.start).at) : std::nullopt;
            ASSERT_TRUE(db.updateSession(*id, c.items, last, false, std::nullopt));
        }
        ASSERT_TRUE(db.commit());
    }
    QStringList pids;
    for (std::size_t i = 0; i < ids.size(); ++i)
        pids << QStringLiteral("UPDATE sessions SET writer_pid = %1 WHERE id = %2")
                    .arg(cases[i].pid ? QString::number(cases[i].pid) : QStringLiteral("NULL"))
                    .arg(ids[i]);
    const QString set = runSql(location, pids);
    ASSERT_TRUE(set.isEmpty()) << set.toStdString();

    // A session this process is writing through a writer of its own is its
    // own, whatever the next writer makes of the others.
    Writer first(location);
    const auto mine = first.beginSession([&] {
        SessionInfo info = fx::sessionInfo(SessionKind::Live, kStart);
        info.computer = here;
        return info;
    }());
    first.addMeasurement(mine, fx::liveSample(0, kStart));
    ASSERT_TRUE(first.flush(20000)) << said(first).toStdString();
    const qint64 mineId = first.sessionId(mine).value_or(0);

    Writer next(location); // the next start of a program
    ASSERT_TRUE(fx::waitUntil([&] { return next.state() != Writer::Starting; }));
    ASSERT_EQ(next.state(), Writer::Ready) << said(next).toStdString();

    Database db(location);
    ASSERT_TRUE(db.open());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const auto row = db.session(ids[i]);
        ASSERT_TRUE(row);
        if (c.removed) {
            EXPECT_FALSE(row->has_value());
            continue;
        }
        ASSERT_TRUE(row->has_value());
        const SessionRow& r = **row;
        EXPECT_EQ(r.ended, c.interrupted);
        EXPECT_EQ(r.endReason, c.interrupted ? std::optional(EndReason::Interrupted) : std::nullopt);
        EXPECT_EQ(endWords(r),
                  c.interrupted ? QStringLiteral("прерван: программа не закрыла сеанс") : QStringLiteral("открыт"));
        EXPECT_EQ(r.count, c.items);
        ASSERT_TRUE(r.end);
        EXPECT_EQ(r.end->utcMs, fx::liveSample(c.items - 1, c.start).at.utcMs); // the last item's time
    }
    const auto own = db.session(mineId);
    ASSERT_TRUE(own && own->has_value());
    EXPECT_FALSE((*own)->ended);
    EXPECT_TRUE(first.writesSession(mineId));
    living.kill();
    living.waitForFinished();
}

} // namespace

TEST(ArchiveInterrupted, SessionsOfProcessesGoneAreEndedAtTheirLastItemSQLite)
{
    QTemporaryDir dir;
    checkAbandonedSessions(*parseLocation(dir.filePath("a.sqlite")));
}

TEST(ArchiveInterrupted, SessionsOfProcessesGoneAreEndedAtTheirLastItemPostgreSQL)
{
    const auto location = test::postgresServer();
    if (!location)
        GTEST_SKIP() << "no server: scripts/test.sh starts one and sets TNS_TEST_POSTGRES";
    const QString reset = test::resetPostgresDatabase(*location);
    ASSERT_TRUE(reset.isEmpty()) << reset.toStdString();
    checkAbandonedSessions(*location);
}

namespace {

// Each way a session ends is kept with it; one that holds nothing when it
// ends leaves no session at all.
void checkEndReasons(const Location& location)
{
    const EndReason reasons[] = {EndReason::Completed, EndReason::Stopped, EndReason::MeterLost, EndReason::OutputError,
                                 EndReason::Signal};
    std::vector<qint64> ids;
    qint64 empty = 0;
    {
        Writer writer(location);
        SessionRecorder rec(&writer);
        for (const EndReason r : reasons) {
            rec.begin(fx::sessionInfo(SessionKind::Live, kStart));
            rec.add(fx::liveSample(0, kStart));
            rec.end(r, fx::liveSample(1, kStart).at);
            ASSERT_TRUE(writer.flush(20000));
            ids.push_back(*writer.sessionId(1 + static_cast<int>(ids.size())));
        }
        rec.begin(fx::sessionInfo(SessionKind::Logger, kStart));
        ASSERT_TRUE(writer.flush(20000));
        empty = writer.sessionId(1 + static_cast<int>(ids.size())).value_or(0);
        ASSERT_GT(empty, 0); // there while it is open
        rec.end(EndReason::MeterLost);
        ASSERT_TRUE(writer.flush(20000));
    }
    Database db(location);
    ASSERT_TRUE(db.open());
    const auto rows = db.sessions();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), std::size(reasons)); // none for the empty one
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto row = db.session(ids[i]);
        ASSERT_TRUE(row && row->has_value());
        EXPECT_TRUE((*row)->ended);
        EXPECT_EQ((*row)->endReason, reasons[i]);
        EXPECT_EQ(endWords(**row), endReasonWords(reasons[i]));
        EXPECT_EQ(cutShortText(**row).isEmpty(), reasons[i] == EndReason::Completed);
    }
    EXPECT_FALSE(db.session(empty)->has_value());
}

} // namespace

TEST(ArchiveEndReason, KeptAsEndedAndAnEmptySessionLeavesNoneSQLite)
{
    QTemporaryDir dir;
    checkEndReasons(*parseLocation(dir.filePath("a.sqlite")));
}

TEST(ArchiveEndReason, KeptAsEndedAndAnEmptySessionLeavesNonePostgreSQL)
{
    const auto location = test::postgresServer();
    if (!location)
        GTEST_SKIP() << "no server: scripts/test.sh starts one and sets TNS_TEST_POSTGRES";
    const QString reset = test::resetPostgresDatabase(*location);
    ASSERT_TRUE(reset.isEmpty()) << reset.toStdString();
    checkEndReasons(*location);
}

TEST(ArchiveSessionRecorder, RecordsOneSessionAtATimeAndNothingOutsideIt)
{
    SessionRecorder none;
    none.begin(SessionKind::Live, QStringLiteral("COM1"), 0, -1);
    EXPECT_FALSE(none.on());
    EXPECT_FALSE(none.recording());
    none.add(fx::liveSample(0, kStart));
    none.end(EndReason::Completed);

    QTemporaryDir dir;
    const Location location = *parseLocation(dir.filePath("a.sqlite"));
    Writer writer(location);
    SessionRecorder rec(&writer);
    rec.add(fx::liveSample(0, kStart)); // before any session: dropped
    rec.begin(fx::sessionInfo(SessionKind::Live, kStart));
    EXPECT_TRUE(rec.recording());
    for (int i = 1; i <= 3; ++i)
        rec.add(fx::liveSample(i, kStart));
    rec.end(EndReason::Completed, fx::liveSample(3, kStart).at);
    EXPECT_FALSE(rec.recording());
    rec.add(fx::liveSample(4, kStart)); // after it: dropped
    rec.end(EndReason::Completed, fx::liveSample(4, kStart).at);
    rec.begin(SessionKind::Logger, QStringLiteral("COM3"), 1, 2);
    rec.add(fx::recordSample(0), kStart);
    rec.add(fx::recordSample(1));
    ASSERT_TRUE(writer.flush(20000)) << said(writer).toStdString();

    Database db(location);
    ASSERT_TRUE(db.open());
    const auto rows = db.sessions();
    ASSERT_TRUE(rows && rows->size() == 2u);
    const SessionRow& live = rows->at(0).kind == SessionKind::Live ? rows->at(0) : rows->at(1);
    const SessionRow& logger = rows->at(0).kind == SessionKind::Logger ? rows->at(0) : rows->at(1);
    EXPECT_EQ(live.count, 3);
    EXPECT_TRUE(live.ended);
    ASSERT_TRUE(live.end);
    EXPECT_EQ(live.end->utcMs, fx::liveSample(3, kStart).at.utcMs);
    std::vector<LiveSample> samples;
    ASSERT_TRUE(db.readMeasurements(live.id, [&](const LiveSample& s) { samples.push_back(s); }));
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples.front().words.rh, fx::liveSample(1, kStart).words.rh);
    EXPECT_EQ(samples.back().words.globe, fx::liveSample(3, kStart).words.globe);
    EXPECT_EQ(logger.count, 2);
    EXPECT_FALSE(logger.ended);
    EXPECT_EQ(logger.port, QStringLiteral("COM3"));
    EXPECT_EQ(logger.meterType, 1);
    EXPECT_EQ(logger.meterConfig, 2);
}

// A server that refuses the user name or password says so, not that it is
// unreachable, and the password is never in the text.
TEST(ArchiveFailures, ARefusedLoginIsSaidAsSuch)
{
    const QString url = qEnvironmentVariable("TNS_TEST_POSTGRES");
    const QString user = qEnvironmentVariable("TNS_TEST_POSTGRES_LOCKED_USER");
    if (url.isEmpty() || user.isEmpty())
        GTEST_SKIP() << "no server with a password role: scripts/test.sh starts one";
    for (const char* password : {"wrong-s3cr3t", ""}) {
        SCOPED_TRACE(password);
        Location location = *parseLocation(url);
        location.user = user;
        location.password = QString::fromLatin1(password);
        qunsetenv("PGPASSWORD");
        Database db(location);
        EXPECT_FALSE(db.open());
        EXPECT_EQ(db.failure(), Failure::LoginRefused) << db.errorText().toStdString();
        EXPECT_TRUE(db.errorText().contains("неверное имя пользователя или пароль")) << db.errorText().toStdString();
        EXPECT_FALSE(db.errorText().contains("s3cr3t"));
    }
}

TEST(ArchiveLocation, AddressesAndFiles)
{
    struct Case {
        const char* text;
        bool ok;
        const char* shown; // displayName, never with a password
    };
    const Case cases[] = {
        {"postgresql://lab@db.example:5433/tns", true, "postgresql://lab@db.example:5433/tns"},
        {"postgres://lab:s3cret@db.example/tns", true, "postgresql://lab@db.example/tns"},
        {"postgresql://lab@db.example/tns?password=s3cret&sslmode=require", true, "postgresql://lab@db.example/tns"},
        {"postgresql:///tns?host=/run/postgresql&port=5499", true, "postgresql:///tns?host=/run/postgresql&port=5499"},
        {"postgresql://lab@db.example/tns?sslmode=require%20host=evil", false, ""},
        {"postgresql://lab@db.example/tns?options=-c%20x", false, ""},
        {"postgresql://lab@db.example/tns?port=http", false, ""},
        {"postgresql://lab@db.example/tns/extra", false, ""},
        // A password with a reserved sign left unencoded would split the
        // address elsewhere: refused, and nothing of it quoted.
        {"postgresql://lab:5432?sslmode=s3cret@db.example/tns", false, ""},
        {"postgresql://lab:5432#s3cret@db.example/tns", false, ""},
        {"postgresql://lab:s3cret@5432@db.example/tns", false, ""},
        {"postgresql://lab:s3cret%40x@db.example/tns", true, "postgresql://lab@db.example/tns"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        QString error;
        const auto loc = parseLocation(QString::fromUtf8(c.text), &error);
        EXPECT_EQ(bool(loc), c.ok) << c.text;
        if (!loc) {
            EXPECT_FALSE(error.isEmpty()) << c.text;
            EXPECT_FALSE(error.contains("s3cret") || error.contains("5432")) << error.toStdString();
            continue;
        }
        EXPECT_EQ(loc->displayName(), QString::fromUtf8(c.shown)) << c.text;
        EXPECT_FALSE(loc->displayName().contains("s3cret")) << c.text;
    }
    const auto withPassword = parseLocation("postgresql://lab:s3cret@db.example/tns?sslmode=require");
    ASSERT_TRUE(withPassword);
    EXPECT_EQ(withPassword->password, "s3cret");
    EXPECT_EQ(withPassword->options, "sslmode=require;connect_timeout=5");

    const auto file = parseLocation("relative/archive.sqlite");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->kind, Location::Kind::SQLite);
    EXPECT_TRUE(QDir::isAbsolutePath(file->path));

    // The window and the command line share one default file.
    EXPECT_TRUE(defaultArchivePath().endsWith("/tns-monitor/archive.sqlite")) << defaultArchivePath().toStdString();
    // Option, then environment, then the settings file, then the default.
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    EXPECT_EQ(chooseLocation({})->path, defaultArchivePath());
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "tns-monitor", "tns-monitor")
        .setValue("archive/location", "postgresql://lab@db.example/tns");
    EXPECT_EQ(chooseLocation({})->displayName(), "postgresql://lab@db.example/tns");
    qputenv("TNS_ARCHIVE", "/tmp/from-environment.sqlite");
    EXPECT_EQ(chooseLocation({})->path, "/tmp/from-environment.sqlite");
    EXPECT_EQ(chooseLocation("/tmp/from-option.sqlite")->path, "/tmp/from-option.sqlite");
    qunsetenv("TNS_ARCHIVE");
}

// ---- Failures ----------------------------------------------------------------------------

namespace {

std::vector<LiveSample> readLive(const Location& location, qint64 id)
{
    std::vector<LiveSample> out;
    Database db(location);
    EXPECT_TRUE(db.open()) << db.errorText().toStdString();
    EXPECT_TRUE(db.readMeasurements(id, [&](const LiveSample& s) { out.push_back(s); }));
    return out;
}

void expectAllInOrder(const std::vector<LiveSample>& got, int n)
{
    ASSERT_EQ(static_cast<int>(got.size()), n);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(got[static_cast<std::size_t>(i)].at.utcMs, fx::liveSample(i).at.utcMs) << i;
}

} // namespace

TEST(ArchiveFailures, DiskFullKeepsMeasurementsUntilThereIsRoom)
{
    fx::SmallDisk disk("size=192k,mode=0777");
    if (!disk.ok())
        GTEST_SKIP() << disk.why();
    const Location location = *parseLocation(disk.path() + "/archive.sqlite");
    Writer writer(location);
    writer.setRetryInterval(50);
    const auto token = writer.beginSession(fx::sessionInfo(SessionKind::Live));

    // One measurement at a time, as the live cycle hands them in, until the disk is full.
    int n = 0;
    while (n < 20000 && writer.state() != Writer::Waiting) {
        writer.addMeasurement(token, fx::liveSample(n++));
        waitUntil([&] { return writer.waiting() == 0 || writer.state() == Writer::Waiting; });
    }
    ASSERT_EQ(writer.state(), Writer::Waiting) << "the disk never filled up";
    EXPECT_EQ(writer.status().failure, Failure::NoSpace);
    EXPECT_EQ(writer.status().place, location.path);
    EXPECT_GT(writer.status().waiting, 0);
    EXPECT_TRUE(said(writer).contains("нет места на диске")) << said(writer).toStdString();
    EXPECT_TRUE(said(writer).contains(location.path)) << said(writer).toStdString();

    // Measuring goes on meanwhile; nothing is dropped.
    for (int i = 0; i < 200; ++i)
        writer.addMeasurement(token, fx::liveSample(n++));
    EXPECT_GE(writer.waiting(), 200);
    EXPECT_FALSE(writer.flush(300));

    ASSERT_TRUE(disk.remount("size=64m"));
    ASSERT_TRUE(writer.flush(30000)) << said(writer).toStdString();
    EXPECT_EQ(writer.state(), Writer::Ready);
    EXPECT_TRUE(said(writer).isEmpty());
    expectAllInOrder(readLive(location, *writer.sessionId(token)), n);
}

TEST(ArchiveFailures, ReadOnlyFolderKeepsMeasurementsUntilItIsWritable)
{
    // As root a folder's mode stops nobody, so root gets a read-only mount.
    std::unique_ptr<fx::SmallDisk> disk;
    QTemporaryDir plain;
    QString folder;
    std::function<bool(bool)> setWritable;
    if (geteuid() == 0) {
        disk = std::make_unique<fx::SmallDisk>("size=8m,mode=0777");
        if (!disk->ok())
            GTEST_SKIP() << disk->why();
        folder = disk->path();
        setWritable = [&](bool w) { return disk->remount(w ? "rw" : "ro"); };
    } else {
        folder = plain.path();
        setWritable = [&](bool w) { return chmod(folder.toLocal8Bit().constData(), w ? 0755 : 0555) == 0; };
    }
    ASSERT_TRUE(setWritable(false));
    const Location location = *parseLocation(folder + "/archive.sqlite");
    Writer writer(location);
    writer.setRetryInterval(50);
    const auto token = writer.beginSession(fx::sessionInfo(SessionKind::Live));
    for (int i = 0; i < 30; ++i)
        writer.addMeasurement(token, fx::liveSample(i));
    ASSERT_TRUE(waitUntil([&] { return writer.state() == Writer::Waiting; }));
    EXPECT_EQ(writer.status().failure, Failure::NotWritable);
    EXPECT_TRUE(said(writer).contains("нет права записи")) << said(writer).toStdString();
    EXPECT_TRUE(said(writer).contains(location.path));
    EXPECT_FALSE(writer.flush(200));

    ASSERT_TRUE(setWritable(true));
    ASSERT_TRUE(writer.flush(30000)) << said(writer).toStdString();
    expectAllInOrder(readLive(location, *writer.sessionId(token)), 30);
}

TEST(ArchiveFailures, DamagedOrForeignFileIsRefusedAndLeftUntouched)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    auto sqlite = [](const QString& path, const QStringList& statements) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "maker");
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open());
            for (const QString& s : statements)
                ASSERT_TRUE(QSqlQuery(db).exec(s)) << s.toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase("maker");
    };
    auto writeFile = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };

    struct Case {
        QString name;
        std::function<void(const QString&)> make;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"text.sqlite", [&](const QString& p) { writeFile(p, QByteArray("not a database at all\n").repeated(400)); },
         "повреждён"},
        {"header.sqlite",
         [&](const QString& p) {
             {
                 Database made(*parseLocation(p));
                 ASSERT_TRUE(made.open());
             }
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write("SQLite format 2"); // the magic of the first 16 bytes
         },
         "повреждён"},
        {"notes.sqlite", [&](const QString& p) { sqlite(p, {"CREATE TABLE notes (text TEXT)", "INSERT INTO notes VALUES ('x')"}); },
         "не архив этой программы"},
        {"other.sqlite",
         [&](const QString& p) {
             sqlite(p, {"CREATE TABLE tns_archive (key TEXT PRIMARY KEY, value TEXT)",
                        "INSERT INTO tns_archive VALUES ('application', 'something-else'), ('schema', '1')"});
         },
         "не архив этой программы"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = dir.filePath(c.name);
        c.make(path);
        const QByteArray before = fx::fileBytes(path);
        const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files);
        {
            Writer writer(*parseLocation(path));
            ASSERT_TRUE(waitUntil([&] { return writer.state() == Writer::Off; })) << said(writer).toStdString();
            EXPECT_TRUE(said(writer).contains(path)) << said(writer).toStdString();
            EXPECT_TRUE(said(writer).contains(QString::fromUtf8(c.says))) << said(writer).toStdString();
            // Measuring goes on; the archive takes nothing and nothing waits.
            const auto t = writer.beginSession(fx::sessionInfo(SessionKind::Live));
            writer.addMeasurement(t, fx::liveSample(0));
            EXPECT_EQ(writer.waiting(), 0);
            EXPECT_TRUE(writer.flush(100));
        }
        EXPECT_EQ(fx::fileBytes(path), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), filesBefore);
    }
}

TEST(ArchiveFailures, NewerSchemaIsRefusedNeverDowngraded)
{
    QTemporaryDir dir;
    const Location location = *parseLocation(dir.filePath("archive.sqlite"));
    {
        Writer writer(location);
        const auto t = writer.beginSession(fx::sessionInfo(SessionKind::Live));
        writer.addMeasurement(t, fx::liveSample(0));
        ASSERT_TRUE(writer.flush(10000));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "newer");
        db.setDatabaseName(location.path);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QString("UPDATE tns_archive SET value = '%1' WHERE key = 'schema'")
                                           .arg(kSchemaVersion + 1)));
        db.close();
    }
    QSqlDatabase::removeDatabase("newer");
    const QByteArray before = fx::fileBytes(location.path);

    Database db(location);
    EXPECT_FALSE(db.open());
    EXPECT_EQ(db.failure(), Failure::Newer);
    EXPECT_TRUE(db.errorText().contains(location.path)) << db.errorText().toStdString();
    EXPECT_TRUE(db.errorText().contains("более новой версией")) << db.errorText().toStdString();
    EXPECT_TRUE(db.errorText().contains(QString::number(kSchemaVersion + 1)));
    {
        Writer writer(location);
        ASSERT_TRUE(waitUntil([&] { return writer.state() == Writer::Off; }));
    }
    EXPECT_EQ(fx::fileBytes(location.path), before);
}

TEST(WriterStatus, SaysEachStateAndFailureInItsOwnWords)
{
    const QString file = QStringLiteral("/home/user/.local/share/tns-monitor/archive.sqlite");
    const QString server = QStringLiteral("postgresql://lab@db.example/tns");
    struct Case {
        Writer::Status status;
        QString text;
        QString words;
    };
    const Case cases[] = {
        {{Writer::Ready, Failure::None, QString(), QString(), 0, 0},
         QString(),
         QStringLiteral("Архив: ошибка базы данных")},
        {{Writer::Waiting, Failure::NoSpace, file, QStringLiteral("database or disk is full"), 3, 0},
         QStringLiteral("Архив %1: нет места на диске (database or disk is full). Ждут записи в памяти: 3; будут "
                        "записаны позже")
             .arg(file),
         QStringLiteral("Архив: нет места на диске")},
        {{Writer::Waiting, Failure::Unreachable, server, QString(), 0, 0},
         QStringLiteral("Архив %1: сервер недоступен. Запись будет повторена").arg(server),
         QStringLiteral("Архив: сервер недоступен")},
        {{Writer::Off, Failure::Foreign, file, QStringLiteral(" "), 0, 2},
         QStringLiteral("%1 — не архив этой программы. Архив не ведётся, файл не изменён; не записано: 2").arg(file),
         QStringLiteral("Не архив этой программы")},
        {{Writer::Off, Failure::Damaged, file, QStringLiteral("file is not a database"), 0, 0},
         QStringLiteral("Файл архива %1 повреждён или не является базой данных (file is not a database). Архив не "
                        "ведётся, файл не изменён")
             .arg(file),
         QStringLiteral("Файл архива повреждён или не является базой данных")},
        {{Writer::Off, Failure::Newer, file, QStringLiteral("версия схемы 9, эта программа знает до 3"), 0, 0},
         QStringLiteral("Архив %1 создан более новой версией программы (версия схемы 9, эта программа знает до 3). "
                        "Архив не ведётся, файл не изменён")
             .arg(file),
         QStringLiteral("Архив создан более новой версией программы")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(statusText(c.status), c.text);
        EXPECT_EQ(failureWords(c.status.failure), c.words);
    }
}

namespace {

// What a second connection sees of the archive: the sessions committed.
std::size_t committedSessions(const Location& location)
{
    Database other(location);
    EXPECT_TRUE(other.open()) << other.errorText().toStdString();
    const auto rows = other.sessions();
    EXPECT_TRUE(rows) << other.errorText().toStdString();
    return rows ? rows->size() : 0;
}

void checkTransactions(const Location& location)
{
    Database db(location);
    ASSERT_TRUE(db.open()) << db.errorText().toStdString();
    const SessionInfo info = fx::sessionInfo(SessionKind::Live);

    // Left without a commit: what it wrote is gone, for this connection too.
    {
        Transaction t(db);
        ASSERT_TRUE(t.begun()) << db.errorText().toStdString();
        ASSERT_TRUE(db.insertSession(info));
    }
    EXPECT_EQ(db.sessions()->size(), 0u);
    EXPECT_EQ(committedSessions(location), 0u);

    // A call that gives up half way (no such session) leaves no transaction
    // open behind it: the next statement is committed on its own.
    EXPECT_FALSE(db.protocolNumber(999999, false, Moment{1'797'400'000'000, 10800}));
    ASSERT_TRUE(db.insertSession(info)) << db.errorText().toStdString();
    EXPECT_EQ(committedSessions(location), 1u);

    // Committed: there for everyone; a commit is once.
    {
        Transaction t(db);
        ASSERT_TRUE(t.begun());
        ASSERT_TRUE(db.insertSession(info));
        EXPECT_TRUE(t.commit()) << db.errorText().toStdString();
        EXPECT_FALSE(t.commit());
    }
    EXPECT_EQ(committedSessions(location), 2u);
}

} // namespace

TEST(ArchiveTransaction, RolledBackUnlessCommittedSQLite)
{
    QTemporaryDir dir;
    checkTransactions(*parseLocation(dir.filePath("a.sqlite")));
}

TEST(ArchiveTransaction, RolledBackUnlessCommittedPostgreSQL)
{
    const auto location = test::postgresServer();
    if (!location)
        GTEST_SKIP() << "no server: scripts/test.sh starts one and sets TNS_TEST_POSTGRES";
    const QString reset = test::resetPostgresDatabase(*location);
    ASSERT_TRUE(reset.isEmpty()) << reset.toStdString();
    checkTransactions(*location);
}
