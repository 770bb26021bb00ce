/*
 * Shows a model with very many rows by giving the table only a window of consecutive source rows
 * (RowWindowModel) and driving the vertical scroll bar over every source row itself. The view
 * moves or resizes the window only through showFrom, which clamps the first row, calls setWindow
 * and then resets the scroll bar. The selection and the current cell are held in source rows in
 * sourceSelection_ and sourceCurrent_. They are copied into the window's selection model after
 * each move by showSourceSelection, and copied back from user changes by windowSelectionChanged
 * and windowCurrentChanged. The moving_ flag stops the copy from feeding back, and syncing_ stops
 * scroll bar updates made by the view from moving the window again.
 */
#include "ui/live/long_table_view.h"

#include "ui/live/long_table_accessible.h"

#include <QAccessible>
#include <QHeaderView>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace tns::ui {

// The rows [first, first + size) of the source, as a model of their own.
class RowWindowModel : public QAbstractTableModel {
public:
    explicit RowWindowModel(QObject* parent) : QAbstractTableModel(parent) {}

    void setSource(QAbstractItemModel* source)
    {
        // The reset brackets the switch of source, so attached views never hold an index into a
        // half-changed model.
        beginResetModel();
        if (source_)
            disconnect(source_, nullptr, this, nullptr);
        source_ = source;
        // The window starts empty; the owner fills it afterwards with setWindow.
        first_ = 0;
        rows_ = 0;
        if (source_) {
            // Row counts change only through setWindow, so that the view
            // hears of every change in order.
            connect(source_, &QAbstractItemModel::dataChanged, this,
                    [this](const QModelIndex& tl, const QModelIndex& br) { sourceDataChanged(tl, br); });
            connect(source_, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
            // Any change that can shift source rows or columns empties the window and keeps first_
            // inside the source. For modelReset and rowsRemoved, the view's own handlers then
            // refill it.
            connect(source_, &QAbstractItemModel::modelReset, this, [this] { resetWindow(); });
            connect(source_, &QAbstractItemModel::layoutChanged, this, [this] { resetWindow(); });
            connect(source_, &QAbstractItemModel::rowsRemoved, this, [this] { resetWindow(); });
            connect(source_, &QAbstractItemModel::columnsInserted, this, [this] { resetWindow(); });
            connect(source_, &QAbstractItemModel::columnsRemoved, this, [this] { resetWindow(); });
            // A source that goes before the view leaves an empty window.
            connect(source_, &QObject::destroyed, this, [this] {
                beginResetModel();
                source_ = nullptr;
                first_ = 0;
                rows_ = 0;
                endResetModel();
            });
        }
        endResetModel();
    }
    QAbstractItemModel* source() const { return source_; }
    int first() const { return first_; }
    int sourceRows() const { return source_ ? source_->rowCount() : 0; }

    // Shows up to size rows of the source from row first on.
    void setWindow(int first, int size)
    {
        // Example: with 100 source rows, first 95 and size 10, newRows is clamp(5, 0, 10) = 5. A
        // first past the end, or a negative size, gives 0.
        const int newRows = std::clamp(sourceRows() - first, 0, std::max(size, 0));
        const int oldRows = rows_;
        const bool moved = first != first_;
        // Only the count at the tail of the window changes. first_ is set inside the begin/end
        // pair, so attached views see the new offset once the signal ends.
        if (newRows < oldRows) {
            beginRemoveRows({}, newRows, oldRows - 1);
            first_ = first;
            rows_ = newRows;
            endRemoveRows();
        } else if (newRows > oldRows) {
            beginInsertRows({}, oldRows, newRows - 1);
            first_ = first;
            rows_ = newRows;
            endInsertRows();
        } else {
            first_ = first;
        }
        // Rows that stay in the window now show other source rows. Example: 10 rows before, 8
        // after, first moved, so rows 0..7 are reported as changed.
        const int kept = std::min(oldRows, newRows);
        if (moved && kept > 0)
            emit dataChanged(index(0, 0), index(kept - 1, columnCount() - 1));
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !source_ ? 0 : source_->columnCount();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The row check keeps a stale index from reading past the window.
        if (!source_ || !index.isValid() || index.row() >= rows_)
            return {};
        return source_->index(first_ + index.row(), index.column()).data(role);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (!source_)
            return {};
        // Vertical sections are window rows, so they are shifted. With first_ 500, section 0 asks
        // the source for row 500.
        return source_->headerData(orientation == Qt::Vertical ? first_ + section : section, orientation, role);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!source_ || !index.isValid())
            return Qt::NoItemFlags;
        return source_->flags(source_->index(first_ + index.row(), index.column()));
    }

private:
    void sourceDataChanged(const QModelIndex& tl, const QModelIndex& br)
    {
        // The source range is mapped to window rows and clipped. With first_ 100 and rows_ 20,
        // source rows 90..105 become window rows 0..5. Source rows 130..140 give top 30 and bottom
        // 19, so nothing is emitted.
        const int top = std::max(tl.row() - first_, 0);
        const int bottom = std::min(br.row() - first_, rows_ - 1);
        if (top <= bottom)
            emit dataChanged(index(top, tl.column()), index(bottom, br.column()));
    }
    void resetWindow()
    {
        beginResetModel();
        // With rows_ at zero, no window index outlives the change; first_ stays between 0 and the
        // last source row.
        first_ = std::clamp(first_, 0, std::max(sourceRows() - 1, 0));
        rows_ = 0;
        endResetModel();
    }

