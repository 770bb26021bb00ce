#pragma once
// The live table as a view of the live store: ten columns, one row per
// measurement, and always one empty row at the end that the next measurement
// fills. Cell texts are made when the view asks for them, so a row costs
// nothing but its measurement however long the run.

#include "core/live_store.h"
#include "core/quantities.h"

#include <QAbstractTableModel>
#include <QLocale>

namespace tns {

class LiveTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The locale gives the decimal separator and the time format; the
    // system's, read once when the window is made.
    explicit LiveTableModel(LiveStore& store, const QLocale& locale = QLocale(), QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Stores m and shows it in the row that was the empty last one; a new
    // empty row follows it. Returns the model row just written.
    int append(const Measurement& m);

    // Text of one cell: the time of day in column 0, a value text in 1..9,
    // empty in the last row.
    QString cellText(int row, int column) const;

    // Counted as a grid with its header row: records + 2.
    qsizetype gridRowCount() const { return store_.size() + 2; }

    const LiveStore& store() const { return store_; }
    const QLocale& locale() const { return locale_; }

private:
    LiveStore& store_;
    QLocale locale_;
};

} // namespace tns
