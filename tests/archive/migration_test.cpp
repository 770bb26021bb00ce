// An archive of an older version (a file the program wrote then, and the
// same tables on a PostgreSQL server) is brought up to date on first open,
// in one transaction, and keeps everything it held.

#include "archive/database.h"
#include "archive/location.h"
#include "archive/schema.h"
#include "support/postgres_server.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tns;
using namespace tns::archive;

namespace {

// Written by tns-cli of schema version 1 against the simulator: session 1
// live (3 measurements), session 2 a download of 500 records.
QString versionOneCopy(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("archive.sqlite");
    EXPECT_TRUE(QFile::copy(QStringLiteral(TNS_ARCHIVE_V1), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// Version 2: the version-1 file above taken through that version's step by
// the sqlite3 shell, with notes on session 1 and a third, live session left
// open (ended 0) by a process that is gone.
QString versionTwoCopy(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("archive-v2.sqlite");
    EXPECT_TRUE(QFile::copy(QStringLiteral(TNS_ARCHIVE_V2), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

SessionNotes versionTwoNotes(const QString& note)
{
    SessionNotes n;
    n.place = QStringLiteral("ООО «Литейный завод», г. Тула");
    n.workplace = QStringLiteral("Плавильщик");
    n.operator_ = QStringLiteral("Иванова А. П.");
    n.note = note;
    n.category = QStringLiteral("IIа");
    return n;
}

// Every detail of the current version, with texts that quote and escape.
SessionNotes everyDetail()
{
    SessionNotes n = versionTwoNotes(QStringLiteral("окна закрыты; O'Brien"));
    n.operatorPosition = QStringLiteral("инженер-химик");
    n.checkedBy = QStringLiteral("Петров В. В.");
    n.checkedPosition = QStringLiteral("заведующий лабораторией");
    n.customer = QStringLiteral("АО \"Тулачермет\"");
    n.heightM = 1.5;
    n.season = Season::Cold;
    n.outsideAirC = -12.5;
    n.pressureHpa = 990.6;
    n.pressureUnit = PressureUnit::MmHg;
    n.conditionsConfirmed = true;
    n.wetBulb = WetBulbMethod::Meter;
    Instrument i;
    i.id = 7;
    i.name = QStringLiteral("ТНС-01");
    i.serial = QStringLiteral("1234");
    i.certificate = QStringLiteral("С-ВЯ/01-02-2026/1");
    i.validUntil = QDate(2026, 12, 31);
    i.error = QStringLiteral("±0,5 °C");
    n.instrument = i;
    return n;
}

QString schemaValue(const QString& connection)
{
    QSqlQuery q(QSqlDatabase::database(connection));
    q.exec("SELECT value FROM tns_archive WHERE key = 'schema'");
    return q.next() ? q.value(0).toString() : QString();
}

void checkMigrated(const Location& location, qint64 liveId, qint64 liveCount, const SessionNotes& before = {})
{
    const SessionNotes notes = everyDetail();
    {
        Database db(location);
        ASSERT_TRUE(db.open()) << db.errorText().toStdString();
        EXPECT_EQ(db.schemaVersion(), kSchemaVersion);
        const auto row = db.session(liveId);
        ASSERT_TRUE(row && *row);
        EXPECT_EQ((*row)->count, liveCount);
        // What was written stays; what is new has its default.
        EXPECT_EQ((*row)->notes, before);
        EXPECT_FALSE((*row)->protocol);
        EXPECT_FALSE((*row)->endReason);
        ASSERT_TRUE(db.updateNotes(liveId, notes)) << db.errorText().toStdString();
    }
    Database again(location);
    ASSERT_TRUE(again.open()) << again.errorText().toStdString();
    const auto row = again.session(liveId);
    ASSERT_TRUE(row && *row);
    EXPECT_EQ((*row)->notes, notes);
}

} // namespace

TEST(ArchiveMigration, VersionOneFileIsMigratedInPlaceAndKeepsItsData)
{
    QTemporaryDir dir;
    const QString path = versionOneCopy(dir);
    const Location location = *parseLocation(path);
    checkMigrated(location, 1, 3);

    Database db(location);
    ASSERT_TRUE(db.open());
    const auto sessions = db.sessions();
    ASSERT_TRUE(sessions);
    ASSERT_EQ(sessions->size(), 2u);
    EXPECT_EQ((*sessions)[0].kind, SessionKind::Logger);
    EXPECT_EQ((*sessions)[0].count, 500);
    EXPECT_EQ((*sessions)[0].meterType, 24);
    // The words as the meter sent them then.
    std::vector<Words> words;
    ASSERT_TRUE(db.readMeasurements(1, [&](const LiveSample& s) { words.push_back(s.words); }));
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].rh, 450);
    EXPECT_EQ(words[0].air, 235);
    EXPECT_EQ(words[0].globe, 290);
    qint64 records = 0;
    ASSERT_TRUE(db.readRecords(2, [&](const RecordSample&) { ++records; }));
    EXPECT_EQ(records, 500);
}

TEST(ArchiveMigration, VersionTwoFileKeepsItsNotesAndGetsTheProtocolDetails)
{
    QTemporaryDir dir;
    const Location location = *parseLocation(versionTwoCopy(dir));
    checkMigrated(location, 1, 3, versionTwoNotes(QStringLiteral("окна закрыты")));

    Database db(location);
    ASSERT_TRUE(db.open());
    const auto sessions = db.sessions();
    ASSERT_TRUE(sessions);
    ASSERT_EQ(sessions->size(), 3u);
    // The open session stays open, with no reason, until a program finds it.
    const SessionRow& open = (*sessions)[0];
    EXPECT_EQ(open.id, 3);
    EXPECT_FALSE(open.ended);
    EXPECT_FALSE(open.endReason);
    EXPECT_EQ(open.count, 2);
    EXPECT_EQ(open.writerPid, 0);
    EXPECT_EQ(open.notes, SessionNotes{});
    EXPECT_EQ(open.notes.pressureHpa, 1013.25);
    EXPECT_EQ((*sessions)[1].count, 500);
    // The registry is there and empty; numbering starts at 1.
    const auto instruments = db.instruments();
    ASSERT_TRUE(instruments) << db.errorText().toStdString();
    EXPECT_TRUE(instruments->empty());
    const auto number = db.protocolNumber(2, false, Moment{1'797'400'000'000, 10800});
    ASSERT_TRUE(number) << db.errorText().toStdString();
    EXPECT_EQ(number->number, 1);
    EXPECT_EQ(number->edition, 0);
}

TEST(ArchiveMigration, AFailingStepLeavesVersionOneAsItWas)
{
    QTemporaryDir dir;
    const QString path = versionOneCopy(dir);
    {
        // A column of the new version already there: its step fails after
        // three others have run.
        QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw");
        raw.setDatabaseName(path);
        ASSERT_TRUE(raw.open());
        ASSERT_TRUE(QSqlQuery(raw).exec("ALTER TABLE sessions ADD COLUMN note TEXT"));
    }
    {
        Database db(*parseLocation(path));
        EXPECT_FALSE(db.open());
    }
    EXPECT_EQ(schemaValue("raw"), "1");
    const QSqlRecord columns = QSqlDatabase::database("raw").record("sessions");
    EXPECT_EQ(columns.indexOf("place"), -1);
    EXPECT_EQ(columns.indexOf("operator_name"), -1);
    QSqlDatabase::database("raw").close();
    QSqlDatabase::removeDatabase("raw");
}

TEST(ArchiveMigration, VersionOneOnPostgreSQLIsMigratedThroughTheSamePath)
{
    const QString url = qEnvironmentVariable("TNS_TEST_POSTGRES");
    if (url.isEmpty())
        GTEST_SKIP() << "no server: scripts/test.sh starts one and sets TNS_TEST_POSTGRES";
    const auto location = parseLocation(url);
    ASSERT_TRUE(location);
    // A version-1 archive as it was written then, in an emptied database.
    QStringList statements = {
        "DROP SCHEMA public CASCADE", "CREATE SCHEMA public",
        "CREATE TABLE tns_archive (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
        "INSERT INTO tns_archive (key, value) VALUES ('application', 'tns-monitor'), ('schema', '1')"};
    statements += migrationStep(0, false);
    statements += {"INSERT INTO sessions (kind, start_utc, start_offset, item_count, port, computer, ended) "
                   "VALUES ('live', 1765000000000, 10800, 2, 'COM3', 'lab-pc', 1)",
                   "INSERT INTO measurements (session, seq, utc, utc_offset, rh, air, globe) VALUES "
                   "(1, 0, 1765000000000, 10800, 500, 250, 300), (1, 1, 1765000003000, 10800, 500, 250, 300)"};
    const QString error = test::runOnServer(*location, statements);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    checkMigrated(*location, 1, 2);
}
