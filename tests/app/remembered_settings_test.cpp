// The options, page and views of one run come back at the next start; the
// first start, a reset and a damaged store give the start values.

#include "app/form_main.h"
#include "app/remembered_settings.h"
#include "run/live_run.h"
#include "ui/live/live_page.h"
#include "ui/live/long_table_view.h"
#include "ui/logger/logger_page.h"
#include "ui/options/form_options.h"

#include "qcustomplot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable failure messages for lists of texts.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// One start of the program: its two windows wired as at start, and the
// remembered settings read from the file.
struct ProgramStart {
    // Members are built in declaration order: settings, main, options, remembered.
    explicit ProgramStart(const QString& file)
        : settings(file, QSettings::IniFormat), main(nullptr), options()
    {
        // The options window is wired to the main window before RememberedSettings exists, so
        // restored values pass through the same links a user's changes would.
        main.setWindows(nullptr, &options, nullptr, nullptr);
        // remembered is declared last, so it is destroyed first, while both windows and the
        // QSettings object still exist.
        remembered = std::make_unique<tns::app::RememberedSettings>(settings, main, options);
    }
    // Every ProgramStart on the same file stands for one start of the program. Ending its block
    // destroys the QSettings, which writes pending changes so the next start can read them.
    QSettings settings;
    TFMain main;
    TFOptions options;
    std::unique_ptr<tns::app::RememberedSettings> remembered;
};

// Everything the options window shows, as text.
QStringList shown(const TFOptions& w)
{
    // The entries are objectName=value in a fixed order, so two lists compare item by item, and
    // PrintTo shows which control differs.
    QStringList out;
    for (QCheckBox* b : {w.CheckBoxT, w.CheckBoxRH, w.CheckBoxV, w.CheckBoxBeep, w.CheckBoxTimer})
        out << b->objectName() + "=" + (b->isChecked() ? "on" : "off");
    for (QLineEdit* e : {w.EditTmin, w.EditTmax, w.EditRHmin, w.EditRHmax, w.EditVmin, w.EditVmax})
        out << e->objectName() + "=" + e->text();
    for (QSlider* s : {w.TrackBarYMax, w.TrackBarYMin, w.TrackBarXKol, w.TrackBarInterv})
        out << s->objectName() + "=" + QString::number(s->value());
    for (QLabel* l : {w.StaticTextYMax, w.StaticTextYMin, w.StaticTextXKol, w.LabelInterv})
        out << l->objectName() + "=" + l->text();
    out << "TimeN=" + w.MaskEditTimeN->text() << "TimeK=" + w.MaskEditTimeK->text();
    return out;
}

// A TFOptions that was never connected to any settings shows the start values.
QStringList startValues()
{
    TFOptions fresh;
    return shown(fresh);
}

class RememberedSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // A new temporary directory for each test keeps stored state from passing between tests.
        file_ = dir_.filePath("tns-monitor.conf");
    }
    QTemporaryDir dir_;
    QString file_;
};

TEST_F(RememberedSettingsTest, FirstStartShowsTheStartValuesAndWritesNothing)
{
    {
        ProgramStart run(file_);
        EXPECT_EQ(shown(run.options), startValues());
        EXPECT_EQ(run.main.pageControl()->currentIndex(), 0);
        EXPECT_EQ(run.main.tabSet()->currentIndex(), 0);
        // A missing file counts as a first start, not as a damaged store.
        EXPECT_FALSE(run.remembered->fellBack());
    }
    // This is read after run is destroyed. An empty key list shows that merely showing the start
    // values wrote nothing.
    QSettings after(file_, QSettings::IniFormat);
    EXPECT_TRUE(after.allKeys().isEmpty()) << after.allKeys().join(' ').toStdString();
}

