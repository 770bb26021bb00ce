#pragma once
// The min/max summary of a live session, kept with the archive so that a
// chart of months or years draws from a few thousand rows instead of
// millions. Rows of a session are grouped in blocks: 8 rows at level 0, and
// each level's block is 4 blocks of the level below, so a chart reads at
// most about 8 rows or 4 blocks per pixel column. Every block holds the
// lowest and highest of each of the nine values over its rows (in tenths, as
// the values are rounded), and the time of its first row.
//
// The writer adds a session's rows to a SummaryBuilder as they come and
// writes the blocks it changed in the same transaction as the rows, so the
// summary and the rows never disagree; an archive whose summary is missing
// or does not cover its sessions' rows (written by an older program) gets it
// made again on open.

#include "archive/archive_types.h"

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

namespace tns::archive {

inline constexpr int kSummaryLevels = 8;
inline constexpr qint64 kSummaryBaseRows = 8;
inline constexpr qint64 kSummaryFanOut = 4;

// Rows in one block of the level: 8, 32, 128, ... 131072.
constexpr qint64 summaryBlockRows(int level)
{
    qint64 n = kSummaryBaseRows;
    for (int l = 0; l < level; ++l)
        n *= kSummaryFanOut;
    return n;
}

// The coarsest level whose blocks are no wider than one pixel column of
// rowsPerColumn rows; -1 when even level 0 is wider (read the rows).
int summaryLevelFor(double rowsPerColumn);

// Extremes of the nine values over some rows, in tenths. A value that had no
// number in any of them (the dew point at RH 0) keeps lo > hi.
struct Extremes {
    std::array<qint32, kValueCount> lo, hi;
    qint64 rows = 0;
    Moment first; // the time of the first row

    Extremes() { clear(); }
    void clear()
    {
        lo.fill(INT_MAX);
        hi.fill(INT_MIN);
        rows = 0;
        first = {};
    }
    void add(const Moment& at, const std::array<double, kValueCount>& values);
    bool has(int column) const
    {
        return lo[static_cast<std::size_t>(column - 1)] <= hi[static_cast<std::size_t>(column - 1)];
    }
};

// A value in tenths and back, exactly as the rounding made it.
qint32 toTenths(double v);
double fromTenths(qint32 t);

struct SummaryBlock {
    int level = 0;
    qint64 block = 0; // index within the level: rows block * summaryBlockRows(level) onwards
    Extremes e;
};

// The open block of each level of one growing session.
class SummaryBuilder {
public:
    // Rows come in order: the first is row 0.
    void add(const Moment& at, const std::array<double, kValueCount>& values);
    qint64 rows() const { return rows_; }
    // The blocks finished since the last call and the open ones (partly
    // filled) as they are now; write them over what the archive holds.
    std::vector<SummaryBlock> takeChanged();

private:
    std::array<Extremes, kSummaryLevels> open_;
    std::vector<SummaryBlock> finished_;
    qint64 rows_ = 0;
    bool changed_ = false;
};

// One pixel column of a chart: the lowest and highest value drawn there.
struct ColumnExtremes {
    int column = 0;
    double lo = 0, hi = 0;
    qint64 row = 0; // the first row drawn in it
    Moment first; // and its time
};

// Where a chart of `columns` pixel columns showing rows [x0, x1) draws row
// `row`: rows are taken whole by the block that holds them at the level
// chosen for that width, each block in the column where it starts.
struct ColumnGrid {
    double x0 = 0;
    double rowsPerColumn = 1;
    int level = -1;

    ColumnGrid(double x0, double x1, int columns);
    int columnOf(qint64 row) const;
};

// Gathers rows or blocks, in order, into the pixel columns of a grid.
class ColumnCollector {
public:
    ColumnCollector(const ColumnGrid& grid, std::vector<ColumnExtremes>* out) : grid_(grid), out_(out) {}
    void add(qint64 row, double lo, double hi, const Moment& first = {});

private:
    const ColumnGrid& grid_;
    std::vector<ColumnExtremes>* out_;
};

// The same columns from values held in memory: rows [from, to) of a store
// whose row i has value(i), NaN where there is none.
template <class ValueOf>
std::vector<ColumnExtremes> columnsOf(const ColumnGrid& grid, qint64 from, qint64 to, ValueOf value)
{
    std::vector<ColumnExtremes> out;
    ColumnCollector collect(grid, &out);
    for (qint64 i = from; i < to; ++i) {
        const double v = value(i);
        if (v == v) // not NaN
            collect.add(i, v, v);
    }
    return out;
}

} // namespace tns::archive
