// The live handlers of the main window against the simulated meter: a run
// started and stopped with the button, the cycle's row, read-outs, charts
// and tones, a meter falling silent, the daily window and clearing.

#include "app/form_main.h"
#include "archive/database.h"
#include "archive/location.h"
#include "archive/writer.h"
#include "link/serial_port.h"
#include "run/live_run.h"
#include "support/main_window_harness.h"
#include "support/sim_harness.h"
#include "ui/live/live_page.h"
#include "ui/live/long_table_view.h"
#include "ui/live/tone.h"
#include "ui/logger/logger_page.h"
#include "ui/options/form_options.h"
#include "ui/tables/live_table_model.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace {

const QString kStart = QStringLiteral("Старт");
const QString kStop = QStringLiteral("Стоп");
const QString kReady = QStringLiteral("Для начала работы нажмите старт");
const QString kNoAnswer = QStringLiteral("Нет отклика от прибора");
constexpr int kDetectionMs = 15000;
constexpr int kCycleMs = 100; // the interval timer, shortened for the tests

// The system's port, made to throw on demand: an exchange that breaks off
// with an error rather than with silence.
struct BreakablePort : tns::link::SerialPort {
    std::unique_ptr<tns::link::SerialPort> port = tns::link::makeSystemSerialPort();
    std::atomic<bool> broken{false};

    tns::link::OpenResult open(const QString& path) override { return port->open(path); }
    void close() override { port->close(); }
    bool isOpen() const override { return port->isOpen(); }
    bool writeByte(std::uint8_t b) override
    {
        if (broken.load())
            throw std::runtime_error("the port broke");
        return port->writeByte(b);
    }
    bool readByte(std::uint8_t& b, int timeoutMs) override { return port->readByte(b, timeoutMs); }
    bool inputWaiting() const override { return port->inputWaiting(); }
};

// The main window with its options window and link thread over the
// simulated meter, detected and ready for Start.
class LiveWindowTest : public testing::Test {
protected:
    void start(const QByteArray& scenario)
    {
        sim = std::make_unique<tns::testing::SimHarness>(scenario);
        ASSERT_TRUE(sim->ok()) << sim->error();
        auto breakable = std::make_unique<BreakablePort>();
        port = breakable.get();
        window = std::make_unique<tns::testing::MainWindowHarness>(tns::testing::MainWindowHarness::Options::Yes,
                                                                   std::move(breakable));
        main = window->main.get();
        options = window->options.get();
        link = window->meter.get();
        status = window->status.get();
        tones = std::make_unique<QSignalSpy>(&main->livePage()->tone(), &tns::ui::Tone::requested);
        ASSERT_TRUE(QTest::qWaitFor([&] { return main->statusPanels()->text(3) == kReady; }, kDetectionMs));
        ASSERT_TRUE(window->startStop()->isEnabled());
        main->liveRun().intervalTimer()->setInterval(kCycleMs);
    }

    void TearDown() override
    {
        tones.reset();
        window.reset();
        main = nullptr;
        options = nullptr;
        link = nullptr;
        status = nullptr;
        if (sim && sim->ok()) {
            EXPECT_TRUE((*sim)->protocolErrors().isEmpty()) << sim->errorsText();
        }
        sim.reset();
    }

    void click() { window->startStop()->click(); }
    bool waitForCycles(qsizetype n, int ms = 10000)
    {
        return QTest::qWaitFor([&] { return main->liveStore().size() >= n; }, ms);
    }
    bool waitForButton(int ms = 5000)
    {
        return QTest::qWaitFor([&] { return window->startStop()->isEnabled(); }, ms);
    }
    QStringList panel3History() const { return window->panel3History(); }
    std::array<QLabel*, 9> readouts() const
    {
        const tns::ui::LivePage* p = main->livePage();
        return {p->Label21, p->Label23, p->Label27, p->Label28, p->Label22, p->Label25, p->Label26, p->Label29, p->Label30};
    }
    std::array<QCustomPlot*, 6> charts() const
    {
        const tns::ui::LivePage* p = main->livePage();
        return {p->Chart1, p->Chart2, p->Chart3, p->Chart4, p->Chart5, p->Chart6};
    }

