#pragma once
// The one store of downloaded logger records. Each record is kept once; the
// logger table, the four chart series, their axis labels and the export are
// views of it. Nothing is ever removed: a later download appends behind an
// earlier one.

#include "core/record.h"
#include "core/quantities.h"

#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace tns {

struct LoggerEntry {
    std::uint16_t address = 0;
    QString timeText;
    std::array<double, kValueCount> values{}; // index = column - 1; NaN: no value
    int download = 0;                          // 1 for the first download of the run

    double value(int column) const { return values[static_cast<std::size_t>(column - 1)]; }
};

// The entry of one accepted record.
LoggerEntry makeLoggerEntry(std::uint16_t address, const LoggerRecord& record, int download);

class LoggerStore {
public:
    // Numbers the next download (1, 2, ...); entries carry it.
    int beginDownload() { return ++downloads_; }
    int downloads() const { return downloads_; }

    void append(const LoggerEntry& e) { append(&e, 1); }
    // A batch of one download, in the order the records came.
    void append(const LoggerEntry* entries, std::size_t count);

    // Records in the order they were downloaded (the table's order).
    qsizetype size() const { return static_cast<qsizetype>(entries_.size()); }
    const LoggerEntry& at(qsizetype i) const { return entries_[static_cast<std::size_t>(i)]; }

    // The table as a grid: row 0 the headers, rows 1..size() the records,
    // and one empty last row, so rowCount() is size() + 2.
    qsizetype rowCount() const { return size() + 2; }
    QString cellText(int column, qsizetype row, const QLocale& locale = QLocale()) const;

    // The series: every record as a point, sorted by address; records of the
    // same address keep the order of their downloads.
    qsizetype pointCount() const { return size(); }
    const LoggerEntry& point(qsizetype i) const { return at(order_[static_cast<std::size_t>(i)]); }

    // Distinct addresses in ascending order: the places where the chart's
    // bottom axis may put a label.
    qsizetype keyCount() const { return static_cast<qsizetype>(keys_.size()); }
    std::uint16_t key(qsizetype i) const { return keys_[static_cast<std::size_t>(i)]; }
    // First key index whose address is >= address.
    qsizetype lowerKey(double address) const;
    // The label under an address: the time text of the record there; when
    // several downloads brought different records for it, each distinct text
    // on a line of its own, earliest download first.
    QString keyLabel(qsizetype keyIndex) const;

private:
    std::vector<LoggerEntry> entries_;
    std::vector<qsizetype> order_;       // entry indices sorted by (address, download order)
    std::vector<std::uint16_t> keys_;    // distinct addresses, ascending
    int downloads_ = 0;
};

} // namespace tns
