#pragma once
// What the archive keeps: sessions, and in them what the meter sent (the
// three reply words of a live measurement, the sixteen bytes of a logger
// record) with its time. Texts and derived values are made again from these
// by the same code the window uses, so an archived session reads exactly as
// the window showed it.

#include "core/logger_store.h"
#include "core/record.h"
#include "core/measurement.h"

#include <QDate>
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
    // The record's time text as the link decoded it. Empty in a sample of
    // bytes alone (one read back, a fixture's): the archive then makes it
    // from the bytes when it writes the record.
    QString timeText;
};

// A session starting now on this computer (its host name), for the window
// and the command line alike.
SessionInfo sessionStartingNow(SessionKind kind, const QString& port, int meterType, int meterConfig);

enum class Season { Unknown, Warm, Cold }; // the period of the year: тёплый / холодный
enum class PressureUnit { Hpa, MmHg }; // the unit the pressure is shown in; kept in hPa
enum class WetBulbMethod { Psychrometric, Meter }; // how tвл is obtained for the assessment

// As stored: "", "warm", "cold"; "hPa", "mmHg"; "psychrometric", "meter".
// An unknown name gives the default.
QString seasonName(Season s);
Season seasonFromName(const QString& name);
QString pressureUnitName(PressureUnit u);
PressureUnit pressureUnitFromName(const QString& name);
QString wetBulbName(WetBulbMethod m);
WetBulbMethod wetBulbFromName(const QString& name);

// A measuring instrument as the laboratory registers it (the meter does
// not report its serial number).
struct Instrument {
    qint64 id = 0; // the registry's row; 0: not (yet) in the registry
    QString name; // "ТНС-Мониторинг-02"
    QString serial;
    QString certificate; // the verification certificate's number
    QDate validUntil; // the verification's last valid day; invalid: not entered
    QString error; // the stated error as the lab writes it ("±0,5 °C"); empty: not entered
    bool operator==(const Instrument&) const = default;
};

// The verification was not valid on that day (not entered counts as not expired:
// the protocol says it is not given).
bool verificationExpired(const Instrument& i, const QDate& on);

// What the user writes about a session, kept with it: the protocol's details.
struct SessionNotes {
    QString place; // the organisation and address
    QString workplace; // the workplace measured
    QString operator_; // who measured
    QString note;
    QString category; // the category of work last assessed for ("IIа"); empty: none
    QString operatorPosition;
    QString checkedBy; // who checked the protocol
    QString checkedPosition;
    QString customer; // the organisation that ordered the measurements
    std::optional<double> heightM; // of the measuring point above the floor
    Season season = Season::Unknown;
    std::optional<double> outsideAirC; // outside air temperature
    double pressureHpa = 1013.25;
    PressureUnit pressureUnit = PressureUnit::Hpa;
    bool conditionsConfirmed = false; // air velocity and irradiance within the index's conditions
    WetBulbMethod wetBulb = WetBulbMethod::Psychrometric;
    std::optional<Instrument> instrument; // as it stood when chosen for the session
    bool operator==(const SessionNotes&) const = default;
};

// How a session ended. Sessions of older versions, and sessions still being
// written, have none.
enum class EndReason {
    Completed, // the run or the download came to its end
    Stopped, // by the user: Стоп, Ctrl-C
    MeterLost, // the meter stopped answering
    OutputError, // what was measured could not be written out
    Signal, // the program was ended by a signal
    Interrupted, // left open by a process that is gone; ended at its last item
};
// As stored: "completed", "stopped", "meter-lost", "output-error", "signal", "interrupted".
QString endReasonName(EndReason r);
std::optional<EndReason> endReasonFromName(const QString& name);
// How a session ended, in the words the session lists show: "завершён",
// "остановлен пользователем", ...
QString endReasonWords(EndReason r);

// A protocol's number, unique in the archive, and its edition (0: the first;
// N: "изм. N"), given when the edition was first written.
struct ProtocolNumber {
    qint64 number = 0;
    int edition = 0;
    Moment issued;
    bool operator==(const ProtocolNumber& o) const
    {
        return number == o.number && edition == o.edition && issued.utcMs == o.issued.utcMs;
    }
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
    std::optional<EndReason> endReason;
    qint64 writerPid = 0; // the process that wrote it; 0: not recorded
    SessionNotes notes;
    std::optional<ProtocolNumber> protocol; // none until a protocol was written
    std::optional<RecordSpan> records; // logger sessions with a record of real time
};

// The session lists' words for how a session ended: the reason, "открыт"
// while it has not ended, nothing for an ended session of an older version.
QString endWords(const SessionRow& row);
// The sentence an assessment and a protocol give a session that did not
// come to its end ("измерения прерваны: прибор перестал отвечать"); empty
// for one that did, one still open and one of an older version.
QString cutShortText(const SessionRow& row);

// The window's measurement of an archived sample: the same words and the
// same time of day give the same texts.
Measurement measurementOf(const LiveSample& s);
// The logger table's entry of an archived record.
LoggerEntry entryOf(const RecordSample& r, int download = 1);

// "24", "65/1": the type byte and, for a meter with probes, its configuration.
QString meterTypeText(int meterType, int meterConfig);

} // namespace tns::archive
