#include "ui/tables/logger_table_model.h"

#include "core/quantities.h"

namespace tns {

LoggerTableModel::LoggerTableModel(LoggerStore& store, QObject* parent)
    : QAbstractTableModel(parent), store_(store)
{
}

void LoggerTableModel::appendRecords(const std::vector<LoggerEntry>& batch)
{
    if (batch.empty())
        return;
    // The new rows go in before the empty last row.
    const int first = static_cast<int>(store_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(batch.size()) - 1);
    store_.append(batch.data(), batch.size());
    endInsertRows();
}

int LoggerTableModel::rowCount(const QModelIndex& parent) const
{
    // Grid row 0 is the header, shown by the view's own header.
    return parent.isValid() ? 0 : static_cast<int>(store_.rowCount() - 1);
}

int LoggerTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant LoggerTableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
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

} // namespace tns
