/*
 * Turns an archived session into assessment samples in local-time order. Live sessions stream from
 * the database through a SamplePipe in the order they were written. If a time goes backwards, the
 * caller is told to restart and the rows are read again, sorted by the database. Logger sessions
 * are collected in full, dated by the meter's own clock, stable-sorted, and only then handed out.
 * Local exception types end a read from inside a row callback, either when the stop flag is set or
 * when the order breaks.
 */
#include "archive/assessment_input.h"

#include "archive/sample_pipe.h"

#include <QDate>

#include <algorithm>
#include <limits>

namespace tns::archive {

std::optional<qint64> recordLocalMs(const LoggerRecord& r)
{
    // The clock is set as minute, hour, day, month, year − 2000; the record
    // gives them back as bytes 9, 10, 13, 12, 11.
    const QDate date(2000 + r.dateLast, r.dateMiddle, r.dateFirst);
    // QDate is invalid for dates that do not exist, such as day 31 of month 2; such a record gets
    // no time.
    if (!date.isValid() || r.hour > 23 || r.minute > 59)
        return std::nullopt;
    constexpr qint64 kDay = 86'400'000;
    const qint64 days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    // Milliseconds of local wall time since 1970-01-01. For example, 2 January 1970 at 01:30 gives
    // 1 × 86'400'000 + 90 × 60'000 = 91'800'000.
    return days * kDay + (qint64(r.hour) * 60 + r.minute) * 60'000;
}

bool streamAssessSamples(Database& db, const SessionRow& row, const std::function<void(const AssessSample&)>& each,
                         const std::function<void()>& restart, qint64* undated, const std::atomic<bool>* stop)
{
    *undated = 0;
    // Thrown out of the row callback: the query ends with the unwinding.
    struct Stopped {};
    // Thrown when a live row's local time is earlier than the one before it, so the pass ends and
    // the rows can be read again sorted.
    struct BackInTime {};
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    bool ok = false;
    try {
        if (stopped())
            throw Stopped{};
        if (row.kind == SessionKind::Live) {
            AssessSampleMaker sampleOf;
            const auto read = [&](bool inOrder) {
                qint64 rows = 0, last = std::numeric_limits<qint64>::min();
                SamplePipe pipe(each);
                const bool done = db.readLocalMeasurements(row.id, inOrder, [&](qint64 localMs, Words words) {
                    // The stop flag is tested on every 4096th row, whenever the low twelve bits of
                    // the row count come round to zero.
                    if ((++rows & 0xFFF) == 0 && stopped())
                        throw Stopped{};
                    // Equal times are allowed and keep the order in which they were written; only
                    // a strictly earlier time aborts the pass.
                    if (localMs < last)
                        throw BackInTime{};
                    last = localMs;
                    pipe.put(sampleOf(localMs, words));
                });
                // The pipe is finished only when the query delivered every row; an aborted pass is
                // never finished.
                if (done)
                    pipe.finish();
                return done;
            };
            try {
                ok = read(false);
            } catch (const BackInTime&) {
                // restart lets the caller discard what the first pass already delivered. The
                // second pass asks the database for local-time order, with seq breaking ties.
                restart();
                ok = read(true);
            }
        } else {
            std::vector<AssessSample> samples;
            // A negative count is clamped to zero, so reserve never gets a huge unsigned size.
            samples.reserve(static_cast<std::size_t>(std::max<qint64>(row.count, 0)));
            ok = db.readRecords(row.id, [&](const RecordSample& r) {
                if (stopped())
                    throw Stopped{};
                const LoggerRecord rec = decodeRecord(r.bytes);
                const auto at = recordLocalMs(rec);
                if (!at) {
                    // An undated record is counted and skipped; it never reaches the sort.
                    ++*undated;
                    return;
                }
                samples.push_back(assessSampleOf(*at, {rec.rhWord, rec.airWord, rec.globeWord}));
            });
            // A logger's records come in the order of its memory; its clock
            // may have been set back meanwhile.
            std::stable_sort(samples.begin(), samples.end(),
                             [](const AssessSample& a, const AssessSample& b) { return a.localMs < b.localMs; });
            // Samples go out only after a complete read, so a failed or stopped read hands nothing
            // to `each`.
            if (ok)
                for (const AssessSample& s : samples)
                    each(s);
        }
    } catch (const Stopped&) {
        ok = false;
    } catch (const BackInTime&) {
        // Reached when even the database-sorted second pass goes back in time.
        ok = false; // not even in the database's order
    }
    // A stop set after the last row still makes the whole read fail.
    return ok && !stopped();
}

bool readAssessInput(Database& db, const SessionRow& row, AssessInput* out, const std::atomic<bool>* stop)
{
    out->samples.clear();
    out->samples.reserve(static_cast<std::size_t>(std::max<qint64>(row.count, 0)));
    // The restart callback empties what the first, unsorted pass had collected, so no sample is
    // kept twice.
    const bool ok = streamAssessSamples(
        db, row, [out](const AssessSample& s) { out->samples.push_back(s); }, [out] { out->samples.clear(); },
        &out->undated, stop);
    // On failure both the samples and the undated count are reset, so a caller never sees a
    // partial result.
    if (!ok) {
        out->samples = {};
        out->undated = 0;
    }
    return ok;
}

} // namespace tns::archive