    // The source is not owned; it is cleared when it is destroyed.
    QAbstractItemModel* source_ = nullptr;
    int first_ = 0;
    int rows_ = 0;
};

LongTableView::LongTableView(QWidget* parent) : QTableView(parent), window_(new RowWindowModel(this))
{
    installLongTableAccessible();
    // Every row in the window is whole; scrolling moves the window by rows.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Fixed heights give every row defaultSectionSize, which rowsInSight divides by.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The table's model is always the window; the caller's model goes in through setSourceModel.
    QTableView::setModel(window_);
    // setModel creates the selection model, so these connections must come after it.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { windowSelectionChanged(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { windowCurrentChanged(current); });
}

void LongTableView::setSourceModel(QAbstractItemModel* model)
{
    if (window_->source())
        disconnect(window_->source(), nullptr, this, nullptr);
    // The window connects to the source before the view does. Qt calls slots in connection order,
    // so on rowsRemoved or modelReset the window has reset before sourceRowsChanged refills it.
    window_->setSource(model);
    if (model) {
        connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
            sourceRowsChanged();
            // Assistive technology counts the model's rows: new ones are told
            // by their model rows.
            if (QAccessible::isActive()) {
                QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::RowsInserted);
                event.setFirstRow(first);
                event.setLastRow(last);
                QAccessible::updateAccessibility(&event);
            }
        });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { sourceRowsChanged(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { sourceRowsChanged(); });
    }
    // A new model starts at its end, with no selection and no current cell.
    following_ = true;
    sourceSelection_.clear();
    sourceCurrent_ = QPersistentModelIndex();
    sourceRowsChanged();
}

QAbstractItemModel* LongTableView::sourceModel() const
{
    return window_->source();
}

int LongTableView::sourceRow(int viewRow) const
{
    // Example: with first 200, view row 3 is source row 203; a row outside the window gives -1.
    return viewRow >= 0 && viewRow < window_->rowCount() ? window_->first() + viewRow : -1;
}

int LongTableView::firstSourceRow() const
{
    return window_->first();
}

QModelIndex LongTableView::viewIndex(int sourceRow, int column) const
{
    const int row = sourceRow - window_->first();
    return row >= 0 && row < window_->rowCount() ? window_->index(row, column) : QModelIndex();
}

bool LongTableView::isSourceSelected(int sourceRow, int column) const
{
    for (const QItemSelectionRange& r : sourceSelection_)
        if (r.top() <= sourceRow && sourceRow <= r.bottom() && r.left() <= column && column <= r.right())
            return true;
    return false;
}

int LongTableView::rowsInSight() const
{
    // Whole rows only: a partly hidden last row would make the table scroll
    // within the window.
    const int rowHeight = std::max(verticalHeader()->defaultSectionSize(), 1);
    // Example: a 250 px viewport with 30 px rows holds 8 rows. The result is at least 1, so a
    // non-empty source never gets an empty window.
    return std::max(viewport()->height() / rowHeight, 1);
}

int LongTableView::lastFirst() const
{
    // This is the first row that puts the last source row at the bottom. Example: 1000 rows with 8
    // in sight gives 992; fewer rows than fit gives 0.
    return std::max(window_->sourceRows() - rowsInSight(), 0);
}

