#pragma once
// The live table as a view of the live store: ten columns, one row per
// measurement, and always one empty row at the end that the next measurement
// fills. Cell texts are made when the view asks for them, so a row costs
// nothing but its measurement however long the run.

#include "core/live_store.h"
#include "core/quantities.h"

#include <QAbstractTableModel>
#include <QLocale>

namespace tns::ui {

class LiveTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The locale gives the decimal separator and the time format; the
    // system's, read once when the window is made.
    explicit LiveTableModel(const LiveStore& store, const QLocale& locale = QLocale(), QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The store has grown: its new measurements are shown in the rows in
    // front of the empty last one, which moves down. Returns the model row of
    // the newest measurement. The model never writes the store.
    int showAdded();

    // Text of one cell: the time of day in column 0, a value text in 1..9,
    // empty in the last row.
    QString cellText(int row, int column) const;

    // Counted as a grid with its header row: records + 2.
    qsizetype gridRowCount() const { return shown_ + 2; }

    const LiveStore& store() const { return store_; }
    const QLocale& locale() const { return locale_; }

private:
    const LiveStore& store_;
    QLocale locale_;
    qsizetype shown_ = 0; // rows of the store shown so far
};

} // namespace tns::ui
