// The seen alarm: a read-out whose level is crossed is marked while its
// value stays out of range, with or without sound; without a sound device
// the status bar says so once, where the cycle's texts leave it standing.

#include "link/link.h"
#include "link/link_thread.h"
#include "link/meter_client.h"
#include "link/serial_port.h"
#include "ui/live/alarm_mark.h"
#include "ui/live/live_page.h"
#include "ui/live/tone.h"
#include "ui/options/form_options.h"
#include "app/form_main.h"
#include "support/sim_harness.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kNoSound = QStringLiteral("Нет звукового устройства: сигнал без звука");

class AlarmMarkTest : public testing::Test {
protected:
    void SetUp() override
    {
        sim = std::make_unique<tns::testing::SimHarness>(
            R"({"port": "COM1", "readings": [[500, 250, 300], [500, 310, 300]]})");
        ASSERT_TRUE(sim->ok()) << sim->error();
        link = std::make_unique<tns::link::MeterClient>(std::make_unique<tns::link::LinkThread>(
            std::make_unique<tns::link::Link>(tns::link::makeSystemSerialPort())));
        main = std::make_unique<TFMain>(link.get());
        options = std::make_unique<TFOptions>();
        main->setWindows(nullptr, options.get(), nullptr, nullptr);
        status = std::make_unique<QSignalSpy>(main.get(), &TFMain::statusWritten);
        main->TimerDetekt->setInterval(100);
        ASSERT_TRUE(QTest::qWaitFor([&] { return main->LivePage->ButtonStartStop->isEnabled(); }, 15000));
    }
    void TearDown() override
    {
        link.reset();
        main.reset();
        options.reset();
        EXPECT_TRUE((*sim)->protocolErrors().isEmpty()) << sim->errorsText();
    }
    bool cycle()
    {
        const qsizetype before = main->liveStore_.size();
        main->MeasureCycle();
        return QTest::qWaitFor([&] { return main->liveStore_.size() > before; }, 10000);
    }
    // Marks of tв, RH, tш.
    std::array<bool, 3> marks() const
    {
        return {tns::hasAlarmMark(main->LivePage->Label21), tns::hasAlarmMark(main->LivePage->Label23),
                tns::hasAlarmMark(main->LivePage->Label22)};
    }
    qsizetype told(const QString& text) const
    {
        qsizetype n = 0;
        for (const QList<QVariant>& call : *status)
            n += call.at(0).toInt() == 3 && call.at(1).toString() == text;
        return n;
    }

    std::unique_ptr<tns::testing::SimHarness> sim;
    std::unique_ptr<tns::link::MeterClient> link;
    std::unique_ptr<TFMain> main;
    std::unique_ptr<TFOptions> options;
    std::unique_ptr<QSignalSpy> status;
};

TEST_F(AlarmMarkTest, MarkedWhileOutOfRangeAndOnlyThen)
{
    // tв 25.0 against 10..25 (reached), RH 50 against 40..60 (inside); tш not watched.
    options->CheckBoxT->setChecked(true);
    options->EditTmin->setText("10");
    options->EditTmax->setText("25");
    options->CheckBoxRH->setChecked(true);
    options->EditRHmin->setText("40");
    options->EditRHmax->setText("60");
    const QPalette before = main->LivePage->Label21->palette();
    ASSERT_TRUE(cycle());
    EXPECT_EQ(marks(), (std::array<bool, 3>{true, false, false}));
    // Seen: the read-out's field is filled with its digits' colour.
    EXPECT_TRUE(main->LivePage->Label21->autoFillBackground());
    EXPECT_EQ(main->LivePage->Label21->palette().color(QPalette::Window), before.color(QPalette::WindowText));
    EXPECT_NE(main->LivePage->Label21->palette().color(QPalette::WindowText), before.color(QPalette::WindowText));

    // A level moved past the value takes the mark off at once, without a cycle.
    options->EditTmax->setText("26");
    EXPECT_EQ(marks(), (std::array<bool, 3>{false, false, false}));
    EXPECT_EQ(main->LivePage->Label21->palette().color(QPalette::WindowText), before.color(QPalette::WindowText));
    EXPECT_FALSE(main->LivePage->Label21->autoFillBackground());

    // The next reading (tв 31.0) is out again; switching the watch off ends the mark.
    ASSERT_TRUE(cycle());
    EXPECT_EQ(marks(), (std::array<bool, 3>{true, false, false}));
    options->CheckBoxT->setChecked(false);
    EXPECT_EQ(marks(), (std::array<bool, 3>{false, false, false}));

    // Clearing puts the read-outs back to 0.0: nothing left to mark.
    options->CheckBoxT->setChecked(true);
    EXPECT_EQ(marks(), (std::array<bool, 3>{true, false, false}));
    main->ButtonClearClick();
    EXPECT_EQ(marks(), (std::array<bool, 3>{false, false, false}));
}

TEST_F(AlarmMarkTest, WithoutSoundDeviceTheMarkShowsAndTheStatusBarSaysSoOnce)
{
    if (tns::Tone::hasOutput())
        GTEST_SKIP() << "this machine has a sound output";
    options->CheckBoxV->setChecked(true); // "0.0" both: always out
    options->CheckBoxBeep->setChecked(true);
    ASSERT_TRUE(cycle());
    ASSERT_TRUE(cycle());
    EXPECT_EQ(marks(), (std::array<bool, 3>{false, false, true}));
    // Said once, in a panel of its own: the cycles' status texts that follow
    // do not wipe it out.
    ASSERT_TRUE(cycle());
    EXPECT_EQ(main->noticeText(TFMain::Notice::Sound), kNoSound);
    const auto* panel = main->findChild<QLabel*>(QStringLiteral("StatusPanelNotice"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisibleTo(main.get()));
    EXPECT_EQ(panel->toolTip(), kNoSound);
    EXPECT_EQ(told(kNoSound), 0);
}

TEST_F(AlarmMarkTest, SoundSwitchedOffSaysNothingAboutTheDevice)
{
    options->CheckBoxV->setChecked(true);
    ASSERT_TRUE(cycle());
    EXPECT_EQ(marks(), (std::array<bool, 3>{false, false, true}));
    EXPECT_EQ(told(kNoSound), 0);
    EXPECT_TRUE(main->noticeText(TFMain::Notice::Sound).isEmpty());
}

} // namespace