    std::unique_ptr<tns::testing::SimHarness> sim;
    BreakablePort* port = nullptr;
    std::unique_ptr<tns::testing::MainWindowHarness> window;
    TFMain* main = nullptr;
    TFOptions* options = nullptr;
    tns::link::MeterClient* link = nullptr;
    QSignalSpy* status = nullptr;
    std::unique_ptr<QSignalSpy> tones;
};

TEST_F(LiveWindowTest, ContinuousRunFillsRowsReadoutsAndChartsUntilStopped)
{
    start(R"({"port": "COM2", "readings": [[500, 250, 300], [0, 200, 200]]})");

    click();
    EXPECT_FALSE(window->startStop()->isEnabled()); // the probe is running
    ASSERT_TRUE(waitForButton());
    EXPECT_EQ(window->startStop()->text(), kStop);
    EXPECT_TRUE(main->liveRun().intervalTimer()->isActive());
    EXPECT_FALSE(main->liveRun().periodTimer()->isActive());
    const QStringList started = panel3History();
    ASSERT_GE(started.size(), 2);
    EXPECT_EQ(started.mid(started.size() - 2),
              (QStringList{QStringLiteral("Соединение прошло успешно"), QStringLiteral("Чтение каналов")}));

    ASSERT_TRUE(waitForCycles(2));
    // Row 1 is the worked example; the read-outs showed its texts.
    const tns::ui::LiveTableModel& table = *main->livePage()->LiveTable;
    EXPECT_EQ(table.cellText(0, tns::ColThc), "22");
    EXPECT_EQ(table.cellText(0, tns::ColWbgt), "21.5");
    EXPECT_EQ(table.cellText(0, tns::ColFlux), "51.2");
    // Row 2 has RH 0: no dew point.
    EXPECT_EQ(table.cellText(1, tns::ColDewPoint), QString(QChar(0x2014)));
    EXPECT_EQ(main->statusPanels()->text(3), QStringLiteral("Чтение данных ..."));

    click();
    ASSERT_TRUE(waitForButton());
    EXPECT_EQ(window->startStop()->text(), kStart);
    EXPECT_FALSE(main->liveRun().intervalTimer()->isActive());
    EXPECT_EQ(main->statusPanels()->text(3), " ");
    const qsizetype rows = main->liveStore().size();
    QTest::qWait(4 * kCycleMs);
    EXPECT_EQ(main->liveStore().size(), rows);

    // The window shows the last row; the table has its trailing empty row.
    const qsizetype last = rows - 1;
    const int lastRow = static_cast<int>(last);
    EXPECT_EQ(main->livePage()->Label21->text(), table.cellText(lastRow, tns::ColAir));
    EXPECT_EQ(main->livePage()->Label28->text(), table.cellText(lastRow, tns::ColDewPoint));
    EXPECT_EQ(table.gridRowCount(), rows + 2);
    for (QCustomPlot* c : charts()) {
        EXPECT_DOUBLE_EQ(c->xAxis->range().upper, static_cast<double>(last));
        EXPECT_DOUBLE_EQ(c->xAxis->range().lower, static_cast<double>(last - 100));
        EXPECT_EQ(c->graph(0)->dataCount(), static_cast<int>(rows));
    }
    EXPECT_EQ(tones->count(), 0); // no level switched on
    EXPECT_EQ((*sim)->exchangeCount(163), static_cast<int>(rows));
}

