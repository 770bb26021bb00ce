// The live table's view: it follows new rows only from its end, keeps a
// selection on its measurements, and shows assistive technology every row.

#include "ui/live/long_table_view.h"
#include "ui/tables/live_table_model.h"

#include <QAccessible>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace tns::ui {
namespace {

struct TableUnderTest {
    LiveStore store;
    LiveTableModel model{store, QLocale::c()};
    LongTableView view;

    explicit TableUnderTest(int records)
    {
        for (int i = 0; i < records; ++i)
            add(i);
        view.verticalHeader()->setMinimumSectionSize(10);
        view.verticalHeader()->setDefaultSectionSize(18);
        view.verticalHeader()->setVisible(false);
        view.setSourceModel(&model);
        view.resize(646, 468);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // Record i is taken at i seconds past 8:00, so its time names it.
    void add(int i)
    {
        store.append(makeMeasurement({500, 250, 300}, QTime(8, 0).addSecs(i)));
        model.showAdded();
    }
    QString timeOf(int record) const { return model.cellText(record, ColTime); }
    QScrollBar* bar() const { return view.verticalScrollBar(); }
    int rowsInSight() const { return view.model()->rowCount(); }
    // The model row under the view's row viewRow, by its text.
    QString shownTime(int viewRow) const { return view.model()->index(viewRow, ColTime).data().toString(); }
    QPoint centreOf(int viewRow, int column) const
    {
        return view.visualRect(view.model()->index(viewRow, column)).center();
    }
};

TEST(LongTableViewTest, FollowsNewRowsOnlyFromItsEnd)
{
    TableUnderTest t(300);
    const int inSight = t.rowsInSight();
    ASSERT_GT(inSight, 5);
    // At its end: the newest record above the empty last row.
    EXPECT_TRUE(t.view.followsEnd());
    EXPECT_EQ(t.bar()->value(), t.bar()->maximum());
    EXPECT_EQ(t.shownTime(inSight - 2), t.timeOf(299));

    t.add(300);
    EXPECT_EQ(t.bar()->value(), t.bar()->maximum());
    EXPECT_EQ(t.shownTime(inSight - 2), t.timeOf(300));

    // Scrolled up to read: new records leave the rows in sight alone.
    t.bar()->setValue(40);
    EXPECT_FALSE(t.view.followsEnd());
    for (int i = 301; i < 320; ++i)
        t.add(i);
    EXPECT_EQ(t.view.firstSourceRow(), 40);
    EXPECT_EQ(t.bar()->value(), 40);
    EXPECT_EQ(t.shownTime(0), t.timeOf(40));
    EXPECT_EQ(t.bar()->maximum(), 321 - inSight);

    // Back at the end, it follows again.
    t.bar()->setValue(t.bar()->maximum());
    EXPECT_TRUE(t.view.followsEnd());
    t.add(320);
    EXPECT_EQ(t.bar()->value(), t.bar()->maximum());
    EXPECT_EQ(t.shownTime(t.rowsInSight() - 2), t.timeOf(320));

    // Hidden and shown again: where it was.
    t.bar()->setValue(7);
    t.view.hide();
    t.add(321);
    t.view.show();
    QTest::qWait(50);
    EXPECT_EQ(t.view.firstSourceRow(), 7);
}

TEST(LongTableViewTest, ASelectionStaysOnItsMeasurement)
{
    TableUnderTest t(300);
    const int inSight = t.rowsInSight();
    // The user clicks the record two rows above the newest.
    const int picked = 297;
    QTest::mouseClick(t.view.viewport(), Qt::LeftButton, {}, t.centreOf(inSight - 4, ColAir));
    ASSERT_EQ(t.view.sourceRow(t.view.currentIndex().row()), picked);

    // New records move it up the view; the highlight moves with it.
    for (int i = 300; i < 303; ++i)
        t.add(i);
    const QModelIndexList selected = t.view.selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(t.view.sourceRow(selected[0].row()), picked);
    EXPECT_EQ(selected[0].data().toString(), t.model.cellText(picked, ColAir));
    EXPECT_EQ(t.view.sourceRow(t.view.currentIndex().row()), picked);

    // Out of sight nothing is highlighted, yet it is still selected; back in
    // sight, there it is.
    t.bar()->setValue(0);
    EXPECT_TRUE(t.view.selectionModel()->selectedIndexes().isEmpty());
    EXPECT_TRUE(t.view.isSourceSelected(picked, ColAir));
    t.bar()->setValue(picked - 3);
    ASSERT_EQ(t.view.selectionModel()->selectedIndexes().size(), 1);
    EXPECT_EQ(t.view.sourceRow(t.view.selectionModel()->selectedIndexes()[0].row()), picked);

    // Ctrl adds a record out of the first one's sight; a plain click
    // replaces both.
    t.bar()->setValue(0);
    QTest::mouseClick(t.view.viewport(), Qt::LeftButton, Qt::ControlModifier, t.centreOf(1, ColAir));
    EXPECT_TRUE(t.view.isSourceSelected(1, ColAir));
    EXPECT_TRUE(t.view.isSourceSelected(picked, ColAir));
    QTest::mouseClick(t.view.viewport(), Qt::LeftButton, {}, t.centreOf(2, ColRh));
    EXPECT_TRUE(t.view.isSourceSelected(2, ColRh));
    EXPECT_FALSE(t.view.isSourceSelected(1, ColAir));
    EXPECT_FALSE(t.view.isSourceSelected(picked, ColAir));
    // Also when the click lands on the one record selected in sight, which
    // changes nothing there.
    t.bar()->setValue(t.bar()->maximum());
    QTest::mouseClick(t.view.viewport(), Qt::LeftButton, Qt::ControlModifier, t.centreOf(inSight - 2, ColRh));
    const int newest = t.view.sourceRow(inSight - 2);
    EXPECT_TRUE(t.view.isSourceSelected(newest, ColRh));
    t.bar()->setValue(0);
    QTest::mouseClick(t.view.viewport(), Qt::LeftButton, {}, t.centreOf(2, ColRh));
    EXPECT_TRUE(t.view.isSourceSelected(2, ColRh));
    EXPECT_FALSE(t.view.isSourceSelected(newest, ColRh));

    // The down key at the lowest row in sight goes on to the next record.
    t.view.setFocus();
    QTest::mouseClick(t.view.viewport(), Qt::LeftButton, {}, t.centreOf(inSight - 1, ColRh));
    const int lowest = t.view.sourceRow(t.view.currentIndex().row());
    QTest::keyClick(&t.view, Qt::Key_Down);
    EXPECT_EQ(t.view.sourceRow(t.view.currentIndex().row()), lowest + 1);
    EXPECT_TRUE(t.view.isSourceSelected(lowest + 1, ColRh));
    EXPECT_FALSE(t.view.isSourceSelected(lowest, ColRh));
}

TEST(LongTableViewTest, AssistiveTechnologySeesEveryRow)
{
    TableUnderTest t(1000);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&t.view);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::Table);
    QAccessibleTableInterface* cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    // Every record and the empty last row, far more than are in sight.
    EXPECT_EQ(cells->rowCount(), 1001);
    EXPECT_EQ(cells->columnCount(), kColumnCount);
    EXPECT_EQ(table->childCount(), 1001 * kColumnCount);
    EXPECT_EQ(cells->columnDescription(ColRh), t.model.headerData(ColRh, Qt::Horizontal).toString());

