// The protocol of a session: what "assess this session" fills in, and the
// pages as pdftotext reads them.

#include "archive/database.h"
#include "archive/location.h"
#include "report/session_assessment.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tns;
using namespace tns::report;

namespace {

const Norms& norms()
{
    static const LoadedNorms n = loadNorms(QString(), {});
    return n.norms;
}

QString pdfText(const QString& pdf)
{
    QProcess text;
    text.start(QStandardPaths::findExecutable("pdftotext"), {"-layout", pdf, "-"});
    text.waitForFinished(30000);
    return QString::fromUtf8(text.readAllStandardOutput());
}

// The numbers of "Страница N из M", in order, and M.
std::pair<QList<int>, int> pageNumbers(const QString& t)
{
    QList<int> pages;
    int of = 0;
    static const QRegularExpression number(QStringLiteral("Страница (\\d+) из (\\d+)"));
    for (auto m = number.globalMatch(t); m.hasNext();) {
        const auto one = m.next();
        pages << one.captured(1).toInt();
        of = one.captured(2).toInt();
    }
    return {pages, of};
}

} // namespace

// Read from the archive: a download whose memory runs out of time order is
// assessed in time order, over the part asked for, with the norms' texts.
TEST(SessionAssessment, ReadsSortsAndAssessesTheChosenPart)
{
    QTemporaryDir dir;
    const archive::Location location = *archive::parseLocation(dir.filePath("a.sqlite"));
    archive::Database db(location);
    ASSERT_TRUE(db.open()) << db.errorText().toStdString();
    archive::SessionInfo info;
    info.kind = archive::SessionKind::Logger;
    info.start = {1'772'438'370'000, 0};
    info.port = QStringLiteral("COM3");
    info.computer = QStringLiteral("lab-pc");
    ASSERT_TRUE(db.begin());
    const auto inserted = db.insertSession(info);
    ASSERT_TRUE(inserted) << db.errorText().toStdString();
    const qint64 id = *inserted;
    // Minutes 12:03, 12:01, 12:02 of 07.04.2010: ТНС 21.95, 18.95, 18.95.
    const std::pair<int, std::uint16_t> minutes[] = {{3, 300}, {1, 200}, {2, 200}};
    qint64 seq = 0;
    for (const auto& [minute, globe] : minutes) {
        archive::RecordSample r;
        r.address = std::uint16_t(seq);
        const std::uint16_t words[] = {500, 250, globe};
        for (int k = 0; k < 3; ++k) {
            r.bytes[std::size_t(2 + 2 * k)] = std::uint8_t(words[k] >> 8);
            r.bytes[std::size_t(3 + 2 * k)] = std::uint8_t(words[k] & 0xFF);
        }
        // Minute, hour, then the date as the clock was set: year − 2000, month, day.
        r.bytes[9] = std::uint8_t(minute), r.bytes[10] = 12, r.bytes[11] = 10, r.bytes[12] = 4, r.bytes[13] = 7;
        ASSERT_TRUE(db.insertRecord(id, seq++, r));
    }
    ASSERT_TRUE(db.commit());
    const auto row = db.session(id);
    ASSERT_TRUE(row && *row) << db.errorText().toStdString();

    const WorkCategory& c = *norms().find(QStringLiteral("III"));
    const qint64 from = QDateTime(QDate(2010, 4, 7), QTime(12, 2), Qt::UTC).toMSecsSinceEpoch();
    QString error;
    const auto d = assessSession(db, **row, (*row)->notes, norms(), {c, from, std::nullopt}, &error);
    ASSERT_TRUE(d) << error.toStdString();
    // The chart's trace: the two readings of the period, in time order.
    const auto& trace = d->assessment.trace.stretches();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].fromMs, from);
    EXPECT_EQ(trace[1].fromMs, from + 60'000);
    EXPECT_GT(trace[1].max, trace[0].max);
    EXPECT_EQ(d->assessment.all.count, 2);
    EXPECT_EQ(d->assessment.all.fromMs, from);
    EXPECT_TRUE(d->periodChosen);
    EXPECT_EQ(d->normsSource, norms().source);
    EXPECT_TRUE(d->program.startsWith("tns-monitor "));
}

