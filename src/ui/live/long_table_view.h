#pragma once
// A table view for a model with a great many rows, such as the live table
// of a month's run. A plain table view keeps a position for every row and
// counts them all up again after each new row, so each row added costs time
// in proportion to the rows held. This view hands the table only the rows
// in sight, a window onto the model, and makes its own scroll bar span all
// the rows: a new row costs the same after a month as after a minute.
//
// Scrolling, the wheel, the keys and scrollToBottom() move the window; a
// view scrolled to its end follows the end as rows arrive.

#include <QTableView>

namespace tns {

class RowWindowModel;

class LongTableView : public QTableView {
public:
    explicit LongTableView(QWidget* parent = nullptr);

    // The model shown; it stays the caller's.
    void setSourceModel(QAbstractItemModel* model);
    QAbstractItemModel* sourceModel() const;

    // The model row shown in the view's row viewRow, or -1.
    int sourceRow(int viewRow) const;
    // The model row at the top of the view.
    int firstSourceRow() const;

protected:
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    int rowsInSight() const;
    int lastFirst() const;
    void showFrom(int first);
    void sourceRowsChanged();
    void syncScrollBar();

    RowWindowModel* window_ = nullptr;
    bool following_ = true; // at the end: new rows come into sight
    bool syncing_ = false;  // the scroll bar is being set from the window
};

} // namespace tns
