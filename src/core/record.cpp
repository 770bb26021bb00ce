/*
 * Decodes a 16-byte logger record, checks hour continuity along a download, and turns a record
 * into a time text, a moment and a row of rounded values.
 */
#include "core/record.h"

#include "core/measurement.h"

namespace tns {

namespace {
std::uint16_t wordAt(const RecordBytes& b, int i)
{
    return wordFrom(b[static_cast<std::size_t>(i)], b[static_cast<std::size_t>(i + 1)]);
}
} // namespace

LoggerRecord decodeRecord(const RecordBytes& bytes)
{
    LoggerRecord r;
    // Bytes 2-3, 4-5 and 6-7 hold the three words, high byte first.
    r.rhWord = wordAt(bytes, 2);
    r.airWord = wordAt(bytes, 4);
    r.globeWord = wordAt(bytes, 6);
    r.minute = bytes[9];
    r.hour = bytes[10];
    r.dateLast = bytes[11];
    r.dateMiddle = bytes[12];
    r.dateFirst = bytes[13];
    return r;
}

bool hourContinues(int previousHour, int hour)
{
    // Previous hour 23 followed by hour 0 continues; 22 followed by 0, or 5 followed by 7, does
    // not.
    return hour == previousHour || hour == previousHour + 1 || (previousHour == 23 && hour == 0);
}

bool RecordSequence::accept(std::uint8_t hour)
{
    const bool ok = first_ || hourContinues(previousHour_, hour);
    if (ok) {
        first_ = false;
        // Only an accepted record moves previousHour_, so after a rejected record the next one is
        // compared with the last accepted hour.
        previousHour_ = hour;
    }
    return ok;
}

QString recordTimeText(const LoggerRecord& r)
{
    return QStringLiteral("%1:%2 %3.%4.%5")
        .arg(r.hour)
        .arg(r.minute)
        .arg(r.dateFirst)
        .arg(r.dateMiddle)
        .arg(r.dateLast);
}

std::optional<QDateTime> recordDateTime(const LoggerRecord& r)
{
    // Erased memory gives month 255 and year 2255, which make an invalid date.
    const QDate date(2000 + r.dateLast, r.dateMiddle, r.dateFirst);
    if (!date.isValid() || r.hour > 23 || r.minute > 59)
        return std::nullopt;
    // The meter's clock knows no zone: kept as UTC so that no daylight-saving
    // gap of this computer moves or drops it.
    return QDateTime(date, QTime(r.hour, r.minute), Qt::UTC);
}

std::array<double, kValueCount> recordValues(const LoggerRecord& r)
{
    return roundedValues({r.rhWord, r.airWord, r.globeWord}, GlobeShown::NotBelowAir);
}

} // namespace tns