// Every hour asked for: a long session's hourly table runs on over pages,
// the whole period last, and every page says which of how many it is.
TEST(ProtocolDocument, ManyHoursRunOnOverNumberedPages)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    auto input = std::make_shared<archive::AssessInput>();
    const qint64 t0 = QDateTime(QDate(2026, 3, 2), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    for (int m = 0; m < 100 * 60; m += 10)
        input->samples.push_back(assessSampleOf(t0 + m * 60'000LL, {500, 250, 300}));
    archive::SessionRow row;
    row.id = 7;
    ProtocolData d = assessSession(row, {}, input, norms(), {*norms().find(QStringLiteral("IIа")), {}, {}});
    ASSERT_EQ(d.assessment.hours.size(), 100u);
    d.everyHour = true;
    QTemporaryDir dir;
    const QString pdf = dir.filePath("p.pdf");
    QString error;
    ASSERT_TRUE(writeProtocolPdf(pdf, d, &error)) << error.toStdString();
    const QString t = pdfText(pdf);
    // Every page says which of how many it is, each once.
    const auto [pages, of] = pageNumbers(t);
    ASSERT_GE(of, 4); // 101 rows of 45 a page after the first
    ASSERT_EQ(pages.size(), of);
    for (int i = 0; i < of; ++i)
        EXPECT_EQ(pages[i], i + 1);
    for (const char* want : {"02.03 00:00", "06.03 03:00", "Весь период", "Протокол проверил", "сеанс № 7"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(want))) << want;
    EXPECT_LT(t.indexOf("06.03 03:00"), t.indexOf("Весь период"));
    // The whole period over days is from and to its dates, not two times of day.
    EXPECT_TRUE(QRegularExpression("Весь период\\s+02\\.03\\.26\\s+06\\.03\\.26").match(t).hasMatch())
        << t.mid(t.indexOf("Весь период"), 80).toStdString();
}

// Longer than two days, the table is by days: 120 days every 5 minutes fit
// a few pages, each day one row holding its readings; two days keep their
// hours.
TEST(ProtocolDocument, ALongPeriodIsTabledByDays)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const qint64 t0 = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const auto protocol = [&](int days) {
        auto input = std::make_shared<archive::AssessInput>();
        for (qint64 m = 0; m < days * 24 * 60; m += 5)
            input->samples.push_back(assessSampleOf(t0 + m * 60'000, {500, 250, std::uint16_t(290 + m % 60)}));
        archive::SessionRow row;
        row.id = 8;
        return assessSession(row, {}, input, norms(), {*norms().find(QStringLiteral("IIа")), {}, {}});
    };
    QTemporaryDir dir;
    QString error;
    const ProtocolData year = protocol(120);
    ASSERT_EQ(year.assessment.days.size(), 120u);
    EXPECT_EQ(year.assessment.days[5].count, 288);
    ASSERT_TRUE(writeProtocolPdf(dir.filePath("days.pdf"), year, &error)) << error.toStdString();
    const QString t = pdfText(dir.filePath("days.pdf"));
    const auto [pages, of] = pageNumbers(t);
    EXPECT_GE(of, 3); // 121 rows
    EXPECT_LE(of, 6);
    EXPECT_EQ(pages.size(), of);
    for (const char* want : {"по суткам", "Сутки", "01.01.2026", "30.04.2026", "Весь период", "Протокол проверил"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(want))) << want;
    EXPECT_FALSE(t.contains(QStringLiteral("01.01 05:00")));
    EXPECT_LT(t.indexOf("30.04.2026"), t.indexOf("Весь период"));

    const ProtocolData two = protocol(2);
    ASSERT_TRUE(writeProtocolPdf(dir.filePath("hours.pdf"), two, &error)) << error.toStdString();
    const QString h = pdfText(dir.filePath("hours.pdf"));
    EXPECT_TRUE(h.contains(QStringLiteral("по часам")));
    EXPECT_TRUE(h.contains(QStringLiteral("02.01 23:00")));
    EXPECT_FALSE(h.contains(QStringLiteral("Сутки")));
}

// A session cut short says so on the protocol's first page, and how; one
// that came to its end, or is still being written, says nothing of it.
TEST(ProtocolDocument, ASessionCutShortSaysHowItEnded)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    auto input = std::make_shared<archive::AssessInput>();
    const qint64 t0 = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();
    for (int m = 0; m < 60; m += 1)
        input->samples.push_back(assessSampleOf(t0 + m * 60'000LL, {500, 250, 300}));
    struct Case {
        bool ended;
        std::optional<archive::EndReason> reason;
        const char* says; // nullptr: nothing
    };
    const Case cases[] = {
        {true, archive::EndReason::Completed, nullptr},
        {false, std::nullopt, nullptr},
        {true, archive::EndReason::MeterLost, "Измерения прерваны: прибор перестал отвечать"},
        {true, archive::EndReason::Stopped, "Измерения прерваны: остановлены пользователем"},
        {true, archive::EndReason::Signal, "Измерения прерваны: программа остановлена сигналом"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says ? c.says : "nothing");
        archive::SessionRow row;
        row.id = 3;
        row.ended = c.ended;
        row.endReason = c.reason;
        const ProtocolData d = assessSession(row, {}, input, norms(), {*norms().find(QStringLiteral("IIа")), {}, {}});
        QTemporaryDir dir;
        const QString pdf = dir.filePath("p.pdf");
        QString error;
        ASSERT_TRUE(writeProtocolPdf(pdf, d, &error)) << error.toStdString();
        const QString t = pdfText(pdf).simplified();
        EXPECT_EQ(t.contains("Окончание измерений"), c.says != nullptr);
        EXPECT_EQ(t.contains("прерваны"), c.says != nullptr);
        if (c.says) {
            EXPECT_TRUE(t.contains(QString::fromUtf8(c.says))) << t.left(3000).toStdString();
        }
    }
}
