// The logger download without a window: each record the link accepts is
// stored once, as the link decoded it, and archived in a session of the
// download's own; the download tells how it went by its signals, and every
// way out of it (its end, a stop, a silent meter, the run going) ends its
// session with what was read.

#include "archive/database.h"
#include "archive/location.h"
#include "archive/writer.h"
#include "archive/writer_status.h"
#include "core/status_texts.h"
#include "run/logger_download_run.h"
#include "run/meter_fixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace tns::run {
namespace {

const char* kFewRecords = R"({"port": "COM2", "type": 24, "logger": {"records": [
    {"rh": 500, "tv": 250, "tsh": 300, "minute": 5, "hour": 14, "day": 7, "month": 4, "year": 10},
    {"rh": 500, "tv": 250, "tsh": 200, "minute": 15, "hour": 14, "day": 7, "month": 4, "year": 10},
    {"rh": 0, "tv": 200, "tsh": 200, "minute": 25, "hour": 14, "day": 7, "month": 4, "year": 10},
    {"bytes": [0, 0, 255, 255, 0, 215, 1, 44, 0, 35, 15, 10, 4, 7, 0, 0]},
    {"rh": 500, "tv": 250, "tsh": 300, "minute": 0, "hour": 17, "day": 7, "month": 4, "year": 10}
]}})";

// Paced like a real line, about 40 ms a record: a download can be stopped midway.
const char* kPaced = R"({"port": "COM1", "type": 24, "pace": true,
    "logger": {"generate": {"count": 200, "start": "2010-04-07 14:05", "stepMinutes": 1}}})";

class LoggerDownloadRunTest : public testing::MeterFixture {
protected:
    void start(const QByteArray& scenario, bool ready = true)
    {
        startMeter(scenario, ready);
        location = archive::parseLocation(dir.filePath(QStringLiteral("archive.sqlite")));
        ASSERT_TRUE(location);
        writer = std::make_unique<archive::Writer>(*location);
        ASSERT_TRUE(QTest::qWaitFor([this] { return writer->state() != archive::Writer::Starting; }, 10000));
        ASSERT_EQ(writer->state(), archive::Writer::Ready) << archive::statusText(writer->status()).toStdString();
        run = std::make_unique<LoggerDownloadRun>(meter.get());
        run->setArchive(writer.get());
        QObject::connect(run.get(), &LoggerDownloadRun::status, [this](const QString& s) { statuses << s; });
        QObject::connect(run.get(), &LoggerDownloadRun::recordsStored, [this](int records) {
            // Told after the records are in the store, and only then.
            EXPECT_EQ(run->store().size() - before, records);
            told = records;
        });
        QObject::connect(run.get(), &LoggerDownloadRun::started, [this] { before = run->store().size(); });
    }

    // What the archive holds: its sessions, newest first, and their records.
    std::vector<archive::SessionRow> sessions()
    {
        EXPECT_TRUE(writer->flush(10000));
        archive::Database db(*location);
        EXPECT_TRUE(db.open()) << db.errorText().toStdString();
        return db.sessions().value_or(std::vector<archive::SessionRow>{});
    }
    std::vector<archive::RecordSample> records(qint64 session)
    {
        archive::Database db(*location);
        EXPECT_TRUE(db.open());
        std::vector<archive::RecordSample> out;
        EXPECT_TRUE(db.readRecords(session, [&](const archive::RecordSample& r) { out.push_back(r); }));
        return out;
    }

    QTemporaryDir dir;
    std::optional<archive::Location> location;
    std::unique_ptr<archive::Writer> writer;
    std::unique_ptr<LoggerDownloadRun> run;
    QStringList statuses;
    qsizetype before = 0;
    int told = 0;
};

