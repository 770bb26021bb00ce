/*
 * Keeps entries in arrival order, plus two indexes updated on each append: order_, the entry
 * indices sorted by address with ties kept in arrival order, and keys_, the distinct addresses in
 * ascending order. Entries are never removed, so the indices held in order_ stay valid.
 */
#include "core/logger_store.h"

#include "core/number_text.h"

#include <algorithm>

namespace tns {

LoggerEntry makeLoggerEntry(std::uint16_t address, const LoggerRecord& r, int download)
{
    LoggerEntry e;
    e.address = address;
    e.timeText = recordTimeText(r);
    e.values = recordValues(r);
    e.download = download;
    return e;
}

void LoggerStore::append(const LoggerEntry* entries, std::size_t count)
{
    if (count == 0)
        return;
    const qsizetype first = size();
    entries_.insert(entries_.end(), entries, entries + count);

    auto addressOf = [this](qsizetype i) { return entries_[static_cast<std::size_t>(i)].address; };
    auto byAddress = [&](qsizetype a, qsizetype b) { return addressOf(a) < addressOf(b); };

    // The new points, sorted among themselves (a download asks rising
    // addresses, so this is normally already done), then merged behind the
    // equal addresses already held. Appending at the end is the usual case
    // and costs nothing beyond the batch.
    const auto mid = static_cast<std::ptrdiff_t>(order_.size());
    for (qsizetype i = first; i < size(); ++i)
        order_.push_back(i);
    // stable_sort keeps arrival order among equal addresses within the batch.
    std::stable_sort(order_.begin() + mid, order_.end(), byAddress);
    // Merging is needed only when the batch's smallest address is below the last held one.
    // inplace_merge is stable, so held entries stay ahead of new equal ones; held 5,9 plus batch 7
    // gives 5,7,9.
    if (mid > 0 && byAddress(order_[static_cast<std::size_t>(mid)], order_[static_cast<std::size_t>(mid - 1)]))
        std::inplace_merge(order_.begin(), order_.begin() + mid, order_.end(), byAddress);

    std::vector<std::uint16_t> added;
    added.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        added.push_back(entries[i].address);
    std::sort(added.begin(), added.end());
    added.erase(std::unique(added.begin(), added.end()), added.end());
    // If every new address is above the largest key, the batch is appended; otherwise set_union
    // drops the addresses already held.
    if (keys_.empty() || added.front() > keys_.back()) {
        keys_.insert(keys_.end(), added.begin(), added.end());
    } else {
        std::vector<std::uint16_t> merged;
        merged.reserve(keys_.size() + added.size());
        std::set_union(keys_.begin(), keys_.end(), added.begin(), added.end(), std::back_inserter(merged));
        keys_.swap(merged);
    }
}

QString LoggerStore::cellText(int column, qsizetype row, const QLocale& locale) const
{
    if (column < 0 || column >= kColumnCount || row < 0 || row >= rowCount())
        return {};
    // Row 0 is the header and row rowCount()-1 stays blank, so record rows are shifted by one.
    if (row == 0)
        return tableHeaders()[static_cast<std::size_t>(column)];
    if (row == rowCount() - 1)
        return {};
    const LoggerEntry& e = at(row - 1);
    if (column == ColTime)
        return e.timeText;
    return valueText(e.value(column), locale);
}

qsizetype LoggerStore::lowerKey(double address) const
{
    // The uint16 keys are compared against a double, so 7.5 gives the index of the first key of 8
    // or more.
    return std::lower_bound(keys_.begin(), keys_.end(), address,
                            [](std::uint16_t k, double a) { return k < a; })
        - keys_.begin();
}

QString LoggerStore::keyLabel(qsizetype keyIndex) const
{
    if (keyIndex < 0 || keyIndex >= keyCount())
        return {};
    const std::uint16_t address = key(keyIndex);
    auto lo = std::lower_bound(order_.begin(), order_.end(), address,
                               [this](qsizetype i, std::uint16_t a) { return at(i).address < a; });
    QStringList seen;
    // Within one address, order_ lists earlier downloads first, so the distinct time texts come
    // out earliest download first.
    for (auto it = lo; it != order_.end() && at(*it).address == address; ++it) {
        const QString& t = at(*it).timeText;
        if (seen.contains(t))
            continue;
        seen.push_back(t);
    }
    return seen.join(QLatin1Char('\n'));
}

} // namespace tns
