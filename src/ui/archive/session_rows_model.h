#pragma once
// The table of a live session opened from the archive, reading only the rows
// in sight: rows come in pages, asked the first time the view wants one of
// their cells and kept while there are few; a cell of a page on its way is
// empty for that moment. The texts are the live table's, with one empty row
// at the end as there.
//
// A view keeps some bookkeeping for every row it is given, which for a year
// of rows takes the better part of a second; so the model shows a stretch
// of at most kWindowRows rows of the session, moved with showFrom() (the
// window moves it to where the chart is looking).

#include "archive/archive_types.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QLocale>

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace tns::ui {

class SessionRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr qint64 kPageRows = 256;
    static constexpr std::size_t kPagesKept = 64;
    static constexpr qint64 kWindowRows = 100'000;

    // fetch(from, count) asks for rows; they come back through rowsArrived.
    using Fetch = std::function<void(qint64 from, qint64 count)>;
    SessionRowsModel(qint64 rows, Fetch fetch, const QLocale& locale = QLocale(), QObject* parent = nullptr);

    void rowsArrived(qint64 from, const std::vector<archive::LiveSample>& rows);

    // The session's row shown in model row 0, and the stretch shown.
    qint64 offset() const { return offset_; }
    bool shows(qint64 sessionRow) const { return sessionRow >= offset_ && sessionRow - offset_ < rowCount(); }
    // Moves the stretch so that it holds `sessionRow` (a quarter down); false
    // when it held it already.
    bool showFrom(qint64 sessionRow);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Rows held in memory now.
    qint64 rowsHeld() const;

private:
    struct Page {
        std::vector<Measurement> rows;
        std::vector<QDateTime> times; // with their dates
        quint64 used = 0;
    };

    qint64 rows_;
    qint64 offset_ = 0;
    Fetch fetch_;
    QLocale locale_;
    mutable std::map<qint64, Page> pages_;
    mutable std::set<qint64> asked_;
    mutable quint64 clock_ = 0;
};

} // namespace tns::ui
