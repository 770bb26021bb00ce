/*
 * Exercises the options window through its public widgets and signals: start values, masked time
 * entry, the two Y sliders that keep max above min while reporting each change through the logger
 * signals, the point count and interval sliders that emit their values, the marking of unreadable
 * level edits, and hiding on close. Each test builds its own TFOptions, so no state passes between
 * tests. Tests that type keys or read the error marks show the window first.
 */
#include "ui/options/form_options.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(FormOptionsTest, StartValues)
{
    TFOptions w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Настройки"));
    // Minimum and maximum size are equal, so the window cannot be resized, and its title bar
    // offers only the close button.
    EXPECT_EQ(w.size(), QSize(298, 445));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);

    for (QCheckBox* b : {w.CheckBoxT, w.CheckBoxRH, w.CheckBoxV, w.CheckBoxBeep, w.CheckBoxTimer})
        EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
    for (QLineEdit* e : {w.EditTmin, w.EditTmax, w.EditRHmin, w.EditRHmax, w.EditVmin, w.EditVmax}) {
        EXPECT_EQ(e->text(), "0.0");
        // levelReadable is static and takes the edit itself, so the same check serves all six
        // level fields.
        EXPECT_TRUE(TFOptions::levelReadable(e));
    }
    struct SliderStart {
        QSlider* s;
        int min, max, value;
    };
    // The Y ranges are offset by one, YMax 1 to 100 and YMin 0 to 99, so max can always stand one
    // step above min. The other two sliders start at their minimum.
    for (const SliderStart& c : {SliderStart{w.TrackBarYMax, 1, 100, 100}, SliderStart{w.TrackBarYMin, 0, 99, 0},
                                 SliderStart{w.TrackBarXKol, 100, 500, 100}, SliderStart{w.TrackBarInterv, 3, 600, 3}}) {
        EXPECT_EQ(c.s->minimum(), c.min);
        EXPECT_EQ(c.s->maximum(), c.max);
        EXPECT_EQ(c.s->value(), c.value);
    }
    EXPECT_EQ(w.StaticTextYMax->text(), "Max 100");
    EXPECT_EQ(w.StaticTextYMin->text(), "Min 0");
    EXPECT_EQ(w.StaticTextXKol->text(), "Kol 100");
    // Before any move the labels carry a prefix such as Max or Kol and a Cyrillic unit; the moved
    // forms checked later differ.
    EXPECT_EQ(w.LabelInterv->text(), QStringLiteral("Интервал измерений, 3 сек."));
    EXPECT_EQ(w.MaskEditTimeN->text(), "  :  ");
    EXPECT_EQ(w.MaskEditTimeK->text(), "  :  ");
}

TEST(FormOptionsTest, TimeFieldsKeepTheirBlanks)
{
    TFOptions w;
    w.show();
    // keyClicks sends the digits one at a time and the mask steps over the colon, so 0830 lands as
    // 08:30.
    QTest::keyClicks(w.MaskEditTimeN, "0830");
    EXPECT_EQ(w.MaskEditTimeN->text(), "08:30");
    // An hour typed as a blank and a digit keeps its blank.
    QTest::keyClicks(w.MaskEditTimeK, " 830");
    EXPECT_EQ(w.MaskEditTimeK->text(), " 8:30");
    // clear() brings back the blank template, not an empty string.
    w.MaskEditTimeK->clear();
    EXPECT_EQ(w.MaskEditTimeK->text(), "  :  ");
}

