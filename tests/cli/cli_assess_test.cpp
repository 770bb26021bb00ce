// archive assess and archive report on a session written here, whose
// assessment is worked out by hand below.

#include "archive/database.h"
#include "archive/location.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace tns;
using namespace tns::archive;

struct CliRun {
    int exitCode = -1;
    QString out, err;
};

class CliAssessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath("archive.sqlite");
        Database db(*parseLocation(file_));
        ASSERT_TRUE(db.open()) << db.errorText().toStdString();
        // 2 March 2026 at 10:59:30, 11:00:00, 11:00:30, 11:01:00 local (UTC+3).
        // Words 500/250/300 give ТНС 21.95, 500/250/200 give 18.95.
        const qint64 start = 1'772'438'370'000; // 2026-03-02T07:59:30Z
        SessionInfo info;
        info.start = {start, 3 * 3600};
        info.port = QStringLiteral("COM3");
        info.meterType = 24;
        info.computer = QStringLiteral("lab-pc");
        ASSERT_TRUE(db.begin());
        const auto id = db.insertSession(info);
        ASSERT_TRUE(id);
        const Words words[] = {{500, 250, 300}, {500, 250, 300}, {500, 250, 200}, {500, 250, 200}};
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(db.insertMeasurement(*id, i, {{start + 30'000LL * i, 3 * 3600}, words[i]}));
        ASSERT_TRUE(db.updateSession(*id, 4, Moment{start + 90'000, 3 * 3600}, true));
        ASSERT_TRUE(db.commit());
        ASSERT_TRUE(QDir().mkpath(dir_.filePath("config/tns-monitor")));
    }

    CliRun run(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The user's own norm file stays out of it; a test may put one here.
        env.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
        env.insert("LC_ALL", "ru_RU.UTF-8");
        p.setProcessEnvironment(env);
        p.start(TNS_CLI_PATH, QStringList{"--archive", file_} + args);
        EXPECT_TRUE(p.waitForFinished(60000)) << args.join(' ').toStdString();
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    QString labNorms() const { return dir_.filePath("config/tns-monitor/tns-norms.json"); }

    QTemporaryDir dir_;
    QString file_;
};

const char kHead[] = "period,start,end,count,tns_twa,tns_min,tns_max,minutes_above,verdict\r\n";
// Median gap 30 s. 10:59:30 weighs 30 s in hour 10; hour 11 holds 21.95,
// 18.95, 18.95 for 30 s each: mean 19.95; all four: 20.45. Above 21.8
// (category III): the two 21.95s, half a minute each.
const char kHour10[] = "2026-03-02T10:00:00,2026-03-02T10:59:30,2026-03-02T11:00:00,1,21.95,21.95,21.95,0.5,"
                       "превышает допустимую величину\r\n";
const char kHour11[] =
    "2026-03-02T11:00:00,2026-03-02T11:00:00,2026-03-02T11:01:30,3,19.95,18.95,21.95,0.5,соответствует\r\n";
const char kAll[] = "all,2026-03-02T10:59:30,2026-03-02T11:01:30,4,20.45,18.95,21.95,1.0,соответствует\r\n";

TEST_F(CliAssessTest, AssessPrintsTheHoursAndTheWhole)
{
    const CliRun r = run({"archive", "assess", "latest", "--category", "III"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out,
              QString::fromUtf8(kHead) + QString::fromUtf8(kHour10) + QString::fromUtf8(kHour11)
                  + QString::fromUtf8(kAll));

    // A period: hour 11 alone, which is then also the whole.
    const CliRun p = run({"archive", "assess", "1", "--category", "III", "--from", "2026-03-02 11:00"});
    ASSERT_EQ(p.exitCode, 0) << p.err.toStdString();
    EXPECT_EQ(
        p.out,
        QString::fromUtf8(kHead) + QString::fromUtf8(kHour11)
            + QString::fromUtf8(kHour11).replace("2026-03-02T11:00:00,2026-03-02T11:00:00", "all,2026-03-02T11:00:00"));

    // Latin letters for Cyrillic ones: IIа is 20.5–25.1, and 20.45 is below.
    const CliRun latin = run({"archive", "assess", "1", "--category", "IIa"});
    ASSERT_EQ(latin.exitCode, 0) << latin.err.toStdString();
    EXPECT_TRUE(latin.out.endsWith(",20.45,18.95,21.95,0.0,ниже допустимой величины\r\n")) << latin.out.toStdString();
}

TEST_F(CliAssessTest, UnknownCategoryOrSessionExitsTwo)
{
    const QStringList cases[] = {
        {"archive", "assess", "1", "--category", "IV"},
        {"archive", "assess", "1"},
        {"archive", "assess", "7", "--category", "III"},
        {"archive", "assess", "1", "--category", "III", "--from", "yesterday"},
        {"archive", "report", "1", "--category", "III"},
        {"archive", "export", "1", "--category", "III"},
    };
    for (const QStringList& args : cases) {
        const CliRun r = run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_EQ(r.out, "") << args.join(' ').toStdString();
    }
}

TEST_F(CliAssessTest, ALabsNormFileReplacesTheShippedOneAndADamagedOneIsSaid)
{
    QFile lab(labNorms());
    ASSERT_TRUE(lab.open(QIODevice::WriteOnly));
    lab.write(R"({"format": 1, "title": "T", "quantity": "Q", "unit": "°C", "source": "лаборатория",
                 "categories": [{"code": "Л", "energy": "—", "lower": 20, "upper": 20.5}]})");
    lab.close();
    const CliRun own = run({"archive", "assess", "1", "--category", "Л"});
    ASSERT_EQ(own.exitCode, 0) << own.err.toStdString();
    EXPECT_TRUE(own.out.endsWith(",20.45,18.95,21.95,1.0,соответствует\r\n")) << own.out.toStdString();
    EXPECT_EQ(run({"archive", "assess", "1", "--category", "III"}).exitCode, 2);

    ASSERT_TRUE(lab.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lab.write("{ not json");
    lab.close();
    const CliRun damaged = run({"archive", "assess", "1", "--category", "III"});
    EXPECT_EQ(damaged.exitCode, 0);
    EXPECT_TRUE(damaged.out.endsWith(QString::fromUtf8(kAll))) << damaged.out.toStdString();
    EXPECT_TRUE(damaged.err.contains(labNorms())) << damaged.err.toStdString();
    EXPECT_TRUE(damaged.err.contains("не JSON")) << damaged.err.toStdString();
}

TEST_F(CliAssessTest, ReportIsAPdfWhoseTextHoldsTheAssessment)
{
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QString pdf = dir_.filePath("p.pdf");
    const QStringList before = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
    const CliRun r = run({"archive", "report", "latest", "--category", "III", "--output", pdf, "--place",
                          "ООО «Литейный завод», г. Тула", "--workplace", "Плавильщик", "--operator", "Иванова А. П."});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QProcess text;
    text.start(pdftotext, {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString t = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* want : {"ПРОТОКОЛ",
                             "ООО «Литейный завод», г. Тула",
                             "Плавильщик",
                             "Иванова А. П.",
                             "02.03.2026 10:59:30",
                             "III (более 290 Вт)",
                             "18,0–21,8 °C",
                             "СанПиН 2.2.4.3359-16",
                             "20,45 °C соответствует",
                             "02.03 10:00",
                             "02.03 11:00",
                             "19,95",
                             "21,95",
                             "18,95",
                             "0,5",
                             "Весь период",
                             "класс условий труда не определяется: в нормах нет таблицы классов",
                             "tns-monitor",
                             "Страница 1 из",
                             "Число измерений"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(want))) << want;
    // Written through a temporary file that is renamed into place: nothing else is left.
    QStringList after = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
    after.removeOne("p.pdf");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(QFileInfo::exists(pdf));

    // Nowhere to write: exit 4, no file.
    const QString nowhere = dir_.filePath("missing/p.pdf");
    EXPECT_EQ(run({"archive", "report", "1", "--category", "III", "--output", nowhere}).exitCode, 4);
    EXPECT_FALSE(QFileInfo::exists(nowhere));
}

} // namespace
