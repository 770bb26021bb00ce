/*
 * Gives a virtual table over a session of rows_ rows while holding only a few pages of kPageRows
 * rows. data() maps model row r to session row offset_ + r and looks up its page. If the page is
 * missing, it asks fetch_ once and shows an empty cell. rowsArrived fills that page, evicts the
 * least recently stamped pages beyond kPagesKept, and reports the now-filled cells. showFrom moves
 * the window of at most kWindowRows rows with a reset. Because data() changes the cache, the cache
 * fields are mutable.
 */
#include "ui/archive/session_rows_model.h"

#include "core/number_text.h"
#include "core/quantities.h"

#include <algorithm>

namespace tns::ui {

SessionRowsModel::SessionRowsModel(qint64 rows, Fetch fetch, const QLocale& locale, QObject* parent)
    : QAbstractTableModel(parent),
      rows_(rows),
      fetch_(std::move(fetch)),
      locale_(locale)
{
}

int SessionRowsModel::rowCount(const QModelIndex& parent) const
{
    // The +1 keeps the empty last row: rows_ = 10 at offset 0 gives 11 rows; rows_ = 300000 at
    // offset 0 is capped at 100000.
    return parent.isValid() ? 0 : static_cast<int>(std::min(rows_ + 1 - offset_, kWindowRows));
}

int SessionRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant SessionRowsModel::data(const QModelIndex& index, int role) const
{
    const qint64 row = offset_ + index.row();
    // The extra last row (row == rows_) falls here and stays empty.
    if (!index.isValid() || role != Qt::DisplayRole || row >= rows_)
        return {};
    const qint64 page = row / kPageRows;
    const auto it = pages_.find(page);
    if (it == pages_.end()) {
        // insert().second is false for a page already on its way, so repeated repaints never ask
        // twice.
        if (asked_.insert(page).second)
            fetch_(page * kPageRows, kPageRows);
        return {};
    }
    // Stamps the page as just used so eviction keeps it.
    it->second.used = ++clock_;
    const auto r = static_cast<std::size_t>(row - page * kPageRows);
    // A page that came back short leaves the rest of its rows empty.
    if (r >= it->second.rows.size())
        return {};
    const Measurement& m = it->second.rows[r];
    if (index.column() == ColTime)
        return r < it->second.times.size() ? it->second.times[r].toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                                           : timeOfDayText(m.time(), locale_);
    return valueText(m.value(index.column()), locale_);
}

void SessionRowsModel::rowsArrived(qint64 from, const std::vector<archive::LiveSample>& rows)
{
    const qint64 page = from / kPageRows;
    // Only a page-aligned answer to a page asked through data() is taken; anything else is
    // ignored.
    if (from % kPageRows != 0 || !asked_.count(page))
        return; // not ours
    asked_.erase(page);
    Page& p = pages_[page];
    p.rows.clear();
    p.rows.reserve(rows.size());
    p.times.clear();
    p.times.reserve(rows.size());
    for (const archive::LiveSample& s : rows) {
        p.rows.push_back(archive::measurementOf(s));
        p.times.push_back(s.at.local());
    }
    p.used = ++clock_;
    // Linear search for the smallest stamp; the page just filled has the largest, so it is never
    // the one evicted.
    while (pages_.size() > kPagesKept) {
        auto oldest = pages_.begin();
        for (auto it = pages_.begin(); it != pages_.end(); ++it)
            if (it->second.used < oldest->second.used)
                oldest = it;
        pages_.erase(oldest);
    }
    const qint64 first = std::max(from, offset_) - offset_;
    // Clips the page to the window and the session: offset_ 0, from 256 and rows_ ≥ 512 give first
    // 256 and last 511. When the page lies outside the window, last < first and nothing is
    // emitted.
    const qint64 last = std::min({rows_, from + kPageRows, offset_ + kWindowRows}) - 1 - offset_;
    if (last >= first)
        emit dataChanged(index(static_cast<int>(first), 0), index(static_cast<int>(last), kColumnCount - 1),
                         {Qt::DisplayRole});
}

bool SessionRowsModel::showFrom(qint64 sessionRow)
{
    if (shows(sessionRow))
        return false;
    // Largest offset that still ends the window at the empty row: rows_ 250000 gives 150001.
    const qint64 last = std::max<qint64>(0, rows_ + 1 - kWindowRows);
    // Puts the row a quarter of the window down: sessionRow 200000 gives 175000, clamped to
    // 150001.
    const qint64 offset = std::clamp<qint64>(sessionRow - kWindowRows / 4, 0, last);
    // A reset is used because every model row now stands for another session row. Cached pages are
    // keyed by session page, so they stay valid.
    beginResetModel();
    offset_ = offset;
    endResetModel();
    return true;
}

qint64 SessionRowsModel::rowsHeld() const
{
    qint64 n = 0;
    for (const auto& [page, p] : pages_)
        n += static_cast<qint64>(p.rows.size());
    return n;
}

QVariant SessionRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumnCount)
        return tableHeaders()[static_cast<std::size_t>(section)];
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace tns::ui