// The Y sliders push each other aside by one step until max > min.
TEST(FormOptionsTest, YSlidersPushEachOtherAside)
{
    struct Case {
        const char* name;
        // The loop applies yMaxFirst before yMinFirst; in every case max is already above min
        // before the move.
        int yMinFirst, yMaxFirst; // set in this order before the move
        QSlider* TFOptions::*moved;
        int movedTo;
        int expectMin, expectMax;
        QString expectMinText, expectMaxText;
    };
    // In the first case min is 40 and max 100, then max is dragged to 40 and is pushed up to 41
    // while min stays 40. In the second, min dragged to 60 is pushed back to 59. In the last two
    // the push reaches a range edge, 100 for max and 0 for min, and stays inside it.
    const Case cases[] = {
        {"max dragged down onto min", 40, 100, &TFOptions::TrackBarYMax, 40, 40, 41, "Min 40", "Max 41"},
        {"min dragged up onto max", 0, 60, &TFOptions::TrackBarYMin, 60, 59, 60, "Min 59", "Max 60"},
        {"max moved onto min at 99", 99, 100, &TFOptions::TrackBarYMax, 99, 99, 100, "Min 99", "Max 100"},
        {"min moved onto max at 1", 0, 1, &TFOptions::TrackBarYMin, 1, 0, 1, "Min 0", "Max 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFOptions w;
        int loggerMin = 0, loggerMax = 100;
        // The lambdas keep the last value each logger signal carried, so comparing them with the
        // sliders shows that the signals report the pushed final positions.
        QObject::connect(&w, &TFOptions::loggerYMinChanged, [&](int v) { loggerMin = v; });
        QObject::connect(&w, &TFOptions::loggerYMaxChanged, [&](int v) { loggerMax = v; });
        w.TrackBarYMax->setValue(c.yMaxFirst);
        w.TrackBarYMin->setValue(c.yMinFirst);
        (w.*c.moved)->setValue(c.movedTo);
        EXPECT_EQ(w.TrackBarYMin->value(), c.expectMin);
        EXPECT_EQ(w.TrackBarYMax->value(), c.expectMax);
        EXPECT_EQ(loggerMin, c.expectMin);
        EXPECT_EQ(loggerMax, c.expectMax);
        EXPECT_EQ(w.StaticTextYMin->text(), c.expectMinText);
        EXPECT_EQ(w.StaticTextYMax->text(), c.expectMaxText);
    }
}

TEST(FormOptionsTest, LoggerRangeAlwaysFollowsTheSlidersWithMaxAboveMin)
{
    TFOptions w;
    int loggerMin = 0, loggerMax = 100;
    QObject::connect(&w, &TFOptions::loggerYMinChanged, [&](int v) { loggerMin = v; });
    QObject::connect(&w, &TFOptions::loggerYMaxChanged, [&](int v) { loggerMax = v; });
    // A fixed seed makes the 2000 moves repeat exactly. ASSERT stops at the first broken step and
    // streams its index i.
    QRandomGenerator rng(7);
    for (int i = 0; i < 2000; ++i) {
        QSlider* s = rng.bounded(2) ? w.TrackBarYMax : w.TrackBarYMin;
        // bounded(-5, 106) yields -5 to 105, so some moves fall outside both slider ranges and
        // QSlider clamps them.
        s->setValue(rng.bounded(-5, 106)); // out-of-range moves clamp
        ASSERT_GT(w.TrackBarYMax->value(), w.TrackBarYMin->value()) << i;
        ASSERT_EQ(loggerMin, w.TrackBarYMin->value()) << i;
        ASSERT_EQ(loggerMax, w.TrackBarYMax->value()) << i;
        ASSERT_LT(loggerMin, loggerMax);
    }
}

TEST(FormOptionsTest, XCountAndIntervalPushTheirValues)
{
    TFOptions w;
    // QSignalSpy stores each emission with its arguments, so points[0][0] is the first argument of
    // the first emission.
    QSignalSpy points(&w, &TFOptions::windowPointsChanged);
    QSignalSpy interval(&w, &TFOptions::intervalChanged);

    w.TrackBarXKol->setValue(250);
    ASSERT_EQ(points.count(), 1);
    EXPECT_EQ(points[0][0].toInt(), 250);
    // After a move the count label shows only the number, without the Kol prefix it starts with.
    EXPECT_EQ(w.StaticTextXKol->text(), "250");

    w.TrackBarInterv->setValue(45);
    ASSERT_EQ(interval.count(), 1);
    // The slider is in seconds and the signal carries milliseconds, so 45 s becomes 45000.
    EXPECT_EQ(interval[0][0].toInt(), 45000);
    // The unit after a move is written in Latin letters c, e, k.
    EXPECT_EQ(w.LabelInterv->text(), QString::fromUtf8("Интервал измерений, 45") + QLatin1String(" cek."));

    // 1000 exceeds the maximum of 600, so the slider clamps and the last emission is 600 × 1000 =
    // 600000.
    w.TrackBarInterv->setValue(1000); // clamps to 600
    EXPECT_EQ(interval.last()[0].toInt(), 600000);
    EXPECT_EQ(w.LabelInterv->text(), QString::fromUtf8("Интервал измерений, 600") + QLatin1String(" cek."));
}

TEST(FormOptionsTest, UnreadableLevelIsMarkedNotCompared)
{
    TFOptions w;
    w.show();
    // Letters, an empty field and a second separator are all unreadable, and each one leaves both
    // a tooltip and a style sheet on the edit.
    for (const char* bad : {"abc", "", "1.2.3"}) {
        w.EditRHmax->setText(QString::fromUtf8(bad));
        EXPECT_FALSE(TFOptions::levelReadable(w.EditRHmax)) << bad;
        EXPECT_FALSE(w.EditRHmax->toolTip().isEmpty()) << bad;
        EXPECT_FALSE(w.EditRHmax->styleSheet().isEmpty()) << bad;
    }
    // A comma separator is accepted, and a readable text removes the tooltip and the style sheet
    // left by the bad inputs.
    w.EditRHmax->setText("25,3");
    EXPECT_TRUE(TFOptions::levelReadable(w.EditRHmax));
    EXPECT_TRUE(w.EditRHmax->toolTip().isEmpty());
    EXPECT_TRUE(w.EditRHmax->styleSheet().isEmpty());
}

TEST(FormOptionsTest, ClosingHidesAndKeepsEveryValue)
{
    TFOptions w;
    w.show();
    w.CheckBoxT->setChecked(true);
    w.EditTmax->setText("31.5");
    w.TrackBarXKol->setValue(300);
    w.TrackBarInterv->setValue(10);
    QTest::keyClicks(w.MaskEditTimeN, "0900");

    // close() and ButtonClose both only hide the window, so the same object keeps every widget
    // value for the next show.
    w.close();
    EXPECT_FALSE(w.isVisible());
    w.show();
    w.ButtonClose->click();
    EXPECT_FALSE(w.isVisible());
    w.show();
    EXPECT_TRUE(w.CheckBoxT->isChecked());
    EXPECT_EQ(w.EditTmax->text(), "31.5");
    EXPECT_EQ(w.TrackBarXKol->value(), 300);
    EXPECT_EQ(w.StaticTextXKol->text(), "300");
    EXPECT_EQ(w.TrackBarInterv->value(), 10);
    EXPECT_EQ(w.MaskEditTimeN->text(), "09:00");
}

} // namespace
