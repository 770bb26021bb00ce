#include "archive/assessment_input.h"

#include <QDate>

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

bool readAssessInput(Database& db, const SessionRow& row, AssessInput* out)
{
    out->samples.clear();
    out->undated = 0;
    out->samples.reserve(static_cast<std::size_t>(std::max<qint64>(row.count, 0)));
    if (row.kind == SessionKind::Live)
        return db.readMeasurements(row.id, [&](const LiveSample& s) {
            out->samples.push_back(assessSampleOf(s.at.utcMs + qint64(s.at.offsetS) * 1000, s.words));
        });
    return db.readRecords(row.id, [&](const RecordSample& r) {
        const LoggerRecord rec = decodeRecord(r.bytes);
        const auto at = recordLocalMs(rec);
        if (!at) {
            ++out->undated;
            return;
        }
        out->samples.push_back(assessSampleOf(*at, {rec.rhWord, rec.airWord, rec.globeWord}));
    });
}

} // namespace tns::archive
