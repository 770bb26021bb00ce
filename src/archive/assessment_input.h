#pragma once
// An archived session's measurements as the assessment takes them: the
// local time of each and the values derived from what the meter sent.

#include "archive/archive_types.h"
#include "archive/database.h"
#include "core/assessment.h"

#include <atomic>
#include <functional>
#include <vector>

namespace tns::archive {

struct AssessInput {
    std::vector<AssessSample> samples; // sorted by time
    // Logger records whose date does not exist (day 31 of month 2, say):
    // no time, so they weigh nothing and are left out.
    qint64 undated = 0;
};

// The measurements one by one, in time order, those of the same time in the
// order taken: a live measurement at the local time the computer showed; a
// logger record at the meter's own time, day.month.year as the meter's
// clock is set. A live session streams as written; should its clock have
// been set back meanwhile, `restart` is called and the rows come again,
// sorted by the database. A logger's records (a meter's memory) are sorted
// here. *undated counts the records without a date.
// False on failure, or when `stop` was set meanwhile (a year-long session
// takes a while; a window closed in the meantime need not wait for it).
bool streamAssessSamples(Database& db, const SessionRow& row, const std::function<void(const AssessSample&)>& each,
                         const std::function<void()>& restart, qint64* undated,
                         const std::atomic<bool>* stop = nullptr);

// The same, kept in memory; on failure nothing is kept.
bool readAssessInput(Database& db, const SessionRow& row, AssessInput* out, const std::atomic<bool>* stop = nullptr);

// The local time of a record, or nothing when its date does not exist.
std::optional<qint64> recordLocalMs(const LoggerRecord& r);

} // namespace tns::archive
