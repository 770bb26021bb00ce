#pragma once
// The logger table as a Qt model over the logger store. The header row is
// the view's horizontal header; the rows are the records in download order
// and one empty last row, as the table has always shown them.

#include "core/logger_store.h"

#include <QAbstractTableModel>

#include <vector>

namespace tns {

class LoggerTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LoggerTableModel(LoggerStore& store, QObject* parent = nullptr);

    // Appends a batch to the store and announces the new rows.
    void appendRecords(const std::vector<LoggerEntry>& batch);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    LoggerStore& store_;
};

} // namespace tns
