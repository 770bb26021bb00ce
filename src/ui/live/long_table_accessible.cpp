/*
 * Gives the long table view its own accessibility tree, through a factory that is installed once.
 * The table interface exposes the source model's rows and columns as cells, not just the rows in
 * sight. Cells are made on request, registered with QAccessible and cached under the key row ×
 * columns + column. The cache is emptied whole past a limit. Selection is read and written through
 * the view's source-selection calls. A cell holds its view through a QPointer, so it reports
 * itself invalid once the view is gone.
 */
#include "ui/live/long_table_accessible.h"

#include "ui/live/long_table_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

#include <algorithm>
#include <climits>

namespace tns::ui {

namespace {

// Cells asked for are kept so that a reader gets the same one again; past
// this many the cache starts afresh, so a reader walking a month of rows
// does not keep them all.
constexpr int kCachedCells = 4096;
// selectedCells() lists at most this many (the count stays true).
constexpr int kListedSelectedCells = 1000;

// Looked up on each call, so a cell's parent and table are the view's current interface. The
// result is null once the QPointer has lost the view.
QAccessibleInterface* tableOf(LongTableView* view)
{
    return view ? QAccessible::queryAccessibleInterface(view) : nullptr;
}

class CellAccessible final : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // Row and column are model coordinates. rect() and state() map them into the view's window
    // through viewIndex().
    CellAccessible(LongTableView* view, int row, int column) : view_(view), row_(row), column_(column) {}

    bool isValid() const override
    {
        const QAbstractItemModel* m = view_ ? view_->sourceModel() : nullptr;
        // A cell stays valid only while the view lives and the model still has its row and column.
        return m && row_ < m->rowCount() && column_ < m->columnCount();
    }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return tableOf(view_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        // Only the name is given: the model's display text for the cell. Every other text is
        // empty.
        if (t != QAccessible::Name || !isValid())
            return {};
        const QAbstractItemModel* m = view_->sourceModel();
        return m->index(row_, column_).data(Qt::DisplayRole).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!view_)
            return {};
        const QModelIndex i = view_->viewIndex(row_, column_);
        // An invalid index means the row lies outside the rows the view shows, so the cell has no
        // place on the screen.
        if (!i.isValid())
            return {};
        const QRect r = view_->visualRect(i);
        // visualRect() is relative to the viewport. Shifting it by the viewport's origin on the
        // screen gives global coordinates.
        return r.translated(view_->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = view_->selectionMode() != QAbstractItemView::NoSelection;
        s.selected = view_->isSourceSelected(row_, column_);
        s.focusable = true;
        const QModelIndex current = view_->sourceCurrent();
        // Focused only while the view has focus and this very cell is the source current index.
        s.focused = view_->hasFocus() && current.row() == row_ && current.column() == column_;
        // Out of the window: there, but not on the screen.
        if (!view_->isVisible() || !view_->viewIndex(row_, column_).isValid())
            s.offscreen = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    // Returns false once the view is gone, rather than asking a deleted view.
    bool isSelected() const override { return view_ && view_->isSourceSelected(row_, column_); }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return tableOf(view_); }

private:
    QPointer<LongTableView> view_;
    int row_;
    int column_;
};

class TableAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TableAccessible(LongTableView* view) : QAccessibleWidget(view, QAccessible::Table) {}
    // Deletes every cached cell interface along with the table.
    ~TableAccessible() override { dropCells(); }

