#pragma once
// The table of a live session opened from the archive, reading only the rows
// in sight: rows come in pages, asked the first time the view wants one of
// their cells and kept while there are few; a cell of a page on its way is
// empty for that moment. The texts are the live table's, with one empty row
// at the end as there.

#include "archive/archive_types.h"

#include <QAbstractTableModel>
#include <QLocale>

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace tns {

class SessionRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr qint64 kPageRows = 256;
    static constexpr std::size_t kPagesKept = 64;

    // fetch(from, count) asks for rows; they come back through rowsArrived.
    using Fetch = std::function<void(qint64 from, qint64 count)>;
    SessionRowsModel(qint64 rows, Fetch fetch, const QLocale& locale = QLocale(), QObject* parent = nullptr);

    void rowsArrived(qint64 from, const std::vector<archive::LiveSample>& rows);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Rows held in memory now.
    qint64 rowsHeld() const;

private:
    struct Page {
        std::vector<Measurement> rows;
        quint64 used = 0;
    };

    qint64 rows_;
    Fetch fetch_;
    QLocale locale_;
    mutable std::map<qint64, Page> pages_;
    mutable std::set<qint64> asked_;
    mutable quint64 clock_ = 0;
};

} // namespace tns
