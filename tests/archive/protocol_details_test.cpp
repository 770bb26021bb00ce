// A protocol's number is unique in its archive even when two processes
// write protocols at once, kept on a reprint, and edited only on request;
// the registry of instruments keeps what the laboratory entered.

#include "archive/database.h"
#include "archive/location.h"
#include "archive/writer.h"
#include "support/postgres_server.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

using namespace tns;
using namespace tns::archive;

namespace {

constexpr int kSessions = 30;

Instrument instrument(const QString& name, const QString& serial, const QString& certificate = {},
                      const QDate& validUntil = {}, const QString& error = {})
{
    Instrument i;
    i.name = name;
    i.serial = serial;
    i.certificate = certificate;
    i.validUntil = validUntil;
    i.error = error;
    return i;
}

// kSessions sessions, numbered 1..kSessions, nothing in them.
void makeSessions(const Location& location)
{
    Database db(location);
    ASSERT_TRUE(db.open()) << db.errorText().toStdString();
    ASSERT_TRUE(db.begin());
    SessionInfo info;
    info.port = QStringLiteral("COM3");
    info.computer = QStringLiteral("lab-pc");
    for (int i = 0; i < kSessions; ++i) {
        info.start = {1'765'000'000'000 + i * 1000LL, 10800};
        ASSERT_TRUE(db.insertSession(info)) << db.errorText().toStdString();
    }
    ASSERT_TRUE(db.commit());
}

void checkNumbering(const Location& location)
{
    makeSessions(location);
    const Moment first{1'766'000'000'000, 10800}, later{1'766'100'000'000, 10800};

    // Two writers, each with its own connection, number every session, the
    // same sessions in opposite orders, all at once.
    std::map<qint64, ProtocolNumber> seen[2];
    QString failed[2];
    auto writer = [&](int w) {
        Database db(location);
        if (!db.open()) {
            failed[w] = db.errorText();
            return;
        }
        for (int k = 0; k < kSessions; ++k) {
            const qint64 id = w == 0 ? 1 + k : kSessions - k;
            const auto n = db.protocolNumber(id, false, first);
            if (!n) {
                failed[w] = db.errorText();
                return;
            }
            seen[w][id] = *n;
        }
    };
    std::thread a(writer, 0), b(writer, 1);
    a.join();
    b.join();
    ASSERT_TRUE(failed[0].isEmpty()) << failed[0].toStdString();
    ASSERT_TRUE(failed[1].isEmpty()) << failed[1].toStdString();
    std::set<qint64> numbers;
    for (qint64 id = 1; id <= kSessions; ++id) {
        // Whoever came first gave it; the other one got the same.
        EXPECT_EQ(seen[0][id], seen[1][id]) << id;
        EXPECT_EQ(seen[0][id].edition, 0);
        numbers.insert(seen[0][id].number);
    }
    EXPECT_EQ(numbers.size(), std::size_t(kSessions));
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), kSessions);

    Database db(location);
    ASSERT_TRUE(db.open());
    // A reprint keeps the number, the edition and its date.
    const ProtocolNumber kept = seen[0][5];
    EXPECT_EQ(db.protocolNumber(5, false, later), kept);
    // A new edition keeps the number, counts up and is dated now; a
    // reprint after it prints that edition.
    const auto edited = db.protocolNumber(5, true, later);
    ASSERT_TRUE(edited) << db.errorText().toStdString();
    EXPECT_EQ(edited->number, kept.number);
    EXPECT_EQ(edited->edition, 1);
    EXPECT_EQ(edited->issued.utcMs, later.utcMs);
    EXPECT_EQ(db.protocolNumber(5, false, Moment::now()), edited);
    EXPECT_EQ(db.protocolNumber(5, true, later)->edition, 2);
    // The row keeps it, and no other session got the number.
    const auto row = db.session(5);
    ASSERT_TRUE(row && *row);
    ASSERT_TRUE((*row)->protocol);
    EXPECT_EQ((*row)->protocol->edition, 2);
    // A session that is not there gets none.
    EXPECT_FALSE(db.protocolNumber(kSessions + 100, false, later));
}

void resetServer(const Location& location)
{
    const QString error = test::resetPostgresDatabase(location);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
}

std::optional<Location> server()
{
    return test::postgresServer();
}

void checkRegistry(const Location& location)
{
    Database db(location);
    ASSERT_TRUE(db.open()) << db.errorText().toStdString();
    Instrument a = instrument(QStringLiteral("ТНС-Мониторинг-02"), QStringLiteral("0417"),
                              QStringLiteral("С-АШ/12-03-2025/4"), QDate(2026, 3, 11), QStringLiteral("±0,5 °C"));
    const auto id = db.addInstrument(a);
    ASSERT_TRUE(id) << db.errorText().toStdString();
    a.id = *id;
    Instrument b = instrument(QStringLiteral("Метеоскоп-М"), QStringLiteral("112"));
    b.id = db.addInstrument(b).value_or(0);
    ASSERT_GT(b.id, 0) << db.errorText().toStdString();
    // The same name and serial again is refused.
    EXPECT_FALSE(db.addInstrument(instrument(a.name, a.serial)));
    // A renewed verification.
    a.certificate = QStringLiteral("С-АШ/10-03-2026/9");
    a.validUntil = QDate(2027, 3, 9);
    ASSERT_TRUE(db.updateInstrument(a)) << db.errorText().toStdString();
    Instrument missing = instrument(QStringLiteral("x"), QStringLiteral("y"));
    missing.id = a.id + b.id + 100;
    EXPECT_FALSE(db.updateInstrument(missing));
    const auto all = db.instruments();
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ((*all)[0], b); // by name: "Метеоскоп-М" before "ТНС-…"
    EXPECT_EQ((*all)[1], a);
}

} // namespace

TEST(ProtocolNumber, UniqueUnderTwoWritersKeptOnReprintNewOnEditionSQLite)
{
    QTemporaryDir dir;
    checkNumbering(*parseLocation(dir.filePath("archive.sqlite")));
}

TEST(ProtocolNumber, UniqueUnderTwoWritersKeptOnReprintNewOnEditionPostgreSQL)
{
    const auto location = server();
    if (!location)
        GTEST_SKIP() << "no server: scripts/test.sh starts one and sets TNS_TEST_POSTGRES";
    resetServer(*location);
    checkNumbering(*location);
}

TEST(InstrumentRegistry, AddListEditSQLiteAndPostgreSQL)
{
    QTemporaryDir dir;
    checkRegistry(*parseLocation(dir.filePath("archive.sqlite")));
    if (const auto location = server()) {
        resetServer(*location);
        checkRegistry(*location);
    }
}

TEST(InstrumentRegistry, VerificationExpiresTheDayAfterItsLastValidDay)
{
    const Instrument i =
        instrument(QStringLiteral("ТНС-01"), QStringLiteral("1"), QStringLiteral("c"), QDate(2026, 3, 11));
    EXPECT_FALSE(verificationExpired(i, QDate(2026, 3, 11)));
    EXPECT_TRUE(verificationExpired(i, QDate(2026, 3, 12)));
    // Not entered is not expired; the protocol says "не указано".
    EXPECT_FALSE(verificationExpired(Instrument{}, QDate(2030, 1, 1)));
}
