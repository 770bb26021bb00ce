/*
 * Serves the live store to Qt views as a table whose rows are the shown measurements plus one
 * empty last row. Cell texts are built on each request from the measurement and the locale. The
 * count of shown rows grows only through showAdded, which announces the inserts before views read
 * them.
 */
#include "ui/tables/live_table_model.h"

#include "core/number_text.h"

namespace tns::ui {

LiveTableModel::LiveTableModel(const LiveStore& store, const QLocale& locale, QObject* parent)
    : QAbstractTableModel(parent),
      store_(store),
      locale_(locale),
      shown_(store.size())
{
}

int LiveTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // The extra row is the empty one that the next measurement fills; cellText gives it empty text
    // because its row equals shown_.
    return static_cast<int>(shown_ + 1);
}

int LiveTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QString LiveTableModel::cellText(int row, int column) const
{
    // Rows from shown_ on, the empty last row included, read nothing from the store, even after it
    // has grown.
    if (row < 0 || row >= shown_ || column < 0 || column >= kColumnCount)
        return {};
    const Measurement& m = store_.at(row);
    if (column == ColTime)
        return timeOfDayText(m.time(), locale_);
    return valueText(m.value(column), locale_);
}

QVariant LiveTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return cellText(index.row(), index.column());
}

QVariant LiveTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumnCount)
        return tableHeaders()[static_cast<std::size_t>(section)];
    return QAbstractTableModel::headerData(section, orientation, role);
}

int LiveTableModel::showAdded()
{
    // The new records go in front of the empty last row, which moves down.
    const qsizetype size = store_.size();
    if (size > shown_) {
        // With 3 rows shown and a store of 5, rows 3 and 4 are announced, and the empty row moves
        // to 5.
        beginInsertRows(QModelIndex(), static_cast<int>(shown_), static_cast<int>(size - 1));
        shown_ = size;
        endInsertRows();
    }
    // Returns -1 while the store is still empty.
    return static_cast<int>(shown_ - 1);
}

} // namespace tns::ui
