#pragma once
// The logger table as a Qt model over the logger store, which it only reads.
// The header row is the view's horizontal header; the rows are the records
// in download order and one empty last row, as the table has always shown
// them.

#include "core/logger_store.h"

#include <QAbstractTableModel>

namespace tns::ui {

class LoggerTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Shows the records the store holds now.
    explicit LoggerTableModel(const LoggerStore& store, QObject* parent = nullptr);

    // The store has had records appended: they become rows before the
    // empty last row.
    void storeGrew();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const LoggerStore& store_;
    int records_ = 0; // the store's records shown as rows
};

} // namespace tns::ui
