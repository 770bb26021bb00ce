// The seen alarm: with sound on and no audio output, a read-out whose level
// is crossed is marked until a cycle finds it in range, and the status bar
// says once that there is no sound; with sound off, or a tone that can be
// heard, nothing is seen.

#include "app/form_main.h"
#include "support/main_window_harness.h"
#include "support/sim_harness.h"
#include "ui/live/alarm_mark.h"
#include "ui/live/live_page.h"
#include "ui/live/tone.h"
#include "ui/options/form_options.h"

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
        window = std::make_unique<tns::testing::MainWindowHarness>(tns::testing::MainWindowHarness::Options::Yes);
        main = window->main.get();
        options = window->options.get();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->startStop()->isEnabled(); }, 15000));
    }
    void TearDown() override
    {
        window.reset();
        EXPECT_TRUE((*sim)->protocolErrors().isEmpty()) << sim->errorsText();
    }
    bool cycle()
    {
        const qsizetype before = main->liveStore().size();
        main->MeasureCycle();
        return QTest::qWaitFor([&] { return main->liveStore().size() > before; }, 10000);
    }
    // Marks of tв, RH, tш.
    std::array<bool, 3> marks() const
    {
        return {tns::ui::hasAlarmMark(main->livePage()->Label21), tns::ui::hasAlarmMark(main->livePage()->Label23),
                tns::ui::hasAlarmMark(main->livePage()->Label22)};
    }
    qsizetype told(const QString& text) const { return window->panel3History().count(text); }

    std::unique_ptr<tns::testing::SimHarness> sim;
    std::unique_ptr<tns::testing::MainWindowHarness> window;
    TFMain* main = nullptr;
    TFOptions* options = nullptr;
};

TEST_F(AlarmMarkTest, SeenOnlyWhereTheToneCannotBeHeard)
{
    // tв 25.0 against 10..25 (reached), RH 50 against 40..60 (inside); tш not watched.
    options->CheckBoxT->setChecked(true);
    options->EditTmin->setText("10");
    options->EditTmax->setText("25");
    options->CheckBoxRH->setChecked(true);
    options->EditRHmin->setText("40");
    options->EditRHmax->setText("60");
    bool output = false;
    main->livePage()->setSoundOutputProbe([&output] { return output; });
    QSignalSpy tones(&main->livePage()->tone(), &tns::ui::Tone::requested);
    const QPalette before = main->livePage()->Label21->palette();

    struct Case {
        const char* what;
        bool sound;
        bool output;
        bool marked; // tв's read-out
        QString notice; // what the status bar keeps saying
    };
    const Case cases[] = {
        {"sound off, no output: nothing at all", false, false, false, QString()},
        {"sound on, an output: heard, not seen", true, true, false, QString()},
        {"sound on, no output: seen, and said", true, false, true, kNoSound},
        {"again: said once", true, false, true, kNoSound},
        {"an output comes: heard, the notice is over", true, true, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        options->CheckBoxBeep->setChecked(c.sound);
        output = c.output;
        tones.clear();
        // The readings alternate tв 25.0 and 31.0: both out of 10..25.
        ASSERT_TRUE(cycle());
        EXPECT_EQ(marks(), (std::array<bool, 3>{c.marked, false, false}));
        EXPECT_EQ(main->statusPanels()->noticeText(tns::ui::StatusBar::Notice::Sound), c.notice);
        EXPECT_EQ(tones.count(), c.sound ? 1 : 0);
    }
    EXPECT_EQ(told(kNoSound), 0); // never in panel 3, whose texts are the cycle's

    // Seen: the read-out's field is filled with its digits' colour.
    options->CheckBoxBeep->setChecked(true);
    output = false;
    ASSERT_TRUE(cycle());
    ASSERT_TRUE(marks()[0]);
    EXPECT_TRUE(main->livePage()->Label21->autoFillBackground());
    EXPECT_EQ(main->livePage()->Label21->palette().color(QPalette::Window), before.color(QPalette::WindowText));
    EXPECT_NE(main->livePage()->Label21->palette().color(QPalette::WindowText), before.color(QPalette::WindowText));
    // Sound switched off: nothing to see, at once.
    options->CheckBoxBeep->setChecked(false);
    EXPECT_EQ(marks(), (std::array<bool, 3>{false, false, false}));
    EXPECT_EQ(main->livePage()->Label21->palette().color(QPalette::WindowText), before.color(QPalette::WindowText));
    EXPECT_FALSE(main->livePage()->Label21->autoFillBackground());
}

TEST_F(AlarmMarkTest, AnEditedLevelCountsFromTheNextCycle)
{
    main->livePage()->setSoundOutputProbe([] { return false; });
    options->CheckBoxBeep->setChecked(true);
    options->CheckBoxT->setChecked(true);
    options->EditTmin->setText("10");
    options->EditTmax->setText("25");
    ASSERT_TRUE(cycle()); // tв 25.0: out
    EXPECT_EQ(marks(), (std::array<bool, 3>{true, false, false}));

    // Moved past the value: the mark stays until a cycle reads the level.
    options->EditTmax->setText("40");
    EXPECT_EQ(marks(), (std::array<bool, 3>{true, false, false}));
    ASSERT_TRUE(cycle()); // tв 31.0: in
    EXPECT_EQ(marks(), (std::array<bool, 3>{false, false, false}));
    // Moved below the value: no mark before the next cycle either.
    options->EditTmax->setText("20");
    EXPECT_EQ(marks(), (std::array<bool, 3>{false, false, false}));
    ASSERT_TRUE(cycle()); // tв 25.0: out
    EXPECT_EQ(marks(), (std::array<bool, 3>{true, false, false}));

    // The watch switched off ends its mark at once; on again, the next cycle decides.
    options->CheckBoxT->setChecked(false);
    EXPECT_EQ(marks(), (std::array<bool, 3>{false, false, false}));
    options->CheckBoxT->setChecked(true);
    EXPECT_EQ(marks(), (std::array<bool, 3>{false, false, false}));
    ASSERT_TRUE(cycle());
    EXPECT_EQ(marks(), (std::array<bool, 3>{true, false, false}));

    // Clearing puts the read-outs back to 0.0: nothing left to mark.
    main->ButtonClearClick();
    EXPECT_EQ(marks(), (std::array<bool, 3>{false, false, false}));
}

} // namespace
