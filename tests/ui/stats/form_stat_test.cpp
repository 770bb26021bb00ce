/*
 * Drives the statistics window, which reads a LiveStore and draws a ten-bar histogram with a
 * percent mark per bar, plus the minimum and maximum of the quantity chosen in ComboBoxStat.
 * Helpers build readings and read back the chart's bar values, tick labels and text items. The
 * QtTest class checks the empty start and the rebuild on each choice. It also checks that rebuilds
 * happen on reload or on showing again rather than on store changes, what typing into the combo's
 * edit does, and which shape edits each radio button enables. The Russian default locale set in
 * initTestCase gives the decimal comma in the expected texts.
 */
#include "ui/stats/form_stat.h"

#include "core/measurement.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

tns::Measurement reading(double rh, double air, double globe, int second)
{
    // Values become tenths words rounded half up: 4.9 gives 49.5, which truncates to 49, and 75.5
    // gives 755. The words are humidity, air and globe temperature in that order.
    auto word = [](double v) { return static_cast<std::uint16_t>(v * 10.0 + 0.5); };
    return tns::makeMeasurement(tns::Words{word(rh), word(air), word(globe)}, QTime(10, 0).addSecs(second));
}

QList<double> barValues(const TFStat& w)
{
    QList<double> values;
    for (auto it = w.BarSeriesStat->data()->constBegin(); it != w.BarSeriesStat->data()->constEnd(); ++it)
        values << it->value;
    return values;
}

QStringList barLabels(const TFStat& w)
{
    // The x axis uses a text ticker, so the labels are the values of its tick map in tick order.
    const auto ticker = qSharedPointerCast<QCPAxisTickerText>(w.ChartStat->xAxis->ticker());
    return ticker->ticks().values();
}

QStringList markTexts(const TFStat& w)
{
    QStringList texts;
    // Only QCPItemText items are collected; other item kinds on the chart are skipped.
    for (int i = 0; i < w.ChartStat->itemCount(); ++i) {
        if (auto* text = qobject_cast<QCPItemText*>(w.ChartStat->item(i)))
            texts << text->text();
    }
    return texts;
}

// From index -1 a Down key reaches 0 first, so choose(w, 2) passes through 0 and 1 on the way.
void choose(TFStat& w, int index)
{
    // As the keyboard does it: one step at a time, each step a choice.
    while (w.ComboBoxStat->currentIndex() < index)
        QTest::keyClick(w.ComboBoxStat, Qt::Key_Down);
    while (w.ComboBoxStat->currentIndex() > index)
        QTest::keyClick(w.ComboBoxStat, Qt::Key_Up);
}

} // namespace

class FormStatTest : public QObject {
    Q_OBJECT
private slots:
    // Set once before any test so that the window formats numbers with a decimal comma, as in 4,9
    // and 33,3%.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void startsWithNothingChosen()
    {
        tns::LiveStore store;
        store.append(reading(40.0, 22.0, 30.0, 0));
        TFStat w(store);
        QCOMPARE(w.windowTitle(), QStringLiteral("Статистика"));
        QCOMPARE(w.size(), QSize(603, 456));
        QCOMPARE(w.ComboBoxStat->count(), 3);
        QCOMPARE(w.ComboBoxStat->itemText(2), QStringLiteral("Температура tсф, *С"));

        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // On the first show nothing is chosen: the index is -1, the texts are empty and the chart
        // is empty, even though the store holds a reading.
        QCOMPARE(w.ComboBoxStat->currentIndex(), -1);
        QCOMPARE(w.ComboBoxStat->currentText(), QString());
        QCOMPARE(w.StaticTextMin->text(), QString());
        QCOMPARE(w.StaticTextMax->text(), QString());
        QVERIFY(barValues(w).isEmpty());
        QVERIFY(markTexts(w).isEmpty());
        // The flow group starts where the client area ends.
        QCOMPARE(w.m3c->geometry(), QRect(0, 456, 601, 73));
        QVERIFY(!w.rect().intersects(w.m3c->geometry()));
    }

