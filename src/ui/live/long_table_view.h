#pragma once
// A table view for a model with a great many rows, such as the live table
// of a month's run. A plain table view keeps a position for every row and
// counts them all up again after each new row, so each row added costs time
// in proportion to the rows held. This view hands the table only the rows
// in sight, a window onto the model, and makes its own scroll bar span all
// the rows: a new row costs the same after a month as after a minute.
//
// Scrolling, the wheel, the keys and scrollToBottom() move the window; a
// view at its end follows the end as rows arrive, one scrolled away stays
// where the user put it. A selection belongs to the model's rows: it stays
// on its measurements while they move through the window, also out of sight
// and back. Assistive technology sees the whole model (long_table_accessible.h).

#include <QItemSelection>
#include <QPersistentModelIndex>
#include <QTableView>

namespace tns::ui {

class RowWindowModel;

class LongTableView : public QTableView {
    Q_OBJECT
public:
    explicit LongTableView(QWidget* parent = nullptr);

    // The model shown; it stays the caller's.
    void setSourceModel(QAbstractItemModel* model);
    QAbstractItemModel* sourceModel() const;

    // The model row shown in the view's row viewRow, or -1.
    int sourceRow(int viewRow) const;
    // The model row at the top of the view.
    int firstSourceRow() const;
    // The view's index of a model cell, invalid when it is out of sight.
    QModelIndex viewIndex(int sourceRow, int column) const;
    // Whether the view follows new rows (it is at its end).
    bool followsEnd() const { return following_; }

    // The selection and the current cell in model rows.
    bool isSourceSelected(int sourceRow, int column) const;
    const QItemSelection& sourceSelection() const { return sourceSelection_; }
    void setSourceSelection(const QItemSelection& selection);
    QModelIndex sourceCurrent() const { return sourceCurrent_; }
    void selectAll() override;

protected:
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    int rowsInSight() const;
    int lastFirst() const;
    void showFrom(int first);
    void sourceRowsChanged();
    void syncScrollBar();
    // The user changed the selection or the current cell in the window.
    void windowSelectionChanged();
    void windowCurrentChanged(const QModelIndex& current);
    // A command that clears the selection clears it out of sight too.
    void keepSelectionInSightOnly();
    // The window moved: the selection and the current cell go where their
    // model rows are now.
    void showSourceSelection();

    RowWindowModel* window_ = nullptr;
    bool following_ = true; // at the end: new rows come into sight
    bool syncing_ = false;  // the scroll bar is being set from the window
    bool moving_ = false; // the window moves; its selection is put back after
    QItemSelection sourceSelection_;
    QPersistentModelIndex sourceCurrent_;
};

} // namespace tns::ui