void LongTableView::showFrom(int first)
{
    first = std::clamp(first, 0, lastFirst());
    // Computed before setWindow: the selection is laid out again only when the offset or the
    // window's row count changes.
    const bool moves =
        first != window_->first() || window_->rowCount() != std::min(rowsInSight(), window_->sourceRows() - first);
    // Rows removed from the window drop out of the selection model. Without this flag,
    // windowSelectionChanged would take that as the user deselecting them.
    moving_ = true;
    window_->setWindow(first, rowsInSight());
    moving_ = false;
    // Following depends only on position, so scrolling back to the end resumes it.
    following_ = first == lastFirst();
    if (moves)
        showSourceSelection();
    syncScrollBar();
}

void LongTableView::showSourceSelection()
{
    QItemSelectionModel* model = selectionModel();
    if (!model)
        return;
    const int first = window_->first();
    // An empty window gives last = first - 1, so no range intersects.
    const int last = first + window_->rowCount() - 1;
    QItemSelection inSight;
    for (const QItemSelectionRange& r : sourceSelection_) {
        const int top = std::max(r.top(), first);
        const int bottom = std::min(r.bottom(), last);
        if (top <= bottom)
            inSight.select(window_->index(top - first, r.left()), window_->index(bottom - first, r.right()));
    }
    const QModelIndex current =
        sourceCurrent_.isValid() ? viewIndex(sourceCurrent_.row(), sourceCurrent_.column()) : QModelIndex();
    moving_ = true;
    // Nothing is selected when there is nothing to set and nothing to clear, which avoids an empty
    // selectionChanged.
    if (!inSight.isEmpty() || model->hasSelection())
        model->select(inSight, QItemSelectionModel::ClearAndSelect);
    if (current != model->currentIndex()) {
        if (current.isValid())
            model->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        else
            model->clearCurrentIndex();
    }
    moving_ = false;
}

QItemSelectionModel::SelectionFlags LongTableView::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    // The Clear flag means the command replaces the selection.
    const QItemSelectionModel::SelectionFlags flags = QTableView::selectionCommand(index, event);
    // A plain click or key clears what is selected out of sight as well; in
    // sight the selection model does it.
    if ((flags & QItemSelectionModel::Clear) && !sourceSelection_.isEmpty())
        const_cast<LongTableView*>(this)->keepSelectionInSightOnly();
    // Trimming happens before the selection model applies the command. windowSelectionChanged then
    // drops the window's rows and adds the new cells, so only the new selection remains.
    return flags;
}

void LongTableView::windowSelectionChanged()
{
    if (moving_)
        return;
    QAbstractItemModel* source = window_->source();
    if (!source)
        return;
    // Out of sight the selection stays as it was; in sight it is what the
    // view shows.
    const int first = window_->first();
    const int last = first + window_->rowCount() - 1;
    // Example: with rows 10..50 selected and the window on 40..47, a click on window row 2 leaves
    // 10..39, 48..50 and 42.
    QItemSelection kept = sourceSelection_;
    if (window_->rowCount() > 0 && source->columnCount() > 0)
        kept.merge(QItemSelection(source->index(first, 0), source->index(last, source->columnCount() - 1)),
                   QItemSelectionModel::Deselect);
    for (const QItemSelectionRange& r : selectionModel()->selection())
        kept.select(source->index(first + r.top(), r.left()), source->index(first + r.bottom(), r.right()));
    sourceSelection_ = kept;
}

void LongTableView::keepSelectionInSightOnly()
{
    QAbstractItemModel* source = window_->source();
    // With no window nothing is in sight, so the whole selection goes.
    if (!source || window_->rowCount() == 0 || source->columnCount() == 0) {
        sourceSelection_.clear();
        return;
    }
    const int first = window_->first();
    const int last = first + window_->rowCount() - 1;
    QItemSelection inSight;
    for (const QItemSelectionRange& r : std::as_const(sourceSelection_)) {
        const int top = std::max(r.top(), first);
        const int bottom = std::min(r.bottom(), last);
        if (top <= bottom)
            inSight.select(source->index(top, r.left()), source->index(bottom, r.right()));
    }
    sourceSelection_ = inSight;
}

void LongTableView::windowCurrentChanged(const QModelIndex& current)
{
    if (moving_)
        return;
    QAbstractItemModel* source = window_->source();
    // A persistent source index follows its cell when source rows are inserted or removed before
    // it.
    sourceCurrent_ = source && current.isValid()
        ? QPersistentModelIndex(source->index(window_->first() + current.row(), current.column()))
        : QPersistentModelIndex();
}