TEST_F(LiveWindowTest, MeterFallingSilentEndsTheRunAndWritesNothing)
{
    start(R"({"port": "COM1", "readings": [[500, 250, 300], [600, 260, 310]],
              "faults": [{"kind": "silence", "command": 163, "exchange": 2, "fromByte": 3}]})");
    click();
    ASSERT_TRUE(waitForButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel3History().contains(kNoAnswer); }, 10000));
    EXPECT_EQ(main->statusPanels()->text(3), kNoAnswer);
    EXPECT_EQ(window->startStop()->text(), kStart);
    EXPECT_FALSE(main->liveRun().intervalTimer()->isActive());
    EXPECT_FALSE(main->liveRun().periodTimer()->isActive());
    // The first cycle's row and read-outs stay; nothing of the second.
    EXPECT_EQ(main->liveStore().size(), 1);
    EXPECT_EQ(main->livePage()->Label21->text(), "25");
    EXPECT_EQ(main->livePage()->Chart6->graph(0)->dataCount(), 1);
    QTest::qWait(4 * kCycleMs);
    EXPECT_EQ((*sim)->exchangeCount(163), 2);
}

// The run's archive session says how the run ended: by "Стоп", or when the
// meter fell silent.
TEST_F(LiveWindowTest, TheArchiveSessionSaysHowTheRunEnded)
{
    struct Case {
        const char* name;
        const char* scenario;
        bool stop; // "Стоп" clicked after two cycles; else the meter falls silent in the third
        tns::archive::EndReason reason;
    };
    const Case cases[] = {
        {"Стоп", R"({"port": "COM2"})", true, tns::archive::EndReason::Stopped},
        {"silent", R"({"port": "COM2", "faults": [{"kind": "silence", "command": 163, "exchange": 3, "fromByte": 1}]})",
         false, tns::archive::EndReason::MeterLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const auto location = tns::archive::parseLocation(dir.filePath("archive.sqlite"));
        ASSERT_TRUE(location);
        tns::archive::Writer writer(*location);
        start(c.scenario);
        main->setArchive(&writer);
        click();
        ASSERT_TRUE(waitForButton());
        ASSERT_TRUE(waitForCycles(2));
        if (c.stop)
            click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->startStop()->text() == kStart; }, 10000));
        ASSERT_TRUE(writer.flush(10000));
        tns::archive::Database db(*location);
        ASSERT_TRUE(db.open()) << db.errorText().toStdString();
        const auto rows = db.sessions();
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), 1u);
        EXPECT_TRUE(rows->front().ended);
        EXPECT_EQ(rows->front().endReason, c.reason);
        // A reading on its way when "Стоп" came is archived, not shown.
        EXPECT_GE(rows->front().count, main->liveStore().size());
        EXPECT_LE(rows->front().count, main->liveStore().size() + (c.stop ? 1 : 0));
        main->setArchive(nullptr);
        TearDown();
    }
}

TEST_F(LiveWindowTest, StartWithoutAnswerLeavesEverythingIdle)
{
    struct Case {
        bool daily;
        QString message;
    };
    for (const Case& c : {Case{false, kNoAnswer}, Case{true, QStringLiteral("Нет отклика от прибора...")}}) {
        SCOPED_TRACE(c.daily);
        // The search's probe and the type query are answered, nothing after them.
        start(R"({"port": "COM3", "faults": [{"kind": "unplug", "afterExchanges": 2}]})");
        options->CheckBoxTimer->setChecked(c.daily);
        click();
        ASSERT_TRUE(waitForButton());
        EXPECT_EQ(main->statusPanels()->text(3), c.message);
        EXPECT_EQ(window->startStop()->text(), kStart);
        EXPECT_FALSE(main->liveRun().intervalTimer()->isActive());
        EXPECT_FALSE(main->liveRun().periodTimer()->isActive());
        EXPECT_EQ(main->liveStore().size(), 0);
        TearDown();
    }
}

