#pragma once
// What the archive keeps: sessions, and in them what the meter sent (the
// three reply words of a live measurement, the sixteen bytes of a logger
// record) with its time. Texts and derived values are made again from these
// by the same code the window uses, so an archived session reads exactly as
// the window showed it.

#include "core/logger_store.h"
#include "core/record.h"
#include "core/measurement.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace tns::archive {

enum class SessionKind { Live, Logger };

// "live" / "logger", as stored and as the command line prints it.
QString kindName(SessionKind kind);
std::optional<SessionKind> kindFromName(const QString& name);

// A moment as the computer saw it: UTC and the local offset of that moment.
struct Moment {
    qint64 utcMs = 0;
    qint32 offsetS = 0;

    static Moment now();
    static Moment of(const QDateTime& t);
    // The local date and time that was shown then, whatever the zone is today.
    QDateTime local() const;
    // The local time of day in milliseconds, as local().time() gives it.
    int msecOfDay() const;
};

struct SessionInfo {
    SessionKind kind = SessionKind::Live;
    Moment start;
    QString port;          // "COM3"
    int meterType = -1;    // the type byte; -1 unknown
    int meterConfig = -1;  // the configuration byte of type 65; -1 none
    QString computer;      // this computer's host name
};

struct LiveSample {
    Moment at;
    Words words;
};

struct RecordSample {
    std::uint16_t address = 0;
    RecordBytes bytes{};
};

// A session starting now on this computer (its host name), for the window
// and the command line alike.
SessionInfo sessionStartingNow(SessionKind kind, const QString& port, int meterType, int meterConfig);

// What the user writes about a session, kept with it.
struct SessionNotes {
    QString place; // the organisation and address
    QString workplace; // the workplace measured
    QString operator_; // who measured
    QString note;
    QString category; // the category of work last assessed for ("IIа"); empty: none
    bool operator==(const SessionNotes&) const = default;
};

// The meter's own clock of a download's records: the earliest and the
// latest record that has a real time (wall clock kept as UTC, as
// recordDateTime gives it). The time of the download itself is the
// session's start; a meter whose clock was never set shows here.
struct RecordSpan {
    QDateTime first;
    QDateTime last;
    bool operator==(const RecordSpan&) const = default;
};

// Widens the span by one record; a record without a real time leaves it.
void widenSpan(std::optional<RecordSpan>& span, const RecordBytes& bytes);

// One row of the session list.
struct SessionRow {
    qint64 id = 0;
    SessionKind kind = SessionKind::Live;
    Moment start;
    std::optional<Moment> end; // none until something was written or the session ended
    qint64 count = 0;
    QString port;
    int meterType = -1;
    int meterConfig = -1;
    QString computer;
    bool ended = false; // ended by Stop, a silent meter, the end of a download or exit
    SessionNotes notes;
    std::optional<RecordSpan> records; // logger sessions with a record of real time
};

// The window's measurement of an archived sample: the same words and the
// same time of day give the same texts.
Measurement measurementOf(const LiveSample& s);
// The logger table's entry of an archived record.
LoggerEntry entryOf(const RecordSample& r, int download = 1);

// "24", "65/1": the type byte and, for a meter with probes, its configuration.
QString meterTypeText(int meterType, int meterConfig);

} // namespace tns::archive