TEST_F(LoggerDownloadRunTest, RecordsGoOnceIntoTheStoreAndIntoAnEndedSessionOfTheDownload)
{
    start(kFewRecords);
    QSignalSpy started(run.get(), &LoggerDownloadRun::started);
    QSignalSpy ended(run.get(), &LoggerDownloadRun::ended);
    for (int download = 1; download <= 2; ++download) {
        SCOPED_TRACE(download);
        run->startStop();
        EXPECT_TRUE(run->downloading());
        EXPECT_EQ(started.count(), download);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == download; }, 20000));
        EXPECT_FALSE(run->downloading());
        EXPECT_EQ(ended.back()[0].value<DownloadEnd>(), DownloadEnd::Finished);
        EXPECT_EQ(ended.back()[1].toInt(), 4); // hour 17 after 15 ends the data
        EXPECT_EQ(told, 4);
        EXPECT_EQ(run->records(), 4);
    }
    EXPECT_TRUE(statuses.isEmpty()) << statuses.join('|').toStdString();
    EXPECT_TRUE((*sim)->protocolErrors().isEmpty()) << sim->errorsText();

    // A second download appends behind the first, numbered as the second.
    const LoggerStore& store = run->store();
    ASSERT_EQ(store.size(), 8);
    for (qsizetype i = 0; i < 8; ++i) {
        EXPECT_EQ(store.at(i).address, 10 + 10 * (i % 4)) << i;
        EXPECT_EQ(store.at(i).download, 1 + i / 4) << i;
    }
    EXPECT_EQ(store.at(0).timeText, QStringLiteral("14:5 7.4.10"));
    EXPECT_EQ(store.at(3).timeText, QStringLiteral("15:35 7.4.10"));
    EXPECT_DOUBLE_EQ(store.at(3).value(ColRh), 6553.5);
    EXPECT_DOUBLE_EQ(store.at(1).value(ColGlobe), 25); // the globe below the air shows the air

    // Each download is a session of its own, ended, with the meter's port
    // and type, holding the bytes whose meaning the store shows.
    const std::vector<archive::SessionRow> rows = sessions();
    ASSERT_EQ(rows.size(), 2u);
    for (const archive::SessionRow& row : rows) {
        EXPECT_EQ(row.kind, archive::SessionKind::Logger);
        EXPECT_TRUE(row.ended);
        EXPECT_EQ(row.endReason, archive::EndReason::Completed);
        EXPECT_EQ(row.count, 4);
        EXPECT_EQ(row.port, QStringLiteral("COM2"));
        EXPECT_EQ(row.meterType, 24);
        const std::vector<archive::RecordSample> kept = records(row.id);
        ASSERT_EQ(kept.size(), 4u);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const LoggerEntry e = archive::entryOf(kept[i]);
            EXPECT_EQ(e.address, store.at(static_cast<qsizetype>(i)).address);
            EXPECT_EQ(e.timeText, store.at(static_cast<qsizetype>(i)).timeText);
            for (int c = 1; c < kColumnCount; ++c) {
                const double a = e.value(c), b = store.at(static_cast<qsizetype>(i)).value(c);
                EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << i << "/" << c;
            }
        }
    }
}

TEST_F(LoggerDownloadRunTest, EveryWayOutKeepsWhatWasReadInTheStoreAndInAnEndedSession)
{
    enum class Way { SecondClick, SilentMeter, RunGoes };
    for (const Way way : {Way::SecondClick, Way::SilentMeter, Way::RunGoes}) {
        SCOPED_TRACE(static_cast<int>(way));
        start(kPaced);
        QSignalSpy ended(run.get(), &LoggerDownloadRun::ended);
        run->startStop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return run->store().size() >= 5; }, 20000));
        switch (way) {
        case Way::SecondClick: run->startStop(); break;
        case Way::SilentMeter: (*sim)->setUnplugged(true); break;
        case Way::RunGoes: {
            run.reset();
            // The link finishes the record under way and hands it over.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !meter->busy(); }, 10000));
            break;
        }
        }
        qint64 kept = 0;
        if (run) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 10000));
            kept = run->store().size();
            EXPECT_EQ(ended[0][1].toInt(), kept);
            EXPECT_EQ(ended[0][0].value<DownloadEnd>(),
                      way == Way::SecondClick ? DownloadEnd::Stopped : DownloadEnd::Interrupted);
            EXPECT_EQ(statuses, way == Way::SilentMeter ? QStringList{status_texts::noAnswer()} : QStringList{});
            EXPECT_LT(kept, 200);
        }
        const std::vector<archive::SessionRow> rows = sessions();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_TRUE(rows[0].ended);
        EXPECT_EQ(rows[0].endReason,
                  way == Way::SilentMeter ? archive::EndReason::MeterLost : archive::EndReason::Stopped);
        EXPECT_GE(rows[0].count, 5);
        EXPECT_LT(rows[0].count, 200);
        if (run) {
            EXPECT_EQ(rows[0].count, kept);
        }
        if (way == Way::SecondClick) {
            // The record under way when the stop came was read to its end and kept.
            EXPECT_EQ((*sim)->exchangeCount(173), kept);
            EXPECT_TRUE((*sim)->protocolErrors().isEmpty()) << sim->errorsText();
        }
        run.reset();
        writer.reset();
        meter.reset();
        sim.reset();
        statuses.clear();
        QFile::remove(dir.filePath(QStringLiteral("archive.sqlite")));
    }
}

TEST_F(LoggerDownloadRunTest, BeforeTheLinkIsReadyNothingIsSentStoredOrArchived)
{
    start(kFewRecords, false);
    QSignalSpy started(run.get(), &LoggerDownloadRun::started);
    run->startStop();
    EXPECT_EQ(statuses, QStringList{status_texts::noAnswer()});
    EXPECT_FALSE(run->downloading());
    EXPECT_EQ(started.count(), 0);
    meter->takeOver();
    QTest::qWait(300);
    EXPECT_EQ((*sim)->exchangeCount(173), 0);
    EXPECT_EQ(run->store().size(), 0);
    EXPECT_TRUE(sessions().empty());
}

TEST(LoggerDownloadRunAlone, WithoutAMeterAClickSaysNoAnswer)
{
    LoggerDownloadRun run(nullptr);
    QSignalSpy status(&run, &LoggerDownloadRun::status);
    run.startStop();
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status[0][0].toString(), status_texts::noAnswer());
    EXPECT_FALSE(run.downloading());
}

} // namespace
} // namespace tns::run
