#include "archive/assessment_input.h"

#include <QDate>

#include <algorithm>

namespace tns::archive {

std::optional<qint64> recordLocalMs(const LoggerRecord& r)
{
    // The clock is set as minute, hour, day, month, year − 2000; the record
    // gives them back as bytes 9, 10, 13, 12, 11.
    const QDate date(2000 + r.dateLast, r.dateMiddle, r.dateFirst);
    if (!date.isValid() || r.hour > 23 || r.minute > 59)
        return std::nullopt;
    constexpr qint64 kDay = 86'400'000;
    const qint64 days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    return days * kDay + (qint64(r.hour) * 60 + r.minute) * 60'000;
}

bool readAssessInput(Database& db, const SessionRow& row, AssessInput* out, const std::atomic<bool>* stop)
{
    out->samples.clear();
    out->undated = 0;
    // Thrown out of the row callback: the query ends with the unwinding.
    struct Stopped {};
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    bool ok = false;
    try {
        if (stopped())
            throw Stopped{};
        out->samples.reserve(static_cast<std::size_t>(std::max<qint64>(row.count, 0)));
        if (row.kind == SessionKind::Live) {
            ok = db.readMeasurements(row.id, [&](const LiveSample& s) {
                if ((out->samples.size() & 0xFFF) == 0 && stopped())
                    throw Stopped{};
                out->samples.push_back(assessSampleOf(s.at.utcMs + qint64(s.at.offsetS) * 1000, s.words));
            });
        } else {
            ok = db.readRecords(row.id, [&](const RecordSample& r) {
                if (stopped())
                    throw Stopped{};
                const LoggerRecord rec = decodeRecord(r.bytes);
                const auto at = recordLocalMs(rec);
                if (!at) {
                    ++out->undated;
                    return;
                }
                out->samples.push_back(assessSampleOf(*at, {rec.rhWord, rec.airWord, rec.globeWord}));
            });
        }
    } catch (const Stopped&) {
        ok = false;
    }
    if (!ok || stopped()) {
        out->samples = {};
        out->undated = 0;
        return false;
    }
    // A logger's records come in the order of its memory, a live session's
    // in the order written; the clock may have been set back meanwhile.
    std::stable_sort(out->samples.begin(), out->samples.end(),
                     [](const AssessSample& a, const AssessSample& b) { return a.localMs < b.localMs; });
    return true;
}

} // namespace tns::archive