TEST_F(LiveWindowTest, LevelChecksAskForTonesInTheirPlaces)
{
    struct Case {
        const char* name;
        bool beep;
        int tones;
    };
    for (const Case& c : {Case{"sound on: tв and tш out, RH inside", true, 2}, Case{"sound off", false, 0}}) {
        SCOPED_TRACE(c.name);
        start(R"({"port": "COM1", "readings": [[500, 250, 300]]})");
        options->CheckBoxT->setChecked(true);
        options->EditTmin->setText("20");
        options->EditTmax->setText("25,0"); // tв 25 reaches it
        options->CheckBoxRH->setChecked(true);
        options->EditRHmin->setText("40");
        options->EditRHmax->setText("60");
        options->CheckBoxV->setChecked(true); // "0.0" both: always out
        options->CheckBoxBeep->setChecked(c.beep);

        // What the read-outs showed when each tone was asked for.
        QStringList seen;
        QObject::connect(&main->livePage()->tone(), &tns::ui::Tone::requested, main, [&] {
            const tns::ui::LivePage* p = main->livePage();
            seen << p->Label21->text() + "|" + p->Label23->text() + "|" + p->Label22->text();
        });
        main->MeasureCycle();
        ASSERT_TRUE(waitForCycles(1));
        EXPECT_EQ(tones->count(), c.tones);
        if (c.beep) {
            // tв's tone after its read-out changed and before RH's; tш's after its own.
            EXPECT_EQ(seen, (QStringList{"25|0.0|0.0", "25|50|30"}));
        }
        TearDown();
    }
}

TEST_F(LiveWindowTest, DailyWindowStartEqualToEndIsOverWithoutACycle)
{
    start(R"({"port": "COM1"})");
    options->CheckBoxTimer->setChecked(true);
    options->MaskEditTimeN->setText("1200");
    options->MaskEditTimeK->setText("1200");
    ASSERT_EQ(options->MaskEditTimeN->text(), "12:00");
    main->liveRun().timeOfDay = [] { return QTime(12, 0, 30); };

    click();
    ASSERT_TRUE(waitForButton());
    EXPECT_EQ(main->statusPanels()->text(3), QStringLiteral("Соединение прошло успешно, ожидание начала измерений "));
    EXPECT_TRUE(main->liveRun().periodTimer()->isActive());
    EXPECT_FALSE(main->liveRun().intervalTimer()->isActive());
    EXPECT_EQ(window->startStop()->text(), kStop);

    main->TimerPeriodTimer();
    EXPECT_FALSE(main->liveRun().periodTimer()->isActive());
    EXPECT_FALSE(main->liveRun().intervalTimer()->isActive());
    EXPECT_EQ(window->startStop()->text(), kStart);
    QTest::qWait(3 * kCycleMs);
    EXPECT_EQ(main->liveStore().size(), 0);
}

TEST_F(LiveWindowTest, SwitchTurnedOnDuringAContinuousRun)
{
    start(R"({"port": "COM1"})");
    click();
    ASSERT_TRUE(waitForButton());
    ASSERT_TRUE(main->liveRun().intervalTimer()->isActive());

    // The next press starts a daily run while measuring goes on ...
    options->CheckBoxTimer->setChecked(true);
    options->MaskEditTimeN->setText("0800");
    main->liveRun().timeOfDay = [] { return QTime(9, 0); };
    click();
    ASSERT_TRUE(waitForButton());
    EXPECT_TRUE(main->liveRun().periodTimer()->isActive());
    EXPECT_TRUE(main->liveRun().intervalTimer()->isActive());
    main->TimerPeriodTimer(); // not the start minute: nothing changes
    EXPECT_TRUE(main->liveRun().intervalTimer()->isActive());

    // ... and the press after that stops both.
    click();
    EXPECT_FALSE(main->liveRun().periodTimer()->isActive());
    EXPECT_FALSE(main->liveRun().intervalTimer()->isActive());
    EXPECT_EQ(window->startStop()->text(), kStart);
    ASSERT_TRUE(waitForButton());
}

