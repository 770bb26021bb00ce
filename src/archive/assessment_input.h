#pragma once
// An archived session's measurements as the assessment takes them: the
// local time of each and the values derived from what the meter sent.

#include "archive/archive_types.h"
#include "archive/database.h"
#include "core/assessment.h"

#include <vector>

namespace tns::archive {

struct AssessInput {
    std::vector<AssessSample> samples;
    // Logger records whose date does not exist (day 31 of month 2, say):
    // no time, so they weigh nothing and are left out.
    qint64 undated = 0;
};

// A live measurement at the local time the computer showed; a logger
// record at the meter's own time, day.month.year as the meter's clock is set.
bool readAssessInput(Database& db, const SessionRow& row, AssessInput* out);

// The local time of a record, or nothing when its date does not exist.
std::optional<qint64> recordLocalMs(const LoggerRecord& r);

} // namespace tns::archive
