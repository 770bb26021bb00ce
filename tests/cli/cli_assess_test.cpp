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

// Holds one child run: its exit code and both output streams decoded as UTF-8, so tests compare
// Cyrillic text as QStrings.
struct CliRun {
    int exitCode = -1;
    QString out, err;
};

// Each test gets a new temporary directory with an archive of one completed session of four
// readings and a laboratory settings file. The CLI then runs as a child process against that
// archive, with its config home pointed into the same directory.
class CliAssessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the directory could not be made, every path below would point nowhere, so the test
        // stops here.
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath("archive.sqlite");
        // The archive is created here, before any CLI run, so the child only ever opens an
        // existing file.
        Database db(*parseLocation(file_));
        ASSERT_TRUE(db.open()) << db.errorText().toStdString();
        // 2 March 2026 at 10:59:30, 11:00:00, 11:00:30, 11:01:00 local (UTC+3).
        // Words 500/250/300 give ТНС 21.95, 500/250/200 give 18.95.
        const qint64 start = 1'772'438'370'000; // 2026-03-02T07:59:30Z
        // A moment is milliseconds since the epoch plus an offset in seconds: 3 * 3600 = 10800 s
        // is the UTC+3 above. Port, meter type and computer come back word for word in the
        // protocol's technical line.
        SessionInfo info;
        info.start = {start, 3 * 3600};
        info.port = QStringLiteral("COM3");
        info.meterType = 24;
        info.computer = QStringLiteral("lab-pc");
        // All inserts go in one transaction, committed before any child process opens the file.
        ASSERT_TRUE(db.begin());
        const auto id = db.insertSession(info);
        ASSERT_TRUE(id);
        const Words words[] = {{500, 250, 300}, {500, 250, 300}, {500, 250, 200}, {500, 250, 200}};
        // Reading i is taken at start + 30000·i ms, so the four readings are 0, 30, 60 and 90 s
        // after the start.
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(db.insertMeasurement(*id, i, {{start + 30'000LL * i, 3 * 3600}, words[i]}));
        // The session closes with 4 rows at the last reading's moment. The assessments below still
        // let that reading stand 30 s, so every period ends half a minute later.
        ASSERT_TRUE(db.updateSession(*id, 4, Moment{start + 90'000, 3 * 3600}, true, EndReason::Completed));
        ASSERT_TRUE(db.commit());
        // QFile does not create missing directories, so the config path must exist before
        // setLaboratory writes into it.
        ASSERT_TRUE(QDir().mkpath(dir_.filePath("config/tns-monitor")));
        // These keys feed the protocol's header and the approver's signature line, both checked in
        // the signable-protocol test.
        setLaboratory("name=ИЛ ООО «Проба»\naddress=г. Тула, ул. Садовая, 5\naccreditation=RA.RU.21АБ01\n"
                      "approver=Петров П. П.\napprover_position=Руководитель ИЛ\n");
    }

    // The [laboratory] group of the settings file tns-cli reads.
    void setLaboratory(const char* lines)
    {
        // This path lies under the XDG_CONFIG_HOME that run() sets, so the child reads this file
        // and not the user's.
        QFile conf(dir_.filePath("config/tns-monitor/tns-monitor.conf"));
        // Truncate makes each call replace the whole group; the refusal test relies on a group
        // that holds just one key.
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conf.write(QByteArray("[laboratory]\n") + lines);
    }

    // Extracts a report's text with pdftotext, writing to stdout ("-").
    QString pdfText(const QString& pdf)
    {
        QProcess text;
        text.start(QStandardPaths::findExecutable("pdftotext"), {"-layout", pdf, "-"});
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(text.waitForFinished(30000));
        // A sentence may wrap: its words then stand apart by a line's end and indent.
        return QString::fromUtf8(text.readAllStandardOutput()).simplified();
    }

    // Runs the built CLI with --archive and the fixture's file put before the given arguments, and
    // returns once it exits or 60 s pass.
    CliRun run(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The user's own norm file stays out of it; a test may put one here.
        env.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
        // A fixed locale, so the child's output does not depend on the machine running the tests.
        env.insert("LC_ALL", "ru_RU.UTF-8");
        p.setProcessEnvironment(env);
        p.start(TNS_CLI_PATH, QStringList{"--archive", file_} + args);
        // On a timeout this is reported and whatever the child wrote so far is still returned.
        EXPECT_TRUE(p.waitForFinished(60000)) << args.join(' ').toStdString();
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // The laboratory's own norm file, beside the settings file in the child's config directory.
    QString labNorms() const { return dir_.filePath("config/tns-monitor/tns-norms.json"); }

    QTemporaryDir dir_;
    QString file_;
};

// The CSV header ends in CRLF. Tests compare whole outputs, so the row constants must match byte
// for byte.
const char kHead[] = "period,start,end,count,tns_twa,tns_min,tns_max,minutes_above,verdict,covered_minutes,"
                     "tns_meter_twa,left_out,wet_bulb\r\n";
// By the meter's formula (--wet-bulb meter). Each reading stands 30 s.
// 10:59:30 in hour 10; hour 11 holds 21.95, 18.95, 18.95: mean 19.95; all
// four: 20.45; printed to a tenth. Above 21.8 (category III): the two
// 21.95s, half a minute each.
const char kHour10[] = "2026-03-02T10:00:00,2026-03-02T10:59:30,2026-03-02T11:00:00,1,22.0,22.0,22.0,0.5,"
                       "превышает допустимую величину,0.5,,,\r\n";
// Hour 11 holds three readings: 1.5 covered minutes. Only its first 21.95 lies above the bound,
// giving 0.5 minutes above. The last three fields stay empty on hour rows.
const char kHour11[] =
    "2026-03-02T11:00:00,2026-03-02T11:00:00,2026-03-02T11:01:30,3,20.0,19.0,22.0,0.5,соответствует,1.5,,,\r\n";
// Four readings of 0.5 min each give 2.0 covered minutes, and both 21.95s give 1.0 above. With the
// meter's wet bulb, tns_meter_twa equals tns_twa (20.5), and left_out is 0.
const char kAll[] =
    "all,2026-03-02T10:59:30,2026-03-02T11:01:30,4,20.5,19.0,22.0,1.0,соответствует,2.0,20.5,0,meter\r\n";

// Assess writes one row per clock hour, then the whole.
TEST_F(CliAssessTest, AssessPrintsTheHoursAndTheWhole)
{
    // The archive has one session, so "latest" and "1" name the same one.
    const CliRun r = run({"archive", "assess", "latest", "--category", "III", "--wet-bulb", "meter"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out,
              QString::fromUtf8(kHead) + QString::fromUtf8(kHour10) + QString::fromUtf8(kHour11)
                  + QString::fromUtf8(kAll));

    // A period: hour 11 alone, which is then also the whole.
    const CliRun p =
        run({"archive", "assess", "1", "--category", "III", "--from", "2026-03-02 11:00", "--wet-bulb", "meter"});
    // --from 11:00 drops the 10:59:30 reading, so hour 11 is all that is left, and the "all" row
    // repeats its numbers.
    ASSERT_EQ(p.exitCode, 0) << p.err.toStdString();
    EXPECT_EQ(p.out,
              QString::fromUtf8(kHead) + QString::fromUtf8(kHour11)
                  + "all,2026-03-02T11:00:00,2026-03-02T11:01:30,3,20.0,19.0,22.0,0.5,соответствует,1.5,"
                    "20.0,0,meter\r\n");

    // Latin letters for Cyrillic ones: IIа is 20.5–25.1, and 20.45 prints as 20.5.
    const CliRun latin = run({"archive", "assess", "1", "--category", "IIa", "--wet-bulb", "meter"});
    // With the upper bound at 25.1, neither 21.95 lies above it, so minutes_above is 0.0.
    ASSERT_EQ(latin.exitCode, 0) << latin.err.toStdString();
    EXPECT_TRUE(latin.out.endsWith(",20.5,19.0,22.0,0.0,соответствует,2.0,20.5,0,meter\r\n"))
        << latin.out.toStdString();
}

// By default the wet bulb is the psychrometer's: 17.95 °C at 25 °C and
// 50 %, so ТНС 21.56 and 18.56, mean 20.06; the meter's mean beside it.
TEST_F(CliAssessTest, AssessByTheNormsMethodSaysHowAndWhenNoVerdict)
{
    // With no --wet-bulb the psychrometric method is used, at 1013.25 hPa when no pressure is
    // given. The meter's mean, 20.5, still fills tns_meter_twa.
    const CliRun r = run({"archive", "assess", "1", "--category", "III"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith("all,2026-03-02T10:59:30,2026-03-02T11:01:30,4,20.1,18.6,21.6,0.0,соответствует,2.0,"
                               "20.5,0,psychrometric 1013.25 hPa\r\n"))
        << r.out.toStdString();
    // A pressure entered in mmHg comes back in hPa in the method column: 745 mmHg prints as 993.25
    // hPa.
    const CliRun mm = run({"archive", "assess", "1", "--category", "III", "--pressure", "745 mmHg"});
    EXPECT_TRUE(mm.out.endsWith(",psychrometric 993.25 hPa\r\n")) << mm.out.toStdString();
    // One reading: the numbers, and why there is no verdict.
    const CliRun one = run({"archive", "assess", "1", "--category", "III", "--from", "2026-03-02 11:00:40"});
    // --from 11:00:40 leaves only the 11:01:00 reading. The exit is still 0, and the verdict field
    // says why there is no verdict. It holds commas, so CSV quotes it.
    ASSERT_EQ(one.exitCode, 0) << one.err.toStdString();
    EXPECT_TRUE(one.out.contains(",\"данных недостаточно для заключения: одно измерение; нужны измерения в начале, "
                                 "середине и конце периода\","))
        << one.out.toStdString();
    // An unknown wet-bulb method, and a pressure given as a bare 7, are both refused with exit 2.
    for (const QStringList& bad : {QStringList{"--wet-bulb", "sling"}, QStringList{"--pressure", "7"}})
        EXPECT_EQ(run(QStringList{"archive", "assess", "1", "--category", "III"} + bad).exitCode, 2)
            << bad.join(' ').toStdString();
}

TEST_F(CliAssessTest, UnknownCategoryOrSessionExitsTwo)
{
    // Each case must be refused with exit 2. Among them are category IV, no category at all,
    // session 7 (only session 1 exists) and a --from that is not a time.
    const QStringList cases[] = {
        {"archive", "assess", "1", "--category", "IV"},
        {"archive", "assess", "1"},
        {"archive", "assess", "7", "--category", "III"},
        {"archive", "assess", "1", "--category", "III", "--from", "yesterday"},
        {"archive", "report", "1", "--category", "III"},
        {"archive", "export", "1", "--category", "III"},
        {"archive", "assess", "1", "--category", "III", "--customer", "АО"},
        {"archive", "report", "1", "--category", "III", "--output", "p.pdf", "--season", "summer"},
        {"archive", "report", "1", "--category", "III", "--output", "p.pdf", "--height", "высоко"},
        {"archive", "report", "1", "--category", "III", "--output", "p.pdf", "--instrument", "9"},
        {"archive", "list", "--serial", "1"},
        {"archive", "instruments", "add", "--name", "ТНС"},
        {"archive", "instruments", "edit", "1"},
        {"archive", "instruments", "add", "--name", "ТНС", "--serial", "1", "--valid-until", "31.01.2026"},
    };
    for (const QStringList& args : cases) {
        const CliRun r = run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        // A refused command writes nothing to stdout, so a script reading the CSV never gets half
        // a table.
        EXPECT_EQ(r.out, "") << args.join(' ').toStdString();
    }
}

TEST_F(CliAssessTest, ALabsNormFileReplacesTheShippedOneAndADamagedOneIsSaid)
{
    QFile lab(labNorms());
    ASSERT_TRUE(lab.open(QIODevice::WriteOnly));
    // A norm with the single category "Л", bounded 20 to 20.5. The mean of 20.06 prints as 20.1
    // and lies inside, while both 21.95 readings lie above: 1.0 minute above.
    lab.write(R"({"format": 1, "title": "T", "quantity": "Q", "unit": "°C", "source": "лаборатория",
                 "categories": [{"code": "Л", "energy": "—", "lower": 20, "upper": 20.5}]})");
    lab.close();
    const CliRun own = run({"archive", "assess", "1", "--category", "Л"});
    ASSERT_EQ(own.exitCode, 0) << own.err.toStdString();
    EXPECT_TRUE(own.out.contains(",20.1,18.6,21.6,1.0,соответствует,2.0,20.5,0,")) << own.out.toStdString();
    // The lab's file replaces the shipped norms rather than adding to them, so category III is now
    // unknown.
    EXPECT_EQ(run({"archive", "assess", "1", "--category", "III"}).exitCode, 2);

    ASSERT_TRUE(lab.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lab.write("{ not json");
    lab.close();
    // A file that cannot be parsed is set aside. The shipped norms are used (exit 0, the default
    // III result), and stderr names the file.
    const CliRun damaged = run({"archive", "assess", "1", "--category", "III"});
    EXPECT_EQ(damaged.exitCode, 0);
    EXPECT_TRUE(damaged.out.endsWith(",20.1,18.6,21.6,0.0,соответствует,2.0,20.5,0,psychrometric 1013.25 hPa\r\n"))
        << damaged.out.toStdString();
    EXPECT_TRUE(damaged.err.contains(labNorms())) << damaged.err.toStdString();
    EXPECT_TRUE(damaged.err.contains("не JSON")) << damaged.err.toStdString();
}

TEST_F(CliAssessTest, ReportIsAPdfWhoseTextHoldsTheAssessment)
{
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QString pdf = dir_.filePath("p.pdf");
    // Hidden files are listed too, so a temporary file left behind by the report would show in the
    // comparison below.
    const QStringList before = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
    const CliRun r =
        run({"archive", "report", "latest", "--category", "III", "--wet-bulb", "meter", "--output", pdf, "--place",
             "ООО «Литейный завод», г. Тула", "--workplace", "Плавильщик", "--operator", "Иванова А. П."});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QProcess text;
    text.start(pdftotext, {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString t = QString::fromUtf8(text.readAllStandardOutput());
    // Each fragment is looked for in whitespace-collapsed text, so a line break inside the PDF
    // text cannot hide it.
    for (const char* want : {"ПРОТОКОЛ",
                             "ООО «Литейный завод», г. Тула",
                             "Плавильщик",
                             "Иванова А. П.",
                             "02.03.2026 10:59:30",
                             "III (более 290 Вт)",
                             "18,0–21,8 °C",
                             "СанПиН 2.2.4.3359-16",
                             "20,5 °C соответствует",
                             "02.03 10:00",
                             "02.03 11:00",
                             "20,0",
                             "22,0",
                             "19,0",
                             "0,5",
                             "tвл — по формуле прибора",
                             "охвачено измерениями 2,0 мин из 2,0 мин; пропусков нет",
                             "не учтено: 0",
                             "не подтверждены",
                             "Весь период",
                             "класс условий труда не определяется: в нормах нет таблицы классов",
                             "tns-monitor",
                             "Страница 1 из",
                             "Число измерений"})
        // A sentence may wrap: its words then stand apart by a line's end and indent.
        EXPECT_TRUE(t.simplified().contains(QString::fromUtf8(want))) << want;
    // Written through a temporary file that is renamed into place: nothing else is left.
    QStringList after = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
    // Only the report itself may be new in the directory.
    after.removeOne("p.pdf");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(QFileInfo::exists(pdf));

    // By the norm's method: how tвл was had, at the pressure as entered, the
    // meter's mean beside it, the conditions confirmed.
    const CliRun norm = run({"archive", "report", "1", "--category", "III", "--output", pdf, "--pressure", "760 mmHg",
                             "--conditions-confirmed"});
    ASSERT_EQ(norm.exitCode, 0) << norm.err.toStdString();
    // Without -layout this time; the text is collapsed anyway, so only the words matter.
    text.start(pdftotext, {pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString n = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    for (const char* want : {"20,1 °C соответствует", "психрометрической формуле", "760,0 мм рт. ст.",
                             "по формуле прибора (для сведения): 20,5 °C", "подтверждены оператором"})
        EXPECT_TRUE(n.contains(QString::fromUtf8(want))) << want << "\n" << n.toStdString();

    // Nowhere to write: exit 4, no file.
    const QString nowhere = dir_.filePath("missing/p.pdf");
    // The parent directory does not exist, so writing fails: exit 4 and no file at the path.
    EXPECT_EQ(run({"archive", "report", "1", "--category", "III", "--output", nowhere}).exitCode, 4);
    EXPECT_FALSE(QFileInfo::exists(nowhere));
}

// A protocol a laboratory signs: every part it must hold, the instrument
// from the registry with its verification run out before the measurements,
// and its number, kept on a reprint and counted on for a new edition.
TEST_F(CliAssessTest, ReportIsALaboratorysSignableProtocolWithItsNumber)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // The instrument's verification ends before the session's day, so it is listed as expired and
    // flagged in the report below.
    const CliRun added = run({"archive", "instruments", "add", "--name", "ТНС-Мониторинг-02", "--serial", "0457",
                              "--certificate", "С-ГЧ/01-2025/77", "--valid-until", "2026-02-28", "--error", "±0,5 °C"});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    // A successful add prints the new instrument's id and nothing else.
    EXPECT_EQ(added.out, "1\n");
    const CliRun listed = run({"archive", "instruments"});
    // The error field holds a comma, so CSV quotes it.
    EXPECT_EQ(listed.out,
              "id,name,serial,certificate,valid_until,error,expired\r\n"
              "1,ТНС-Мониторинг-02,0457,С-ГЧ/01-2025/77,2026-02-28,\"±0,5 °C\",yes\r\n");
    // The same instrument twice is refused.
    EXPECT_EQ(run({"archive", "instruments", "add", "--name", "ТНС-Мониторинг-02", "--serial", "0457"}).exitCode, 2);

    const QString pdf = dir_.filePath("p.pdf");
    // Every field a signable protocol needs, plus the registered instrument 1.
    const QStringList details = {"--output",
                                 pdf,
                                 "--category",
                                 "IIб",
                                 "--customer",
                                 "АО «Литейный завод»",
                                 "--place",
                                 "г. Тула, ул. Заводская, 1, цех 2",
                                 "--workplace",
                                 "Плавильщик",
                                 "--operator",
                                 "Иванова А. П.",
                                 "--operator-position",
                                 "инженер-эколог",
                                 "--checked-by",
                                 "Сидоров С. С.",
                                 "--checked-position",
                                 "ведущий инженер",
                                 "--height",
                                 "1,5",
                                 "--season",
                                 "cold",
                                 "--outside-air",
                                 "-7.5",
                                 "--instrument",
                                 "1"};
    const CliRun r = run(QStringList{"archive", "report", "1"} + details);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // An expired instrument only warns on stderr; the report is still written.
    EXPECT_TRUE(r.err.contains("действительна до 28.02.2026; на дату измерений 02.03.2026 прибор не поверен"))
        << r.err.toStdString();
    const QString t = pdfText(pdf);
    const char* const fields[] = {
        "ИЛ ООО «Проба»", "Адрес: г. Тула, ул. Садовая, 5", "Аттестат аккредитации № RA.RU.21АБ01",
        "ПРОТОКОЛ № 1 измерений", "Заказчик АО «Литейный завод»",
        "Место измерений (адрес) г. Тула, ул. Заводская, 1, цех 2", "Рабочее место Плавильщик",
        "Дата измерений 02.03.2026", "Первое измерение 02.03.2026 10:59:30", "Последнее измерение 02.03.2026 11:01:00",
        // The period ends half a minute after the last reading, and says why.
        "02.03.2026 10:59:30 — 02.03.2026 11:01:30; каждое измерение действует до следующего, последнее — 0,5 мин",
        "Дата протокола", "Примечание не указано", "Прибор ТНС-Мониторинг-02, зав. № 0457",
        "свидетельство о поверке № С-ГЧ/01-2025/77, действительно до 28.02.2026", "Погрешность (заявленная) ±0,5 °C",
        "ПОВЕРКА ИСТЕКЛА", "Метод измерений МУК 4.3.2756-10", "СанПиН 2.2.4.3359-16",
        "Категория работ IIб (233–290 Вт)", "психрометрической формуле", "Высота точки измерений 1,5 м",
        "Период года холодный", "Температура наружного воздуха −7,5 °C", "не подтверждены",
        "WBGT = 0,7·tвл + 0,2·tш + 0,1·tв", "Минимум", "Максимум", "Минут выше 23,9", "5. Заключение",
        "правило принятия решения: средняя по времени величина ТНС-индекса, округлённая до 0,1 °C",
        "заявленная погрешность прибора ±0,5 °C указана для сведения", "на дату измерений 02.03.2026 прибор не поверен",
        "Измерения провёл: инженер-эколог Иванова А. П. (подпись)",
        "Протокол проверил: ведущий инженер Сидоров С. С. (подпись)",
        "Протокол утвердил: Руководитель ИЛ Петров П. П. (подпись)",
        "Технические сведения: сеанс архива № 1 (измерения в реальном времени); тип прибора 24; порт COM3; "
        "компьютер lab-pc"};
    // The lab's details, the customer, place, people, instrument, method, conclusion and
    // signatures must all appear.
    for (const char* want : fields)
        EXPECT_TRUE(t.contains(QString::fromUtf8(want))) << want << "\n" << t.toStdString();
    // No abbreviation that reads two ways, and no program internals outside their line.
    for (const char* never : {"Мин.", "Тип прибора", "Компьютер"})
        EXPECT_FALSE(t.contains(QString::fromUtf8(never))) << never;
    // The conclusion and the signatures stand on one page.
    const QStringList pages = t.split(QChar('\f'));
    EXPECT_TRUE(std::any_of(pages.begin(), pages.end(), [](const QString& p) {
        return p.contains("5. Заключение") && p.contains("Протокол утвердил");
    }));

    // A reprint, with the details now kept with the session: the same number.
    const CliRun again = run({"archive", "report", "1", "--category", "IIб", "--output", pdf});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    const QString reprint = pdfText(pdf);
    EXPECT_TRUE(reprint.contains("ПРОТОКОЛ № 1 измерений")) << reprint.toStdString();
    EXPECT_TRUE(reprint.contains("Иванова А. П.")) << reprint.toStdString();
    // A new edition keeps the number and says which.
    ASSERT_EQ(run({"archive", "report", "1", "--category", "IIб", "--output", pdf, "--new-edition"}).exitCode, 0);
    EXPECT_TRUE(pdfText(pdf).contains("ПРОТОКОЛ № 1 (изм. 1)"));
    // Renewing the verification in the registry leaves the session's instrument as it was.
    ASSERT_EQ(run({"archive", "instruments", "edit", "1", "--valid-until", "2027-02-28"}).exitCode, 0);
    ASSERT_EQ(run({"archive", "report", "1", "--category", "IIб", "--output", pdf}).exitCode, 0);
    const QString kept = pdfText(pdf);
    EXPECT_TRUE(kept.contains("ПРОТОКОЛ № 1 (изм. 1)"));
    EXPECT_TRUE(kept.contains("ПОВЕРКА ИСТЕКЛА"));
}

// A protocol nobody could sign is not written: what is missing is said,
// exit 2, no file, no number given.
TEST_F(CliAssessTest, ReportWithoutARequiredFieldIsRefused)
{
    const QString pdf = dir_.filePath("p.pdf");
    // Neither --workplace nor --operator is given, so the first case lacks both.
    const QStringList base = {"archive", "report", "1", "--category", "III", "--output", pdf};
    const QStringList people = {"--workplace", "Плавильщик", "--operator", "Иванова А. П."};
    // One refusal: its arguments, the laboratory group to write first, and a fragment of stderr
    // that lists what is missing.
    struct Case {
        QStringList args;
        const char* lab;
        const char* said;
    } cases[] = {
        {base, "name=ИЛ\n", "рабочее место, кто провёл измерения"},
        {base + QStringList{"--workplace", "Плавильщик"}, "name=ИЛ\n", "кто провёл измерения"},
        {base + people, "address=г. Тула\n", "название лаборатории"},
    };
    for (const Case& c : cases) {
        // setLaboratory truncates the file, so each case sees only its own laboratory keys.
        setLaboratory(c.lab);
        const CliRun r = run(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.said;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
        // A refused report leaves no file at the output path.
        EXPECT_FALSE(QFileInfo::exists(pdf)) << c.said;
    }
    // After all the refusals, session 1 still has no protocol, so no number was used up.
    Database db(*parseLocation(file_));
    ASSERT_TRUE(db.open());
    const auto row = db.session(1);
    ASSERT_TRUE(row && *row);
    EXPECT_FALSE((*row)->protocol.has_value());
}

} // namespace