TEST_F(LiveWindowTest, ClearingRestartsTheSeriesAndKeepsTheTable)
{
    start(R"({"port": "COM1", "readings": [[500, 250, 300], [600, 111, 222]]})");
    // Before any cycle nothing visible changes.
    main->ButtonClearClick();
    for (QLabel* l : readouts())
        EXPECT_EQ(l->text(), "0.0");

    main->MeasureCycle();
    ASSERT_TRUE(waitForCycles(1));
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !link->busy(); }, 5000));
        main->MeasureCycle();
        ASSERT_TRUE(waitForCycles(2 + i));
    }
    EXPECT_NE(main->livePage()->Label25->text(), "0.0");
    main->ButtonClearClick();
    for (QLabel* l : readouts())
        EXPECT_EQ(l->text(), "0.0");
    for (QCustomPlot* c : charts())
        EXPECT_EQ(c->graph(0)->dataCount(), 0);
    EXPECT_EQ(main->livePage()->LiveTable->gridRowCount(), 5);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !link->busy(); }, 5000));
    main->MeasureCycle();
    ASSERT_TRUE(waitForCycles(4));
    for (QCustomPlot* c : charts()) {
        ASSERT_EQ(c->graph(0)->dataCount(), 1);
        EXPECT_DOUBLE_EQ(c->graph(0)->data()->constBegin()->key, 0.0);
        EXPECT_DOUBLE_EQ(c->xAxis->range().lower, -100.0);
        EXPECT_DOUBLE_EQ(c->xAxis->range().upper, 0.0);
    }
    EXPECT_EQ(main->livePage()->LiveTable->gridRowCount(), 6);
    EXPECT_EQ(main->livePage()->LiveTable->cellText(0, tns::ColAir), "25");
}

TEST_F(LiveWindowTest, TableFollowsItsEndOnlyWhileThere)
{
    start(R"({"port": "COM1"})");
    for (int i = 0; i < 200; ++i) {
        main->liveStore().append(tns::makeMeasurement({500, 250, 300}, QTime(8, 0)));
        main->livePage()->LiveTable->showAdded();
    }
    main->MeasureCycle();
    ASSERT_TRUE(waitForCycles(201));

    // Shown after the cycles: it opens at its end, the empty row in view.
    main->show();
    main->livePage()->StringGridD->show();
    QScrollBar* bar = main->livePage()->StringGridD->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 2000));
    // The lowest row drawn: the view draws whole rows only.
    const tns::ui::LongTableView* view = main->livePage()->StringGridD;
    const int rowsInSight = view->viewport()->height() / view->rowHeight(0);
    const int bottomRow = view->sourceRow(view->rowAt(rowsInSight * view->rowHeight(0) - 2));
    EXPECT_GE(bottomRow, 200);

    // Scrolled away by the user, then a cycle: left where the user reads.
    bar->setValue(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link->busy(); }, 5000));
    main->MeasureCycle();
    ASSERT_TRUE(waitForCycles(202));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(view->firstSourceRow(), 0);
    // Back at the end, the next cycle's row comes into view.
    bar->setValue(bar->maximum());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link->busy(); }, 5000));
    main->MeasureCycle();
    ASSERT_TRUE(waitForCycles(203));
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(view->sourceRow(view->rowAt(rowsInSight * view->rowHeight(0) - 2)), 203); // the empty last row
}

TEST_F(LiveWindowTest, SlidersReachTheLiveValues)
{
    start(R"({"port": "COM1"})");
    click();
    ASSERT_TRUE(waitForButton());
    main->liveRun().intervalTimer()->setInterval(3000);
    QTest::qWait(200);
    options->TrackBarInterv->setValue(45);
    EXPECT_EQ(main->liveRun().intervalTimer()->interval(), 45000);
    // The count starts anew: the next cycle is a full period away.
    EXPECT_GT(main->liveRun().intervalTimer()->remainingTime(), 44000);
    options->TrackBarXKol->setValue(250);
    EXPECT_EQ(main->livePage()->WindowPoints, 250);
    // The Y sliders act on the logger chart only.
    options->TrackBarYMin->setValue(40);
    options->TrackBarYMax->setValue(40);
    EXPECT_DOUBLE_EQ(main->loggerPage()->ChartValue->yAxis->range().lower, 40.0);
    EXPECT_DOUBLE_EQ(main->loggerPage()->ChartValue->yAxis->range().upper, 41.0);
    EXPECT_DOUBLE_EQ(main->livePage()->Chart5->yAxis->range().upper, 100.0);
    click();
    ASSERT_TRUE(waitForButton());
}