TEST_F(RememberedSettingsTest, ChangesComeBackAtTheNextStart)
{
    QStringList changed;
    {
        ProgramStart run(file_);
        TFOptions& o = run.options;
        o.CheckBoxT->setChecked(true);
        // "12,5" and "not a number" must come back exactly as typed, because the next start is
        // compared with these texts.
        o.EditTmax->setText("31.5");
        o.EditTmin->setText("12,5");
        o.CheckBoxRH->setChecked(true);
        o.EditRHmax->setText("not a number");
        o.CheckBoxBeep->setChecked(true);
        o.TrackBarYMin->setValue(20);
        o.TrackBarYMax->setValue(60);
        // 250 points must reach WindowPoints as 250, and an interval of 45 must reach the timer as
        // 45000 ms.
        o.TrackBarXKol->setValue(250);
        o.TrackBarInterv->setValue(45);
        o.CheckBoxTimer->setChecked(true);
        // The leading space in " 8:30" is kept, as the check after shown() confirms.
        o.MaskEditTimeN->setTimeText(" 8:30");
        o.MaskEditTimeK->setTimeText("17:05");
        // Data view on the live page, the logger page on view with its chart
        // showing the third quantity.
        run.main.tabSet()->setCurrentIndex(1);
        // The tab set was changed while the live page was on view, so index 1 belongs to the live
        // page's view; the logger page is shown only afterwards.
        run.main.pageControl()->setCurrentIndex(1);
        run.main.loggerPage()->ComboBoxZ->setCurrentIndex(2);
        changed = shown(o);
        // Without this guard, a set of changes that matched the start values would make the
        // restart check prove nothing.
        ASSERT_NE(changed, startValues());
        EXPECT_EQ(o.MaskEditTimeN->text(), " 8:30");
    }

    ProgramStart next(file_);
    EXPECT_EQ(shown(next.options), changed);
    // The restored values reached the main window as a user's moves would.
    EXPECT_EQ(next.main.livePage()->WindowPoints, 250);
    EXPECT_EQ(next.main.liveRun().intervalTimer()->interval(), 45000);
    EXPECT_EQ(next.main.loggerPage()->ChartValue->yAxis->range().lower, 20);
    EXPECT_EQ(next.main.loggerPage()->ChartValue->yAxis->range().upper, 60);
    EXPECT_EQ(next.main.pageControl()->currentIndex(), 1);
    EXPECT_EQ(next.main.loggerPage()->ComboBoxZ->currentIndex(), 2);
    // Each page kept its own view.
    EXPECT_EQ(next.main.tabSet()->currentIndex(), 0);
    EXPECT_FALSE(next.main.loggerPage()->tableVisible());
    // Going back to the live page brings back the tab index 1 stored for that page.
    next.main.pageControl()->setCurrentIndex(0);
    EXPECT_EQ(next.main.tabSet()->currentIndex(), 1);
    EXPECT_TRUE(
        next.main.livePage()->StringGridD->isVisibleTo(next.main.findChild<QWidget*>(QStringLiteral("TabSheet1"))));
}

TEST_F(RememberedSettingsTest, ResetGivesTheStartValuesNowAndAtTheNextStart)
{
    {
        ProgramStart run(file_);
        run.options.CheckBoxV->setChecked(true);
        run.options.EditVmax->setText("40");
        run.options.TrackBarXKol->setValue(300);
        run.options.TrackBarInterv->setValue(100);
        run.options.TrackBarYMax->setValue(50);
        // yMin 49 and yMax 50 are stored, to be cleared by the reset below.
        run.options.TrackBarYMin->setValue(49);
        run.options.MaskEditTimeK->setTimeText("18:00");
        run.main.pageControl()->setCurrentIndex(1);

        // The reset acts at once: 100 points, a 3000 ms interval and a 0 to 100 chart range.
        run.options.ButtonDefaults->click();
        EXPECT_EQ(shown(run.options), startValues());
        EXPECT_EQ(run.main.livePage()->WindowPoints, 100);
        EXPECT_EQ(run.main.liveRun().intervalTimer()->interval(), 3000);
        EXPECT_EQ(run.main.loggerPage()->ChartValue->yAxis->range().lower, 0);
        EXPECT_EQ(run.main.loggerPage()->ChartValue->yAxis->range().upper, 100);
    }
    QSettings after(file_, QSettings::IniFormat);
    // After the reset the file still holds the view group but no options group.
    EXPECT_TRUE(after.childGroups().contains("view"));
    EXPECT_FALSE(after.childGroups().contains("options")) << after.allKeys().join(' ').toStdString();

    ProgramStart next(file_);
    EXPECT_EQ(shown(next.options), startValues());
    // The page is not an option: it stays as it was left.
    EXPECT_EQ(next.main.pageControl()->currentIndex(), 1);
}

TEST_F(RememberedSettingsTest, DamagedStoreGivesStartValuesAndIsReplacedByTheNextChange)
{
    struct Case {
        const char* name;
        QByteArray content;
    };
    // A fixed formula fills the 4096 bytes, so every run writes the same content.
    QByteArray garbage(4096, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 7919 + 13) % 256);
    const Case cases[] = {
        {"binary garbage", garbage},
        {"cut off in a section header", "[options\nairEnabled=true\nyMax=50"},
        {"values of the wrong kind or range",
         "[options]\nairEnabled=maybe\nsound=1\npoints=9999\ninterval=abc\nyMax=10\nyMin=50\n"
         "airMin=\"\\x1\"\ndailyStart=8.30\n[view]\npage=7\nlive=-1\nloggerQuantity=99\n"},
        {"a value far too long", "[options]\nairMax=" + QByteArray(100000, '9') + "\n"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the case name to any failure inside this pass.
        SCOPED_TRACE(c.name);
        {
            // Truncate replaces whatever the previous case left, and the QFile closes at the end
            // of its block, before the start reads it.
            QFile f(file_);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.content);
        }
        {
            ProgramStart run(file_);
            EXPECT_EQ(shown(run.options), startValues());
            EXPECT_EQ(run.main.pageControl()->currentIndex(), 0);
            EXPECT_EQ(run.main.tabSet()->currentIndex(), 0);
            EXPECT_EQ(run.main.loggerPage()->ComboBoxZ->currentIndex(), 0);
            // One change after a damaged start must be stored, so the next start sees 200 and
            // reports no fall-back.
            run.options.TrackBarXKol->setValue(200);
        }
        ProgramStart next(file_);
        EXPECT_EQ(next.options.TrackBarXKol->value(), 200);
        EXPECT_FALSE(next.remembered->fellBack());
    }
}

} // namespace
