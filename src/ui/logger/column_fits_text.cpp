/*
 * Widens one table column to fit its widest new cell. The constructor measures the rows already
 * present, then each top-level rowsInserted batch; rowsAdded only ever grows the column.
 */
#include "ui/logger/column_fits_text.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>

namespace tns::ui {

ColumnFitsText::ColumnFitsText(QTableView* view, int column) : QObject(view), view_(view), column_(column)
{
    QAbstractItemModel* model = view->model();
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                // Rows inserted under a parent index are not measured.
                if (!parent.isValid())
                    rowsAdded(first, last);
            });
    if (model->rowCount() > 0)
        rowsAdded(0, model->rowCount() - 1);
}

void ColumnFitsText::rowsAdded(int first, int last)
{
    const QAbstractItemModel* model = view_->model();
    int widest = 0;
    for (int row = first; row <= last; ++row)
        widest = std::max(widest, view_->sizeHintForIndex(model->index(row, column_)).width());
    // The grid line takes a pixel of the column, as the view counts it.
    if (view_->showGrid())
        ++widest;
    // Only ever widens, so removed rows never narrow the column.
    if (widest > view_->columnWidth(column_))
        view_->setColumnWidth(column_, widest);
}

} // namespace tns::ui