    // Children: the cells, row by row.
    int childCount() const override
    {
        // The product is taken in 64 bits and capped. For example, 300,000,000 rows × 10 columns
        // exceeds INT_MAX, so the count reported is INT_MAX.
        return static_cast<int>(std::min<qint64>(qint64(rowCount()) * columnCount(), INT_MAX));
    }
    QAccessibleInterface* child(int index) const override
    {
        const int columns = columnCount();
        if (index < 0 || columns == 0 || index >= childCount())
            return nullptr;
        // Children run row by row. With 10 columns, index 57 is row 5, column 7.
        return cellAt(index / columns, index % columns);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child || child->role() != QAccessible::Cell)
            return -1;
        // tableCellInterface() is not const, hence the cast. A cell whose table() is not this
        // interface belongs to another table and gets -1.
        auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
        if (!cell || cell->table() != this)
            return -1;
        const qint64 i = qint64(cell->rowIndex()) * columnCount() + cell->columnIndex();
        // An index past int range cannot be returned and gives -1.
        return i < INT_MAX ? static_cast<int>(i) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex i = view()->indexAt(at);
        // The point is taken from screen to viewport coordinates. The view row found there is
        // turned into a model row with sourceRow(); the column stays as it is.
        return i.isValid() ? cellAt(view()->sourceRow(i.row()), i.column()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = view()->sourceCurrent();
        if (view()->hasFocus() && current.isValid())
            return cellAt(current.row(), current.column());
        return nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        // The cache is emptied whole when it reaches its limit, before the new cell is made.
        // Interfaces handed out earlier are deleted with it.
        if (cells_.size() >= kCachedCells)
            dropCells();
        return cell(row, column);
    }
    int selectedCellCount() const override
    {
        qint64 n = 0;
        // The count is the sum of the range areas. For example, ranges of 3 × 10 and 1 × 2 give
        // 32.
        for (const QItemSelectionRange& r : view()->sourceSelection())
            n += qint64(r.height()) * r.width();
        return static_cast<int>(std::min<qint64>(n, INT_MAX));
    }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        // Room for the whole list, so that none of it is dropped on the way.
        if (cells_.size() + kListedSelectedCells > kCachedCells)
            dropCells();
        QList<QAccessibleInterface*> cells;
        for (const QItemSelectionRange& r : view()->sourceSelection())
            for (int row = r.top(); row <= r.bottom(); ++row)
                for (int column = r.left(); column <= r.right(); ++column) {
                    // The list stops at kListedSelectedCells cells, while selectedCellCount()
                    // still reports the full number.
                    if (cells.size() >= kListedSelectedCells)
                        return cells;
                    cells << cell(row, column);
                }
        return cells;
    }
    QString columnDescription(int column) const override
    {
        const QAbstractItemModel* m = model();
        // Headers come from the source model, so they are the same whichever rows are in view.
        return m ? m->headerData(column, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int row) const override
    {
        const QAbstractItemModel* m = model();
        return m ? m->headerData(row, Qt::Vertical).toString() : QString();
    }
    int selectedColumnCount() const override { return static_cast<int>(selectedColumns().size()); }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    int columnCount() const override { return model() ? model()->columnCount() : 0; }
    int rowCount() const override { return model() ? model()->rowCount() : 0; }
    QList<int> selectedColumns() const override
    {
        QList<int> columns;
        // A column counts as selected only when a single range covers it from row 0 to the last
        // row.
        for (int c = 0; c < columnCount(); ++c)
            if (isColumnSelected(c))
                columns << c;
        return columns;
    }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        // Candidates are the rows any range touches. Each one is kept once, and only if every one
        // of its columns is selected.
        for (const QItemSelectionRange& r : view()->sourceSelection())
            for (int row = r.top(); row <= r.bottom(); ++row)
                if (!rows.contains(row) && isRowSelected(row))
                    rows << row;
        // The ranges can come in any order, so the rows are sorted before they are returned.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    bool isColumnSelected(int column) const override
    {
        const int rows = rowCount();
        if (rows == 0)
            return false;
        for (const QItemSelectionRange& r : view()->sourceSelection())
            if (r.left() <= column && column <= r.right() && r.top() == 0 && r.bottom() == rows - 1)
                return true;
        return false;
    }
    bool isRowSelected(int row) const override
    {
        const int columns = columnCount();
        for (int c = 0; c < columns; ++c)
            if (!view()->isSourceSelected(row, c))
                return false;
        // With no columns, no row counts as selected.
        return columns > 0;
    }
    // Selecting a row selects the range from its first column to its last. The column calls below
    // do the same from the first row to the last.
    bool selectRow(int row) override { return changeSelection(row, row, 0, columnCount() - 1, true); }
    bool selectColumn(int column) override { return changeSelection(0, rowCount() - 1, column, column, true); }
    bool unselectRow(int row) override { return changeSelection(row, row, 0, columnCount() - 1, false); }
    bool unselectColumn(int column) override { return changeSelection(0, rowCount() - 1, column, column, false); }
    // The view's own notes of change speak of the rows in sight; the cells
    // here are model rows, which only grow at the end, so none goes stale.
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    // widget() is the view given to the constructor, so the cast holds.
    LongTableView* view() const { return static_cast<LongTableView*>(widget()); }

    QAccessibleInterface* cell(int row, int column) const
    {
        if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
            return nullptr;
        // With 10 columns, row 5 column 3 has the key 53, the same as its child index.
        const qint64 key = qint64(row) * columnCount() + column;
        if (const auto found = cells_.constFind(key); found != cells_.cend())
            return QAccessible::accessibleInterface(*found);
        QAccessibleInterface* made = new CellAccessible(view(), row, column);
        // QAccessible owns the registered interface. Only its id is kept, so that dropCells() can
        // delete it later.
        cells_.insert(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    QAbstractItemModel* model() const { return view()->sourceModel(); }

    bool changeSelection(int top, int bottom, int left, int right, bool select)
    {
        QAbstractItemModel* m = model();
        // Out-of-range or inverted bounds, or a view that allows no selection, change nothing and
        // give false.
        if (!m || top < 0 || left < 0 || bottom >= rowCount() || right >= columnCount() || top > bottom || left > right
            || view()->selectionMode() == QAbstractItemView::NoSelection)
            return false;
        const QItemSelection range(m->index(top, left), m->index(bottom, right));
        // In single selection, selecting replaces what was selected. Otherwise, and for every
        // deselect, the change is merged into the current source selection.
        QItemSelection now = select && view()->selectionMode() == QAbstractItemView::SingleSelection
            ? QItemSelection()
            : view()->sourceSelection();
        now.merge(range, select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
        // The merged selection is written back to the view whole.
        view()->setSourceSelection(now);
        return true;
    }
    void dropCells() const
    {
        for (const QAccessible::Id id : std::as_const(cells_))
            QAccessible::deleteAccessibleInterface(id);
        cells_.clear();
    }

    // Mutable because const lookups such as cellAt() fill and empty the cache.
    mutable QHash<qint64, QAccessible::Id> cells_;
};

QAccessibleInterface* longTableFactory(const QString& key, QObject* object)
{
    // QAccessible passes the object's class name as the key. Only a LongTableView gets this
    // interface; for anything else the null lets other factories or the default handle it.
    if (key == QLatin1String("tns::ui::LongTableView"))
        if (auto* view = qobject_cast<LongTableView*>(object))
            return new TableAccessible(view);
    return nullptr;
}

} // namespace

void installLongTableAccessible()
{
    // A function-local static is initialised once, so the factory is installed only on the first
    // call however often this is called.
    static const bool installed = [] {
        QAccessible::installFactory(longTableFactory);
        return true;
    }();
    (void)installed;
}

} // namespace tns::ui