void LongTableView::setSourceSelection(const QItemSelection& selection)
{
    sourceSelection_ = selection;
    showSourceSelection();
}

void LongTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // The table's note counts the rows in sight; assistive technology
    // counts the model's rows, so it hears of the cell by its model row too.
    if (QAccessible::isActive() && current.isValid() && hasFocus() && window_->source()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        // Children are numbered row-major over the whole source. Example: first 500, window row 2,
        // 4 columns and column 1 give 502 * 4 + 1 = 2009.
        event.setChild((window_->first() + current.row()) * window_->source()->columnCount() + current.column());
        QAccessible::updateAccessibility(&event);
    }
}

void LongTableView::selectAll()
{
    if (selectionMode() != ExtendedSelection && selectionMode() != MultiSelection)
        return;
    QAbstractItemModel* source = window_->source();
    if (!source || source->rowCount() == 0 || source->columnCount() == 0)
        return;
    // One range covers every source cell; the part out of sight lives only in sourceSelection_.
    sourceSelection_ =
        QItemSelection(source->index(0, 0), source->index(source->rowCount() - 1, source->columnCount() - 1));
    showSourceSelection();
}

void LongTableView::sourceRowsChanged()
{
    // A following view jumps to the new end. Otherwise it keeps its first row, which showFrom
    // clamps if rows went away.
    showFrom(following_ ? lastFirst() : window_->first());
}

void LongTableView::syncScrollBar()
{
    // The flag is saved and restored because updateGeometries sets it and then calls this
    // function.
    const bool was = syncing_;
    syncing_ = true;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, lastFirst());
    bar->setPageStep(rowsInSight());
    bar->setSingleStep(1);
    bar->setValue(window_->first());
    syncing_ = was;
}

void LongTableView::updateGeometries()
{
    // The table lays itself out over the window; the scroll bar then spans
    // every row of the source.
    const bool was = syncing_;
    syncing_ = true;
    // The base class sets the scroll bar to the window's rows. syncing_ stops scrollContentsBy
    // from taking that as a move, and syncScrollBar then overwrites it.
    QTableView::updateGeometries();
    syncing_ = was;
    syncScrollBar();
}

void LongTableView::scrollContentsBy(int dx, int dy)
{
    // The rows in sight never scroll within the view; the window moves.
    QTableView::scrollContentsBy(dx, 0);
    // A vertical scroll from the user moves the window to the bar's value.
    if (dy == 0 || syncing_)
        return;
    showFrom(verticalScrollBar()->value());
}

void LongTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // A new height changes rowsInSight, so the window is refitted.
    sourceRowsChanged();
}

QModelIndex LongTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    const int row = current.isValid() ? current.row() : 0;
    const int column = current.isValid() ? current.column() : 0;
    const int last = window_->rowCount() - 1;
    int shift = 0;
    switch (cursorAction) {
    case MoveUp:
        // Moving up from the top row, or down from the bottom row, shifts the window by one. Other
        // moves stay in the window and go to the base class.
        shift = row == 0 ? -1 : 0;
        break;
    case MoveDown:
        shift = row >= last ? 1 : 0;
        break;
    case MovePageUp:
        shift = -rowsInSight();
        break;
    case MovePageDown:
        shift = rowsInSight();
        break;
    case MoveHome:
        // Only Ctrl+Home and Ctrl+End move the window; the plain keys stay within the row.
        if (modifiers & Qt::ControlModifier)
            shift = -window_->first();
        break;
    case MoveEnd:
        if (modifiers & Qt::ControlModifier)
            shift = lastFirst() - window_->first();
        break;
    default:
        break;
    }
    if (shift == 0)
        return QTableView::moveCursor(cursorAction, modifiers);
    // showFrom clamps, so a shift past either end stops there. At row 0 of the source, MoveUp
    // leaves the window where it is.
    showFrom(window_->first() + shift);
    // The cursor keeps its place in the view while the rows move under it,
    // except where the window can move no further.
    int target = row;
    if (cursorAction == MoveHome)
        target = 0;
    else if (cursorAction == MoveEnd)
        target = window_->rowCount() - 1;
    // Example: PageDown on view row 3 with 8 rows in sight moves the window by 8, and the cursor
    // stays on view row 3, eight source rows further on.
    return window_->index(std::clamp(target, 0, std::max(window_->rowCount() - 1, 0)), column);
}

} // namespace tns::ui