TEST_F(LiveWindowTest, TickDuringAnExchangeIsDropped)
{
    start(R"({"port": "COM1", "faults": [{"kind": "delay", "command": 163, "exchange": 1, "byte": 4, "ms": 500}]})");
    main->MeasureCycle();
    ASSERT_TRUE(link->busy());
    main->MeasureCycle(); // dropped: the first exchange is still running
    main->MeasureCycle();
    ASSERT_TRUE(waitForCycles(1));
    QTest::qWait(1500);
    EXPECT_EQ(main->liveStore().size(), 1);
    EXPECT_EQ((*sim)->exchangeCount(163), 1);
}

TEST_F(LiveWindowTest, AnAnswerThatLandsAfterTheRunEndedIsDropped)
{
    // The probe of the first cycle is answered 400 ms late; the run ends in
    // that gap, by the button or by the end of the daily window.
    struct Case {
        const char* name;
        bool daily;
    };
    for (const Case& c : {Case{"Stop pressed", false}, Case{"daily window over", true}}) {
        SCOPED_TRACE(c.name);
        for (int attempt = 1;; ++attempt) {
            // Probes: the search's, the Start button's, then the first cycle's.
            start(R"({"port": "COM1", "readings": [[500, 250, 300]],
                      "faults": [{"kind": "delay", "command": 55, "exchange": 3, "byte": 1, "ms": 400}]})");
            // Levels that a reading of 25 °C would break: a tone if it landed.
            options->CheckBoxT->setChecked(true);
            options->EditTmin->setText("30");
            options->EditTmax->setText("40");
            options->CheckBoxBeep->setChecked(true);
            if (c.daily) {
                options->CheckBoxTimer->setChecked(true);
                options->MaskEditTimeN->setText("1200");
                options->MaskEditTimeK->setText("1201");
                main->liveRun().timeOfDay = [] { return QTime(12, 0, 10); };
            }
            click();
            ASSERT_TRUE(waitForButton());
            if (c.daily)
                main->TimerPeriodTimer(); // the start minute: measuring begins
            ASSERT_TRUE(main->liveRun().intervalTimer()->isActive());

            // The first cycle's probe is out and its answer is on its way.
            ASSERT_TRUE(QTest::qWaitFor([&] { return (*sim)->bytesFromProgram("COM1").count('7') >= 3; }, 5000));
            // A test starved past the 400 ms (a loaded machine) sees the answer land
            // first, and the reading asked: that is not this case; try again.
            if ((*sim)->bytesFromProgram("COM1").count(char(163)) > 0) {
                ASSERT_LT(attempt, 3) << "the run could not be ended inside the late answer's gap";
                TearDown();
                continue;
            }
            if (c.daily) {
                main->liveRun().timeOfDay = [] { return QTime(12, 1, 5); };
                main->TimerPeriodTimer();
            } else {
                click();
            }
            EXPECT_EQ(window->startStop()->text(), kStart);
            const QString shown = main->statusPanels()->text(3);
            const qsizetype written = status->count();

            // The late exchange runs to its end on the line, then nothing of it shows.
            ASSERT_TRUE(QTest::qWaitFor([&] { return (*sim)->exchangeCount(163) == 1; }, 5000));
            ASSERT_TRUE(waitForButton());
            QTest::qWait(300);
            EXPECT_EQ(main->liveStore().size(), 0);
            for (QLabel* l : readouts())
                EXPECT_EQ(l->text(), "0.0");
            for (QCustomPlot* chart : charts())
                EXPECT_EQ(chart->graph(0)->dataCount(), 0);
            EXPECT_EQ(main->statusPanels()->text(3), shown);
            EXPECT_EQ(status->count(), written);
            EXPECT_EQ(tones->count(), 0);
            EXPECT_FALSE(main->liveRun().intervalTimer()->isActive());
            TearDown();
            break;
        }
    }
}

