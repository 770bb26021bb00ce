#include "ui/tables/logger_table_model.h"

#include "core/quantities.h"

namespace tns::ui {

LoggerTableModel::LoggerTableModel(const LoggerStore& store, QObject* parent)
    : QAbstractTableModel(parent),
      store_(store),
      records_(static_cast<int>(store.size()))
{
}

void LoggerTableModel::storeGrew()
{
    // The store has grown already; the rows count what has been announced,
    // so the views are told of the new ones before they see them.
    const int now = static_cast<int>(store_.size());
    if (now <= records_)
        return;
    beginInsertRows(QModelIndex(), records_, now - 1);
    records_ = now;
    endInsertRows();
}

int LoggerTableModel::rowCount(const QModelIndex& parent) const
{
    // Grid row 0 is the header, shown by the view's own header; the last
    // row stays empty.
    return parent.isValid() ? 0 : records_ + 1;
}

int LoggerTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant LoggerTableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    if (index.row() >= records_)
        return QString(); // the empty last row
    return store_.cellText(index.column(), index.row() + 1);
}

QVariant LoggerTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return store_.cellText(section, 0);
    return section + 1;
}

} // namespace tns::ui
