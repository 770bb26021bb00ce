/*
 * Tests LiveTableModel, the table model over a LiveStore that the caller informs of each append
 * through showAdded. The grid holds a header row, one row per record in append order and a
 * trailing empty row, so gridRowCount is rowCount plus one. Cell texts match the stored values
 * formatted for the model's locale, and clearing the store's series leaves every shown row in
 * place.
 */
#include "core/number_text.h"
#include "ui/tables/live_table_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tns::ui {
namespace {

Measurement measurementAt(Words w, int h, int m, int s)
{
    return makeMeasurement(w, QTime(h, m, s));
}

// As the live run does: the store is written, the model told.
int append(LiveStore& store, LiveTableModel& model, const Measurement& m)
{
    // The store is written before showAdded, which returns the model row of the new record: 0, 1
    // and 2 for the first three.
    store.append(m);
    return model.showAdded();
}

TEST(LiveTableModelTest, GridRowsFollowTheAppendedRecords)
{
    LiveStore store;
    LiveTableModel model(store, QLocale::c());
    // The tester checks the model's consistency on every change and reports breaches as warnings,
    // not failures.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);

    // Before any cycle: the headers and one empty row.
    EXPECT_EQ(model.gridRowCount(), 2);
    // rowCount covers the record rows plus the empty row; the header row counts only in
    // gridRowCount.
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.columnCount(), kColumnCount);
    for (int c = 0; c < kColumnCount; ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), tableHeaders()[static_cast<std::size_t>(c)]);

    const Words words[] = {{500, 250, 300}, {0, 200, 200}, {650, 315, 402}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(append(store, model, measurementAt(words[i], 14, 5, 9 + 3 * i)), i);

    EXPECT_EQ(model.gridRowCount(), 5);
    EXPECT_EQ(model.rowCount(), 4);
    // Records in the order appended, the last row empty in every column.
    EXPECT_EQ(model.data(model.index(0, ColTime)).toString(), "14:05:09");
    EXPECT_EQ(model.data(model.index(0, ColThc)).toString(), "22");
    EXPECT_EQ(model.data(model.index(1, ColTime)).toString(), "14:05:12");
    // With humidity word 0 the dew point cell shows an em dash, U+2014.
    EXPECT_EQ(model.data(model.index(1, ColDewPoint)).toString(), QString(QChar(0x2014)));
    // Words are tenths, so air word 315 reads 31.5.
    EXPECT_EQ(model.data(model.index(2, ColAir)).toString(), "31.5");
    EXPECT_EQ(model.data(model.index(2, ColTime)).toString(), "14:05:15");
    for (int c = 0; c < kColumnCount; ++c)
        EXPECT_TRUE(model.data(model.index(3, c)).toString().isEmpty()) << "column " << c;
}

TEST(LiveTableModelTest, AppendAnnouncesOneInsertedRowBeforeTheEmptyRow)
{
    LiveStore store;
    LiveTableModel model(store, QLocale::c());
    append(store, model, measurementAt({500, 250, 300}, 9, 0, 0));

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    append(store, model, measurementAt({500, 260, 300}, 9, 0, 3));
    ASSERT_EQ(inserted.count(), 1);
    // The arguments are parent, first and last. Only row 1 is inserted, ahead of the empty row,
    // which moves to 2, and no reset is sent.
    EXPECT_EQ(inserted[0][1].toInt(), 1);
    EXPECT_EQ(inserted[0][2].toInt(), 1);
    EXPECT_EQ(reset.count(), 0);
}

TEST(LiveTableModelTest, TextsUseTheDecimalCommaOfTheLocale)
{
    LiveStore store;
    LiveTableModel model(store, QLocale(QLocale::Russian, QLocale::Russia));
    // Word 253 is tв 25.3; 650 is RH 65; the rest derive from them.
    append(store, model, measurementAt({650, 253, 254}, 23, 59, 58));
    // The Russian locale writes 25,3 with a comma, while the time cell keeps its colons.
    EXPECT_EQ(model.cellText(0, ColAir), "25,3");
    EXPECT_EQ(model.cellText(0, ColGlobe), "25,4");
    EXPECT_EQ(model.cellText(0, ColRh), "65");
    EXPECT_EQ(model.cellText(0, ColTime), "23:59:58");
    // Every value cell is the read-out text of the stored rounded value.
    const Measurement& m = store.at(0);
    // Column 0 is the time, so the loop starts at 1.
    for (int c = 1; c < kColumnCount; ++c)
        EXPECT_EQ(model.cellText(0, c), valueText(m.value(c), model.locale())) << "column " << c;
    // Even a derived column carries no point under this locale.
    EXPECT_FALSE(model.cellText(0, ColWetBulb).contains('.'));
}

TEST(LiveTableModelTest, ClearingTheSeriesKeepsEveryRow)
{
    LiveStore store;
    LiveTableModel model(store, QLocale::c());
    // 300 records one second apart, with air words from 200 to 499.
    for (int i = 0; i < 300; ++i)
        append(store, model, measurementAt({500, static_cast<std::uint16_t>(200 + i), 300}, 10, i / 60, i % 60));
    store.clearSeries();
    append(store, model, measurementAt({500, 111, 300}, 11, 0, 0));
    // 301 records plus the header and the empty row give 303. clearSeries resets the series count,
    // but the model keeps the first 300 rows.
    EXPECT_EQ(model.gridRowCount(), 303);
    EXPECT_EQ(store.seriesCount(), 1);
    EXPECT_EQ(model.cellText(0, ColAir), "20");
    EXPECT_EQ(model.cellText(300, ColAir), "11.1");
    EXPECT_TRUE(model.cellText(301, ColAir).isEmpty());
}

} // namespace
} // namespace tns::ui