TEST_F(LiveWindowTest, ADownloadLeavesPanel3AsItWas)
{
    start(R"({"port": "COM1", "logger": {"generate": {"count": 3, "start": "2010-04-07 14:05"}}})");
    for (const QString& before :
         {kNoAnswer, QStringLiteral("Нет отклика от прибора..."), QStringLiteral("Чтение данных ...")}) {
        SCOPED_TRACE(before.toStdString());
        main->statusPanels()->setText(3, before);
        QSignalSpy finished(main->loggerPage(), &tns::ui::LoggerPage::downloadFinished);
        main->loggerPage()->ButtonZagruzit->click();
        EXPECT_EQ(main->statusPanels()->text(3), before);
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, 10000));
        EXPECT_EQ(main->statusPanels()->text(3), before);
    }
}

TEST_F(LiveWindowTest, AnExchangeThatBreaksOffWithAnErrorIsReportedAndTheButtonComesBack)
{
    start(R"({"port": "COM1"})");
    port->broken = true;
    click();
    ASSERT_TRUE(waitForButton());
    EXPECT_EQ(main->statusPanels()->text(3), kNoAnswer);
    EXPECT_EQ(window->startStop()->text(), kStart);
    EXPECT_FALSE(main->liveRun().intervalTimer()->isActive());

    // The link goes on serving: the next press starts a run.
    port->broken = false;
    click();
    ASSERT_TRUE(waitForButton());
    EXPECT_EQ(window->startStop()->text(), kStop);
    click();
    ASSERT_TRUE(waitForButton());
}

// The meter answers a cycle's probe, or a byte of its readings, 700 ms after
// the window gave up, and the adapter keeps the byte for the next open. The
// run ends with the message for a silent meter; the search that follows at
// once meets the byte and lets the meter give up the exchange it was left
// in, and the next run shows what the meter measured, never values shifted
// by it.
TEST_F(LiveWindowTest, AByteLateAfterATimeOutNeverShowsInTheNextRun)
{
    struct Case {
        const char* name;
        const char* fault;
    };
    // Probes: the search's, the Start button's, then the first cycle's.
    const Case cases[] = {
        {"probe answer", R"({"kind": "delay", "command": 55, "exchange": 3, "byte": 1, "ms": 1140, "kept": true})"},
        {"readings byte", R"({"kind": "delay", "command": 163, "exchange": 2, "byte": 4, "ms": 1700, "kept": true})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(QStringLiteral(R"({"port": "COM1", "readings": [[1000, 200, 300]], "faults": [%1]})")
                  .arg(QLatin1String(c.fault))
                  .toUtf8());
        click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel3History().contains(kNoAnswer); }, 10000));
        const qsizetype spoken = (*sim)->bytesFromProgram("COM1").size();
        // The window searches again, silently, and finds the meter; Start as soon as it may.
        ASSERT_TRUE(QTest::qWaitFor([&] { return main->detection().linkReady(); }, kDetectionMs));
        ASSERT_TRUE(waitForButton(10000));
        ASSERT_EQ(window->startStop()->text(), kStart);
        click();
        ASSERT_TRUE(waitForButton(10000));
        ASSERT_EQ(window->startStop()->text(), kStop) << main->statusPanels()->text(3).toStdString();
        const qsizetype before = main->liveStore().size();
        ASSERT_TRUE(waitForCycles(before + 3, 15000));
        click();
        ASSERT_TRUE(waitForButton());
        for (qsizetype i = 0; i < main->liveStore().size(); ++i) {
            const tns::Measurement& m = main->liveStore().at(i);
            EXPECT_EQ(m.value(tns::ColRh), 100) << i;
            EXPECT_EQ(m.value(tns::ColAir), 20) << i;
            EXPECT_EQ(m.value(tns::ColGlobe), 30) << i;
        }
        EXPECT_TRUE(sim->meterSpokeAfter("COM1", spoken)) << "the late byte did not come before the window spoke again";
        TearDown();
    }
}