    void choosingAnItemRebuilds()
    {
        tns::LiveStore store;
        store.append(reading(100.0, 4.9, 30.0, 0));
        store.append(reading(55.0, 5.0, 30.0, 3));
        store.append(reading(12.0, 49.9, 30.0, 6));
        TFStat w(store);
        w.show();

        // Air temperature uses ten bars 5 wide, each labelled by its upper edge. 4.9 falls in the
        // first bar, 5.0 in the second and 49.9 in the last, so each bar holds 1 of the 3 counted
        // points, 33,3%.
        choose(w, 0);
        QCOMPARE(barValues(w), (QList<double>{1, 1, 0, 0, 0, 0, 0, 0, 0, 1}));
        QCOMPARE(barLabels(w), (QStringList{"5", "10", "15", "20", "25", "30", "35", "40", "45", "50"}));
        const QStringList marks = markTexts(w);
        QCOMPARE(marks.size(), 10);
        QCOMPARE(marks.at(0), QStringLiteral("33,3%"));
        QCOMPARE(marks.at(1), QStringLiteral("33,3%"));
        QCOMPARE(marks.at(9), QStringLiteral("33,3%"));
        QCOMPARE(marks.at(4), QStringLiteral("0%"));
        QCOMPARE(w.StaticTextMin->text(), QStringLiteral("4,9"));
        QCOMPARE(w.StaticTextMax->text(), QStringLiteral("49,9"));

        // Humidity 100 is in no bar, yet it is the maximum.
        choose(w, 1);
        QCOMPARE(barValues(w), (QList<double>{0, 1, 0, 0, 0, 1, 0, 0, 0, 0}));
        QCOMPARE(barLabels(w), (QStringList{"10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}));
        // Humidity bars are 10 wide. With 100 left out only two points are counted, so bar 1,
        // which holds 12, shows 1 of 2, 50%, while min and max still use all three readings.
        QCOMPARE(markTexts(w).at(1), QStringLiteral("50%"));
        QCOMPARE(w.StaticTextMin->text(), QStringLiteral("12"));
        QCOMPARE(w.StaticTextMax->text(), QStringLiteral("100"));
    }

    void followsTheStoreOnlyWhenRebuilt()
    {
        tns::LiveStore store;
        store.append(reading(40.0, 22.0, 31.0, 0));
        TFStat w(store);
        w.show();
        choose(w, 2);
        QCOMPARE(barValues(w), (QList<double>{0, 0, 0, 1, 0, 0, 0, 0, 0, 0}));

        // Appending alone changes nothing that is drawn; the chart and texts still reflect only
        // the first reading.
        store.append(reading(40.0, 22.0, 75.5, 3));
        QCOMPARE(barValues(w), (QList<double>{0, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
        QCOMPARE(w.StaticTextMax->text(), QStringLiteral("31"));

        // Reload rebuilds for the chosen item: 75.5 lands in bar 7 beside 31 in bar 3, and the
        // maximum becomes 75,5.
        QTest::mouseClick(w.ButtonStatReload, Qt::LeftButton);
        QCOMPARE(barValues(w), (QList<double>{0, 0, 0, 1, 0, 0, 0, 1, 0, 0}));
        QCOMPARE(w.StaticTextMax->text(), QStringLiteral("75,5"));

        // Showing again rebuilds, with the same quantity still chosen.
        store.append(reading(40.0, 22.0, 2.0, 6));
        QTest::mouseClick(w.ButtonClose, Qt::LeftButton);
        QVERIFY(!w.isVisible());
        w.show();
        // Hiding and showing kept index 2, and the rebuild on show puts 2.0 in bar 0, making 2 the
        // minimum.
        QCOMPARE(w.ComboBoxStat->currentIndex(), 2);
        QCOMPARE(barValues(w), (QList<double>{1, 0, 0, 1, 0, 0, 0, 1, 0, 0}));
        QCOMPARE(w.StaticTextMin->text(), QStringLiteral("2"));

        // After a clearing only the new series points count.
        store.clearSeries();
        // With the series empty, all ten bars stay at zero and both min and max read 0.
        QTest::mouseClick(w.ButtonStatReload, Qt::LeftButton);
        QCOMPARE(barValues(w), (QList<double>(10, 0.0)));
        QCOMPARE(w.StaticTextMin->text(), QStringLiteral("0"));
        QCOMPARE(w.StaticTextMax->text(), QStringLiteral("0"));
    }

    void typingEmptiesTheChartAndKeepsTheTexts()
    {
        tns::LiveStore store;
        store.append(reading(40.0, 22.0, 31.0, 0));
        TFStat w(store);
        w.show();
        choose(w, 0);
        QCOMPARE(barValues(w).size(), 10);

        // The combo box is editable. Typing into its line edit drops the index to -1 and empties
        // the bars, marks and tick labels. StaticTextMin and StaticTextMax keep the 22 from the
        // earlier choice, and the typed text adds no item.
        QTest::keyClicks(w.ComboBoxStat->lineEdit(), QStringLiteral("x"));
        QCOMPARE(w.ComboBoxStat->currentIndex(), -1);
        QVERIFY(w.ComboBoxStat->currentText().endsWith(QLatin1Char('x')));
        QVERIFY(barValues(w).isEmpty());
        QVERIFY(markTexts(w).isEmpty());
        QVERIFY(barLabels(w).isEmpty());
        QCOMPARE(w.StaticTextMin->text(), QStringLiteral("22"));
        QCOMPARE(w.StaticTextMax->text(), QStringLiteral("22"));
        QCOMPARE(w.ComboBoxStat->count(), 3);

        // Nothing chosen: a rebuild stays empty.
        QTest::mouseClick(w.ButtonStatReload, Qt::LeftButton);
        QVERIFY(barValues(w).isEmpty());
    }

    // Each row gives an index into XY, D and S and the expected enabled state of the four edits.
    void radioButtonsEnableTheirEdits_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QList<bool>>("enabled"); // EditX, EditY, EditD, EditS
        QTest::newRow("round") << 1 << QList<bool>{false, false, true, false};
        QTest::newRow("any") << 2 << QList<bool>{false, false, false, true};
        QTest::newRow("rectangular") << 0 << QList<bool>{true, true, false, false};
    }

    void radioButtonsEnableTheirEdits()
    {
        QFETCH(int, button);
        QFETCH(QList<bool>, enabled);
        tns::LiveStore store;
        TFStat w(store);
        auto states = [&w] {
            return QList<bool>{w.EditX->isEnabled(), w.EditY->isEnabled(), w.EditD->isEnabled(), w.EditS->isEnabled()};
        };
        // A new window starts with XY checked, which enables only EditX and EditY.
        QVERIFY(w.RadioButtonXY->isChecked());
        QCOMPARE(states(), (QList<bool>{true, true, false, false}));

        // Start from another shape so that every row changes something.
        QRadioButton* other = button == 1 ? w.RadioButtonS : w.RadioButtonD;
        other->click();
        // The array order matches the row indices: 0 is XY, 1 is D and 2 is S.
        QRadioButton* buttons[] = {w.RadioButtonXY, w.RadioButtonD, w.RadioButtonS};
        buttons[button]->click();
        QVERIFY(buttons[button]->isChecked());
        QCOMPARE(states(), enabled);
    }
};

// QTEST_MAIN supplies main and runs every private slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(FormStatTest)
#include "form_stat_test.moc"
