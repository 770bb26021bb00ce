#pragma once
// One stored record of the meter's logger memory: the 16 reply bytes, what
// they mean, whether a record continues the time sequence, and the row of
// values it becomes. Pure functions; the download calls them on the link
// thread as each record arrives.

#include "core/quantities.h"
#include "core/reply_layout.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace tns {

struct LoggerRecord {
    // Tenths, as the meter counts them; no sign, so 0 .. 6553.5.
    std::uint16_t rhWord = 0, airWord = 0, globeWord = 0;
    std::uint8_t minute = 0; // byte 9
    std::uint8_t hour = 0;   // byte 10: drives the continuity rule
    // Bytes 13, 12, 11: the date as the meter stores it, printed in this
    // order; which one is the day, the month or the year is the meter's business.
    std::uint8_t dateFirst = 0, dateMiddle = 0, dateLast = 0;
};

// Bytes 0-1, 8 and 14-15 carry nothing we use; they are only echoed.
LoggerRecord decodeRecord(const RecordBytes& bytes);

// A record continues the sequence when its hour stays, steps up by one, or
// wraps from 23 to 0. Hours are compared as whole numbers: 255 is not
// followed by 0.
bool hourContinues(int previousHour, int hour);

// Applies the rule along one download: the first record is always taken;
// each later one must continue from the record taken before it.
class RecordSequence {
public:
    bool accept(std::uint8_t hour);

private:
    bool first_ = true;
    int previousHour_ = 0;
};

// "hour:minute first.middle.last", plain decimals without leading zeros.
QString recordTimeText(const LoggerRecord& r);

// The record's moment when its bytes make one: day dateFirst, month
// dateMiddle, year 2000 + dateLast, an hour of 0..23 and a minute of 0..59.
// Erased memory (all bytes 0xFF) and the hours 254 and 255 that the meter
// writes make none: nullopt. The moment is the meter's wall clock, kept in
// UTC so that no daylight-saving rule of this computer changes it.
std::optional<QDateTime> recordDateTime(const LoggerRecord& r);

// The nine values of the row (index = column - 1), each rounded to a tenth.
// The globe column shows the air temperature when the globe reads below it;
// ТНС and WBGT keep the globe reading of the record. The dew point of a
// record with RH 0 does not exist: NaN.
std::array<double, kValueCount> recordValues(const LoggerRecord& r);

} // namespace tns
