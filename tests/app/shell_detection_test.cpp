// The meter's detection as the main window runs it: the link thread
// searches the simulated ports, the detection timer takes the link over and
// asks the type, and the status bar and Start show the answer; a meter that
// goes silent and comes back on another port is found again, and the reason
// a run ended stays in the status bar until the meter is back.

#include "app/detection.h"
#include "app/form_main.h"
#include "core/download_progress.h"
#include "core/status_texts.h"
#include "run/live_run.h"
#include "support/line_holder.h"
#include "support/main_window_harness.h"
#include "support/sim_harness.h"
#include "ui/common/resources.h"
#include "ui/live/live_page.h"
#include "ui/logger/logger_page.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

#include <unistd.h>

namespace {

const QString kReady = QStringLiteral("Для начала работы нажмите старт");
const QString kNoAnswer = QStringLiteral("Нет отклика от прибора");
const QString kNotFound = QStringLiteral("Прибор не найден");
const QString kType24 = QStringLiteral("ЖЕВ/24");
const QString kStart = QStringLiteral("Старт");
const QString kStop = QStringLiteral("Стоп");

using Program = tns::testing::MainWindowHarness;

constexpr int kDetectionMs = 15000;

// While no meter is plugged in, the ports are looked for in an empty
// directory, never among the machine's own.
struct NoPorts {
    QTemporaryDir dir;
    NoPorts() { qputenv("TNS_COM_DIR", QFile::encodeName(dir.path())); }
    ~NoPorts() { qunsetenv("TNS_COM_DIR"); }
};

// A meter of type 24 on `port`, alone in a directory of its own: taking one
// away and starting another is unplugging the cable and plugging it in again
// on a port that has another name.
std::unique_ptr<tns::testing::SimHarness> meterOn(const char* port)
{
    return std::make_unique<tns::testing::SimHarness>(
        QByteArray(R"({"port": ")") + port + R"(", "readings": [[500, 250, 300]],
            "logger": {"generate": {"count": 3, "start": "2010-04-07 14:05"}}})");
}

} // namespace

class ShellDetectionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { tns::ui::initResources(); }

    void answerShownInTheStatusBar_data()
    {
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<QString>("panel1");
        QTest::addColumn<QString>("panel2");
        QTest::addColumn<bool>("startEnabled");
        QTest::addColumn<int>("configQueries");

        QTest::newRow("type 24") << QByteArray(R"({"port": "COM3", "silentPorts": ["COM1"], "type": 24})")
                                 << kType24 << QString() << true << 0;
        QTest::newRow("type 65, configuration 0")
            << QByteArray(R"({"port": "COM2", "type": 65, "config": 0})") << QString()
            << QStringLiteral("нет") << false << 1;
        QTest::newRow("type 65, configuration 1")
            << QByteArray(R"({"port": "COM2", "type": 65, "config": 1})") << QString()
            << QStringLiteral("гол.2") << false << 1;
        QTest::newRow("type 65, configuration 2")
            << QByteArray(R"({"port": "COM2", "type": 65, "config": 2})") << QString()
            << QStringLiteral("гол.1") << false << 1;
        QTest::newRow("type 65, configuration 7")
            << QByteArray(R"({"port": "COM2", "type": 65, "config": 7})") << QString() << QString() << false
            << 1;
        QTest::newRow("another type") << QByteArray(R"({"port": "COM8", "type": 30})") << QString() << QString()
                                      << false << 0;
    }
    void answerShownInTheStatusBar()
    {
        QFETCH(QByteArray, scenario);
        QFETCH(QString, panel1);
        QFETCH(QString, panel2);
        QFETCH(bool, startEnabled);
        QFETCH(int, configQueries);

        tns::testing::SimHarness sim(scenario);
        QVERIFY2(sim.ok(), sim.error().c_str());
        Program p;
        // The status bar as it stands when the detection says it is ready:
        // after another type the search goes on at once and writes over it.
        QStringList shown;
        bool startShown = false;
        QObject::connect(p.main->statusPanels(), &tns::ui::StatusBar::written, p.main.get(),
                         [&](int panel, const QString& text) {
                             if (panel != 3 || text != kReady || !shown.isEmpty())
                                 return;
                             for (int i = 0; i < 3; ++i)
                                 shown << p.main->statusPanels()->text(i);
                             startShown = p.startStop()->isEnabled();
                         });

        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), kDetectionMs);
        QCOMPARE(shown.at(0), QString::fromLatin1(scenario.mid(scenario.indexOf("COM"), 4)));
        QCOMPARE(shown.at(1), panel1);
        QCOMPARE(shown.at(2), panel2);
        QCOMPARE(startShown, startEnabled);
        const int type = p.main->detection().configCode();
        if (type != 24 && type != 65) {
            // A type no meter reports came off a line out of step: the
            // station does not stay stuck with it, the search goes on and
            // the type is asked again at the next detection.
            QVERIFY(p.main->detection().timer()->isActive());
            QTRY_VERIFY_WITH_TIMEOUT(sim->exchangeCount(167) >= 2, kDetectionMs);
            QCOMPARE(sim->exchangeCount(171), 0);
            QVERIFY(!p.startStop()->isEnabled());
            QVERIFY2(sim->protocolErrors().isEmpty(), qPrintable(sim->protocolErrors().join('\n')));
            return;
        }
        QVERIFY(p.main->detection().linkReady());
        // The detection runs once: the timer is off and the meter was asked once.
        QVERIFY(!p.main->detection().timer()->isActive());
        QTest::qWait(300);
        QCOMPARE(sim->exchangeCount(167), 1);
        QCOMPARE(sim->exchangeCount(171), configQueries);
        QVERIFY2(sim->protocolErrors().isEmpty(), qPrintable(sim->protocolErrors().join('\n')));
    }

    void noMeterKeepsSearching()
    {
        tns::testing::SimHarness sim(QByteArray(R"({"silentPorts": ["COM1", "COM2"]})"));
        QVERIFY2(sim.ok(), sim.error().c_str());
        Program p;
        QTRY_VERIFY_WITH_TIMEOUT(p.panel3History().count(kNotFound) >= 3, kDetectionMs);
        QVERIFY(p.main->detection().timer()->isActive());
        QVERIFY(!p.startStop()->isEnabled());
        QVERIFY(!p.main->detection().linkReady());
        QCOMPARE(p.main->statusPanels()->text(0), QString());
        // Both ports are probed, pass after pass.
        QTRY_VERIFY_WITH_TIMEOUT(sim->bytesFromProgram(QStringLiteral("COM2")).count('7') >= 2, kDetectionMs);
        QVERIFY(sim->bytesFromProgram(QStringLiteral("COM1")).count('7') >= 2);
    }

    void aClickBeforeAnyMeterIsFoundGetsAReadableAnswer()
    {
        tns::testing::SimHarness sim(QByteArray(R"({"silentPorts": ["COM1", "COM2"]})"));
        QVERIFY2(sim.ok(), sim.error().c_str());
        Program p;
        QTRY_VERIFY_WITH_TIMEOUT(p.panel3History().count(kNotFound) >= 2, kDetectionMs);
        p.status->clear();
        QSignalSpy ticks(p.main->detection().timer(), &QTimer::timeout);
        // The search goes on, its texts wait while the answer is read.
        p.main->loggerPage()->ButtonZagruzit->click();
        QCOMPARE(p.main->statusPanels()->text(3), kNoAnswer);
        // Until the detection timer's next turn, which brings the search's texts back.
        QTRY_VERIFY_WITH_TIMEOUT(p.panel3History().contains(kNotFound), kDetectionMs);
        QCOMPARE(ticks.count(), 1);
        QCOMPARE(p.panel3History().mid(0, 2), (QStringList{kNoAnswer, kNotFound}));
        QTRY_VERIFY_WITH_TIMEOUT(p.panel3History().size() > 2, kDetectionMs); // the search's own texts follow
    }

    void aHeldPortIsNamedOnceAndStaysReadable()
    {
        tns::testing::SimHarness sim(QByteArray(R"({"silentPorts": ["COM1", "COM2"]})"));
        QVERIFY2(sim.ok(), sim.error().c_str());
        // Another program holds COM2.
        std::optional<tns::test::LineHolder> other(std::in_place, sim.linkPath(QStringLiteral("COM2")));
        QVERIFY(other->holds());
        const QString held = QStringLiteral("COM2: порт занят другой программой");
        Program p;

        QTRY_COMPARE_WITH_TIMEOUT(p.main->statusPanels()->text(3), held, kDetectionMs);
        // The search goes on (COM1 is probed again and again), but the
        // panel keeps the port's problem long enough to be read, and names it once.
        const qsizetype probes = sim->bytesFromProgram(QStringLiteral("COM1")).count('7');
        QTRY_VERIFY_WITH_TIMEOUT(sim->bytesFromProgram(QStringLiteral("COM1")).count('7') >= probes + 2, kDetectionMs);
        QCOMPARE(p.main->statusPanels()->text(3), held);
        QVERIFY(sim->bytesFromProgram(QStringLiteral("COM2")).isEmpty());
        // Then the search's own texts come back.
        QTRY_VERIFY_WITH_TIMEOUT(p.panel3History().indexOf(kNotFound, p.panel3History().indexOf(held)) > 0,
                                 kDetectionMs);
        QCOMPARE(p.panel3History().count(held), 1);
        other.reset();
    }

    void silentTypeQuerySendsTheSearchBackThenFindsTheMeterAgain()
    {
        // The first type query goes unanswered (the meter was unplugged just
        // after the search found it); the next one is answered.
        tns::testing::SimHarness sim(QByteArray(
            R"({"port": "COM4", "type": 24,
                "faults": [{"kind": "silence", "command": 167, "exchange": 1, "fromByte": 1}]})"));
        QVERIFY2(sim.ok(), sim.error().c_str());
        Program p;

        QTRY_VERIFY_WITH_TIMEOUT(p.panel3History().contains(kNoAnswer), kDetectionMs);
        QVERIFY(!p.startStop()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(p.main->statusPanels()->text(3), kReady, kDetectionMs);
        QCOMPARE(p.main->statusPanels()->text(1), kType24);
        QVERIFY(p.startStop()->isEnabled());
        QCOMPARE(sim->exchangeCount(167), 2);
        // Found anew by the search, whose probe comes between the two queries.
        const QByteArray wire = sim->bytesFromProgram(QStringLiteral("COM4"));
        const qsizetype firstQuery = wire.indexOf(char(167));
        const qsizetype secondQuery = wire.indexOf(char(167), firstQuery + 1);
        QVERIFY(firstQuery >= 0 && secondQuery > firstQuery);
        QVERIFY(wire.mid(firstQuery, secondQuery - firstQuery).contains(char(55)));
    }

    void meterPluggedInOnAnotherPortIsFoundAgainAndWaitsForStart()
    {
        NoPorts unplugged;
        auto meter = meterOn("COM3");
        QVERIFY2(meter->ok(), meter->error().c_str());
        Program p;
        QTRY_COMPARE_WITH_TIMEOUT(p.main->statusPanels()->text(3), kReady, kDetectionMs);
        QCOMPARE(p.main->statusPanels()->text(0), QStringLiteral("COM3"));
        p.main->liveRun().intervalTimer()->setInterval(100);
        p.startStop()->click();
        QTRY_VERIFY_WITH_TIMEOUT(p.measured() >= 2, kDetectionMs);

        // Unplugged: the next cycle finds nobody and ends the run, as a
        // silent meter always does, and the search starts over.
        QVERIFY2((*meter)->protocolErrors().isEmpty(), meter->errorsText().c_str());
        meter.reset();
        QTRY_COMPARE_WITH_TIMEOUT(p.main->statusPanels()->text(3), kNoAnswer, kDetectionMs);
        QCOMPARE(p.startStop()->text(), kStart);
        QVERIFY(!p.main->liveRun().intervalTimer()->isActive());
        QVERIFY(!p.main->detection().linkReady());
        const qsizetype rows = p.measured();

        // Plugged in again, now as COM6.
        meter = meterOn("COM6");
        QVERIFY2(meter->ok(), meter->error().c_str());
        QTRY_COMPARE_WITH_TIMEOUT(p.main->statusPanels()->text(0), QStringLiteral("COM6"), kDetectionMs);
        QTRY_COMPARE_WITH_TIMEOUT(p.main->statusPanels()->text(3), kReady, kDetectionMs);
        QCOMPARE(p.main->statusPanels()->text(1), kType24);
        QVERIFY(p.startStop()->isEnabled());
        // Nothing measures until the user says so.
        QTest::qWait(500);
        QCOMPARE((*meter)->exchangeCount(163), 0);
        QCOMPARE(p.measured(), rows);
        QCOMPARE(p.startStop()->text(), kStart);

        p.startStop()->click();
        QTRY_VERIFY_WITH_TIMEOUT(p.measured() >= rows + 2, kDetectionMs);
        p.startStop()->click();
        QTRY_VERIFY_WITH_TIMEOUT(p.startStop()->isEnabled(), kDetectionMs);
        QCOMPARE(p.startStop()->text(), kStart);
        QVERIFY((*meter)->exchangeCount(163) >= 2);
        QVERIFY2((*meter)->protocolErrors().isEmpty(), meter->errorsText().c_str());
    }

    void runStillOnWhenTheMeterIsBackGoesOnWithItOnItsNewPort()
    {
        NoPorts unplugged;
        auto meter = meterOn("COM2");
        QVERIFY2(meter->ok(), meter->error().c_str());
        Program p;
        QTRY_COMPARE_WITH_TIMEOUT(p.main->statusPanels()->text(3), kReady, kDetectionMs);
        // A run with a long interval: no cycle comes by itself in this test.
        p.main->liveRun().intervalTimer()->setInterval(600000);
        p.startStop()->click();
        QTRY_COMPARE_WITH_TIMEOUT(p.startStop()->text(), kStop, kDetectionMs);
        QTRY_VERIFY_WITH_TIMEOUT(p.startStop()->isEnabled(), kDetectionMs);

        // Unplugged between two cycles; a download finds the silence.
        meter.reset();
        QSignalSpy downloaded(p.main->loggerPage(), &tns::ui::LoggerPage::downloadFinished);
        p.main->loggerPage()->ButtonZagruzit->click();
        QVERIFY(downloaded.wait(kDetectionMs));
        QCOMPARE(p.main->statusPanels()->text(3), kNoAnswer);
        QCOMPARE(p.main->loggerPage()->DownloadRead->text(),
                 tns::download_texts::ended(tns::DownloadEnd::Interrupted, 0));
        QVERIFY(!p.main->detection().linkReady());

        meter = meterOn("COM5");
        QVERIFY2(meter->ok(), meter->error().c_str());
        QTRY_COMPARE_WITH_TIMEOUT(p.main->statusPanels()->text(0), QStringLiteral("COM5"), kDetectionMs);
        QTRY_VERIFY_WITH_TIMEOUT(p.main->detection().linkReady(), kDetectionMs);
        // The run is still on and says the meter is connected; its next cycle measures on COM5.
        QCOMPARE(p.main->statusPanels()->text(3), tns::status_texts::connected());
        QCOMPARE(p.startStop()->text(), kStop);
        QVERIFY(p.main->liveRun().intervalTimer()->isActive());
        p.main->TimerIntervalTimer();
        QTRY_COMPARE_WITH_TIMEOUT(p.measured(), qsizetype(1), kDetectionMs);
        QCOMPARE((*meter)->exchangeCount(163), 1);
        QCOMPARE(p.main->livePage()->Label21->text(), QStringLiteral("25"));
        QVERIFY2((*meter)->protocolErrors().isEmpty(), meter->errorsText().c_str());
    }

    void silenceKeepsTheReasonUntilTheMeterAnswersAgain()
    {
        tns::testing::SimHarness sim(QByteArray(R"({"port": "COM3", "silentPorts": ["COM1"], "type": 24})"));
        QVERIFY2(sim.ok(), sim.error().c_str());
        Program p;
        QTRY_COMPARE_WITH_TIMEOUT(p.main->statusPanels()->text(3), kReady, kDetectionMs);
        p.main->liveRun().intervalTimer()->setInterval(100);
        p.startStop()->click();
        QTRY_VERIFY_WITH_TIMEOUT(p.measured() >= 1, kDetectionMs);

        // Silent for 8 s: the run ends with the reason, and the search for
        // the meter goes on without a word.
        sim->setUnplugged(true);
        QTRY_COMPARE_WITH_TIMEOUT(p.main->statusPanels()->text(3), kNoAnswer, kDetectionMs);
        p.status->clear();
        // Every click while the meter is away waits, its button busy, for
        // the search's next probe on the meter's port; unanswered, it
        // answers with the failure text, and nothing covers it.
        QVERIFY(p.startStop()->isEnabled());
        p.startStop()->click();
        QVERIFY(!p.startStop()->isEnabled());
        p.main->loggerPage()->ButtonZagruzit->click();
        p.main->loggerPage()->ButtonSave->click();
        QVERIFY(!p.main->loggerPage()->ButtonSave->isEnabled());
        QTest::qWait(8000);
        QVERIFY(p.startStop()->isEnabled());
        const QStringList written = p.panel3History();
        QCOMPARE(written.count(kNoAnswer), 3);
        QCOMPARE(written.last(), kNoAnswer);
        QCOMPARE(p.main->statusPanels()->text(3), kNoAnswer);
        QCOMPARE(p.startStop()->text(), kStart);
        QVERIFY(sim->bytesFromProgram(QStringLiteral("COM1")).count('7') >= 2); // searched all the while

        // Back: the detection's texts follow, and Start works.
        sim->setUnplugged(false);
        QTRY_COMPARE_WITH_TIMEOUT(p.main->statusPanels()->text(3), kReady, kDetectionMs);
        QCOMPARE(p.main->statusPanels()->text(0), QStringLiteral("COM3"));
        QCOMPARE(p.main->statusPanels()->text(1), kType24);
        const qsizetype rows = p.measured();
        p.startStop()->click();
        QTRY_VERIFY_WITH_TIMEOUT(p.measured() >= rows + 2, kDetectionMs);
        QCOMPARE(p.startStop()->text(), kStop);
    }

    void aLateProbeAnswerKeepsTheReason()
    {
        // The meter's third probe (the search's, Start's, then the first
        // cycle's) is answered 600 ms late: the cycle finds no answer.
        tns::testing::SimHarness sim(QByteArray(
            R"({"port": "COM3", "type": 24,
                "faults": [{"kind": "delay", "command": 55, "exchange": 3, "byte": 1, "ms": 600}]})"));
        QVERIFY2(sim.ok(), sim.error().c_str());
        Program p;
        QTRY_COMPARE_WITH_TIMEOUT(p.main->statusPanels()->text(3), kReady, kDetectionMs);
        p.main->liveRun().intervalTimer()->setInterval(100);
        p.startStop()->click();
        QTRY_COMPARE_WITH_TIMEOUT(p.main->statusPanels()->text(3), kNoAnswer, kDetectionMs);
        QVERIFY(!p.main->detection().linkReady());
        p.status->clear();

        // The meter never left its port: it is taken over again without a
        // word, and the reason the run ended stays.
        QTRY_VERIFY_WITH_TIMEOUT(p.main->detection().linkReady(), kDetectionMs);
        QTest::qWait(3000);
        QCOMPARE(p.main->statusPanels()->text(3), kNoAnswer);
        QCOMPARE(p.panel3History(), QStringList());
        QCOMPARE(p.main->statusPanels()->text(0), QStringLiteral("COM3"));
        QCOMPARE(p.main->statusPanels()->text(1), kType24);
        QCOMPARE(p.startStop()->text(), kStart);

        // And Start works at once.
        QVERIFY(p.startStop()->isEnabled());
        p.startStop()->click();
        QTRY_VERIFY_WITH_TIMEOUT(p.measured() >= 2, kDetectionMs);
        QVERIFY(p.panel3History().contains(QStringLiteral("Чтение каналов")));
    }

    void silentMeterIsSearchedForUntilItAnswers()
    {
        tns::testing::SimHarness sim(QByteArray(
            R"({"port": "COM4", "type": 24,
                "faults": [{"kind": "silence", "command": 167, "fromByte": 1}]})"));
        QVERIFY2(sim.ok(), sim.error().c_str());
        Program p;

        QTRY_VERIFY_WITH_TIMEOUT(p.panel3History().count(kNoAnswer) >= 2, kDetectionMs);
        QVERIFY(!p.startStop()->isEnabled());
        QVERIFY(!p.main->detection().linkReady());
        QVERIFY(!p.panel3History().contains(kReady));
        QVERIFY(sim->exchangeCount(167) >= 2);
    }
};

QTEST_MAIN(ShellDetectionTest)
#include "shell_detection_test.moc"
