/*
 * Builds a session's min/max blocks as its rows arrive, and maps rows or blocks onto a chart's
 * pixel columns. SummaryBuilder gives every row to the open block of each level and marks a
 * level's block finished when the row count is a multiple of its size; takeChanged() hands over
 * the finished and open blocks. ColumnGrid picks a level for the chart's width, and
 * ColumnCollector merges consecutive entries that fall in one column.
 */
#include "archive/summary.h"

#include <cmath>

namespace tns::archive {

int summaryLevelFor(double rowsPerColumn)
{
    // Block sizes grow with l, so the last one that fits is the coarsest. For example, at 40 rows
    // per column, 8 and 32 fit but 128 does not, giving level 1.
    int level = -1;
    for (int l = 0; l < kSummaryLevels; ++l)
        if (static_cast<double>(summaryBlockRows(l)) <= rowsPerColumn)
            level = l;
    return level;
}

qint32 toTenths(double v)
{
    return static_cast<qint32>(std::llround(v * 10.0));
}

double fromTenths(qint32 t)
{
    // The same product the rounding makes, so the same double.
    return static_cast<double>(t) * 0.1;
}

void Extremes::add(const Moment& at, const std::array<double, kValueCount>& values)
{
    if (rows == 0)
        first = at;
    ++rows;
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (std::isnan(values[k]))
            continue;
        const qint32 t = toTenths(values[k]);
        lo[k] = std::min(lo[k], t);
        hi[k] = std::max(hi[k], t);
    }
}

void SummaryBuilder::add(const Moment& at, const std::array<double, kValueCount>& values)
{
    for (int l = 0; l < kSummaryLevels; ++l)
        open_[static_cast<std::size_t>(l)].add(at, values);
    ++rows_;
    changed_ = true;
    for (int l = 0; l < kSummaryLevels; ++l) {
        const qint64 size = summaryBlockRows(l);
        if (rows_ % size != 0)
            break; // a level's block ends only where the one below ends
        Extremes& e = open_[static_cast<std::size_t>(l)];
        finished_.push_back({l, rows_ / size - 1, e});
        e.clear();
    }
}

std::vector<SummaryBlock> SummaryBuilder::takeChanged()
{
    std::vector<SummaryBlock> out = std::move(finished_);
    finished_.clear();
    if (changed_)
        for (int l = 0; l < kSummaryLevels; ++l) {
            const Extremes& e = open_[static_cast<std::size_t>(l)];
            if (e.rows > 0)
                out.push_back({l, rows_ / summaryBlockRows(l), e});
        }
    changed_ = false;
    return out;
}

ColumnGrid::ColumnGrid(double from, double to, int columns)
    : x0(from),
      rowsPerColumn((to - from) / std::max(1, columns))
{
    if (!(rowsPerColumn > 0))
        rowsPerColumn = 1;
    level = summaryLevelFor(rowsPerColumn);
}

int ColumnGrid::columnOf(qint64 row) const
{
    // Placing each row by the start of its block puts a whole block in one column.
    const qint64 start = level < 0 ? row : row / summaryBlockRows(level) * summaryBlockRows(level);
    return static_cast<int>(std::floor((static_cast<double>(start) - x0) / rowsPerColumn));
}

void ColumnCollector::add(qint64 row, double lo, double hi, const Moment& first)
{
    const int c = grid_.columnOf(row);
    if (out_->empty() || out_->back().column != c) {
        out_->push_back({c, lo, hi, row, first});
        return;
    }
    ColumnExtremes& e = out_->back();
    e.lo = std::min(e.lo, lo);
    e.hi = std::max(e.hi, hi);
}

} // namespace tns::archive