// After each fault a click is taken, never refused while the meter answers:
// pressed while the line waits, it is carried out when the wait ends (the
// button busy meanwhile) and the run starts. The figures (click to running,
// and the meter's first answer after the fault to the Start's probe answer,
// both from the simulator's byte log) are printed; the bounds are generous.
TEST_F(LiveWindowTest, AClickAfterAFaultIsCarriedOutOnceTheMeterAnswers)
{
    struct Case {
        const char* name;
        const char* fault; // in the first cycle; empty: the cable is pulled for 8 s
    };
    // Probes: the search's, the Start button's, then the first cycle's.
    const Case cases[] = {
        {"silence in the middle of the readings",
         R"({"kind": "silence", "command": 163, "exchange": 1, "fromByte": 4})"},
        {"late probe answer held at the open",
         R"({"kind": "delay", "command": 55, "exchange": 3, "byte": 1, "ms": 1140, "kept": true})"},
        {"late probe answer held until the next send",
         R"({"kind": "delay", "command": 55, "exchange": 3, "byte": 1, "ms": 1140, "kept": "untilSend"})"},
        {"8 s of silence", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool pulled = std::string_view(c.fault).empty();
        start(QStringLiteral(R"({"port": "COM1", "readings": [[1000, 200, 300]], "faults": [%1]})")
                  .arg(QLatin1String(c.fault))
                  .toUtf8());
        click();
        ASSERT_TRUE(waitForButton());
        ASSERT_EQ(window->startStop()->text(), kStop);
        if (pulled) {
            ASSERT_TRUE(waitForCycles(2));
            (*sim)->setUnplugged(true);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->startStop()->text() == kStart; }, 10000));
        ASSERT_EQ(main->statusPanels()->text(3), kNoAnswer);
        if (pulled) {
            QTest::qWait(8000);
            (*sim)->setUnplugged(false);
        }
        const qsizetype spoken = (*sim)->bytesFromProgram("COM1").size();
        QElapsedTimer sinceClick;
        sinceClick.start();
        ASSERT_TRUE(window->startStop()->isEnabled());
        click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->startStop()->text() == kStop; }, 20000))
            << main->statusPanels()->text(3).toStdString();
        const qint64 clickToRunning = sinceClick.elapsed();
        // The meter's first answer after the fault, and the answer to the Start's probe (the last so far).
        qint64 firstAnswerUs = -1, lastAnswerUs = -1;
        qsizetype seen = 0;
        for (const tns::sim::LoggedByte& b : (*sim)->byteLog()) {
            if (b.port != "COM1")
                continue;
            if (b.direction == tns::sim::LoggedByte::Direction::FromProgram)
                ++seen;
            else if (seen > spoken) {
                if (firstAnswerUs < 0)
                    firstAnswerUs = b.timeUs;
                lastAnswerUs = b.timeUs;
            }
        }
        ASSERT_GE(firstAnswerUs, 0);
        std::printf("[ figures  ] %s: click to running %lld ms, meter's first answer to running %lld ms\n", c.name,
                    static_cast<long long>(clickToRunning),
                    static_cast<long long>((lastAnswerUs - firstAnswerUs) / 1000));
        const qsizetype before = main->liveStore().size();
        ASSERT_TRUE(waitForCycles(before + 2, 10000));
        click();
        ASSERT_TRUE(waitForButton());
        for (qsizetype i = 0; i < main->liveStore().size(); ++i)
            EXPECT_EQ(main->liveStore().at(i).value(tns::ColRh), 100) << i;
        TearDown(); // the simulator has no complaint
    }
}

} // namespace
