#pragma once
// The one store of live measurements. The live table, the nine chart series,
// the export and the statistics are views of it. Clearing the series moves
// the series' start; the table keeps every row.

#include "core/measurement.h"

#include <memory>
#include <vector>

namespace tns {

class LiveStore {
public:
    void append(const Measurement& m);

    // Table rows (every measurement since start).
    qsizetype size() const { return size_; }
    const Measurement& at(qsizetype i) const
    {
        return (*chunks_[static_cast<std::size_t>(i >> kChunkBits)])[static_cast<std::size_t>(i & kChunkMask)];
    }

    // Series: the measurements since the last clearing; point i has X = i.
    qsizetype seriesStart() const { return seriesStart_; }
    qsizetype seriesCount() const { return size_ - seriesStart_; }
    const Measurement& seriesPoint(qsizetype i) const { return at(seriesStart_ + i); }
    void clearSeries() { seriesStart_ = size_; }

private:
    // Fixed chunks: no reallocation spike, no copy of old rows as the day grows.
    static constexpr int kChunkBits = 12;
    static constexpr qsizetype kChunkSize = qsizetype(1) << kChunkBits;
    static constexpr qsizetype kChunkMask = kChunkSize - 1;
    using Chunk = std::array<Measurement, kChunkSize>;

    std::vector<std::unique_ptr<Chunk>> chunks_;
    qsizetype size_ = 0;
    qsizetype seriesStart_ = 0;
};

} // namespace tns