    // Any cell on request: its text, its place, and whether it is on screen.
    for (const int row : {0, 1, 500, 999}) {
        SCOPED_TRACE(row);
        QAccessibleInterface* cell = cells->cellAt(row, ColTime);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->role(), QAccessible::Cell);
        EXPECT_EQ(cell->text(QAccessible::Name), t.timeOf(row));
        EXPECT_EQ(cell->tableCellInterface()->rowIndex(), row);
        EXPECT_EQ(cell->tableCellInterface()->table(), table);
        EXPECT_EQ(table->indexOfChild(cell), row * kColumnCount + ColTime);
        EXPECT_EQ(table->child(row * kColumnCount + ColTime), cell);
        EXPECT_EQ(cell->state().offscreen, row < t.view.firstSourceRow());
    }
    EXPECT_EQ(cells->cellAt(1001, 0), nullptr);
    EXPECT_EQ(cells->cellAt(0, kColumnCount), nullptr);
    EXPECT_EQ(cells->cellAt(999, ColAir)->text(QAccessible::Name), t.model.cellText(999, ColAir));
    EXPECT_EQ(cells->cellAt(1000, ColAir)->text(QAccessible::Name), QString());
    // The cell under a point of the screen is the record drawn there.
    const QRect newest = cells->cellAt(999, ColAir)->rect();
    ASSERT_FALSE(newest.isEmpty());
    EXPECT_EQ(table->childAt(newest.center().x(), newest.center().y()), cells->cellAt(999, ColAir));

    // Selection both ways, out of sight too.
    EXPECT_TRUE(cells->selectRow(3));
    EXPECT_TRUE(t.view.isSourceSelected(3, ColRh));
    EXPECT_TRUE(cells->isRowSelected(3));
    EXPECT_EQ(cells->selectedRows(), QList<int>{3});
    EXPECT_EQ(cells->selectedCellCount(), kColumnCount);
    EXPECT_TRUE(cells->cellAt(3, ColRh)->tableCellInterface()->isSelected());
    EXPECT_TRUE(cells->unselectRow(3));
    EXPECT_EQ(cells->selectedCellCount(), 0);

    // A record added later is there at once.
    t.add(1000);
    EXPECT_EQ(cells->rowCount(), 1002);
    EXPECT_EQ(cells->cellAt(1000, ColTime)->text(QAccessible::Name), t.timeOf(1000));
}

} // namespace
} // namespace tns::ui
