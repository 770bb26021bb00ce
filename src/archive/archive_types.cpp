/*
 * Converts the archive's enums to and from their stored names, makes Moments and new sessions, and
 * turns archived samples back into the window's measurements and logger entries. It also gives the
 * words that session lists and protocols show for how a session ended. Each name table is an array
 * of (value, name) pairs, searched linearly by the two templates. An unknown name gives the enum's
 * default, except for end reasons, which come back empty so that the reason stays absent.
 */
#include "archive/archive_types.h"

#include <QSysInfo>

#include <algorithm>
#include <utility>

namespace tns::archive {

QString kindName(SessionKind kind)
{
    // Every kind other than Live is named "logger".
    return kind == SessionKind::Live ? QStringLiteral("live") : QStringLiteral("logger");
}

std::optional<SessionKind> kindFromName(const QString& name)
{
    if (name == QLatin1String("live"))
        return SessionKind::Live;
    if (name == QLatin1String("logger"))
        return SessionKind::Logger;
    return std::nullopt;
}

Moment Moment::now()
{
    return of(QDateTime::currentDateTime());
}

Moment Moment::of(const QDateTime& t)
{
    // offsetFromUtc is the offset in force at that instant. Keeping it lets local() show the same
    // wall time later, even after the computer's zone or daylight saving has changed.
    return {t.toMSecsSinceEpoch(), t.offsetFromUtc()};
}

QDateTime Moment::local() const
{
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::OffsetFromUTC, offsetS);
}

int Moment::msecOfDay() const
{
    // A fixed offset has no daylight saving: the local day is plain arithmetic
    // (and this runs once per row when a month-long session opens).
    constexpr qint64 kDay = 86'400'000;
    const qint64 local = utcMs + qint64(offsetS) * 1000;
    // The second modulo keeps moments before the epoch non-negative, because C++ % keeps the sign
    // of the dividend. For local = -1000, -1000 % kDay is -1000, and adding kDay then taking %
    // kDay gives 86'399'000, which is 23:59:59.
    return static_cast<int>(((local % kDay) + kDay) % kDay);
}

SessionInfo sessionStartingNow(SessionKind kind, const QString& port, int meterType, int meterConfig)
{
    SessionInfo info;
    info.kind = kind;
    info.start = Moment::now();
    info.port = port;
    info.meterType = meterType;
    info.meterConfig = meterConfig;
    info.computer = QSysInfo::machineHostName();
    return info;
}

Measurement measurementOf(const LiveSample& s)
{
    // Only the time of day is kept; the measurement carries no date.
    return makeMeasurement(s.words, QTime::fromMSecsSinceStartOfDay(s.at.msecOfDay()));
}

LoggerEntry entryOf(const RecordSample& r, int download)
{
    return makeLoggerEntry(r.address, decodeRecord(r.bytes), download);
}

void widenSpan(std::optional<RecordSpan>& span, const RecordBytes& bytes)
{
    const std::optional<QDateTime> at = recordDateTime(decodeRecord(bytes));
    // A record with no real time returns early, so a span stays empty until at least one dated
    // record has been seen.
    if (!at)
        return;
    if (!span) {
        // The first dated record opens the span as a single instant; each later one can only push
        // either end outward.
        span = RecordSpan{*at, *at};
        return;
    }
    span->first = std::min(span->first, *at);
    span->last = std::max(span->last, *at);
}

namespace {

// Linear search by value; a value missing from the table gives a default-constructed QString.
template <class E, std::size_t N> QString nameOf(E value, const std::pair<E, const char*> (&names)[N])
{
    for (const auto& [v, name] : names)
        if (v == value)
            return QString::fromLatin1(name);
    return {};
}

// Exact, case-sensitive match against the stored names; no match gives nullopt, which each caller
// turns into its own default.
template <class E, std::size_t N>
std::optional<E> valueOf(const QString& text, const std::pair<E, const char*> (&names)[N])
{
    for (const auto& [v, name] : names)
        if (text == QLatin1String(name))
            return v;
    return std::nullopt;
}

// Season::Unknown is listed with empty text, so an empty stored season reads back as Unknown
// through the table itself.
const std::pair<Season, const char*> kSeasons[] = {
    {Season::Unknown, ""}, {Season::Warm, "warm"}, {Season::Cold, "cold"}};
const std::pair<PressureUnit, const char*> kPressureUnits[] = {{PressureUnit::Hpa, "hPa"},
                                                               {PressureUnit::MmHg, "mmHg"}};
const std::pair<WetBulbMethod, const char*> kWetBulbs[] = {{WetBulbMethod::Psychrometric, "psychrometric"},
                                                           {WetBulbMethod::Meter, "meter"}};
const std::pair<EndReason, const char*> kEndReasons[] = {
    {EndReason::Completed, "completed"},      {EndReason::Stopped, "stopped"}, {EndReason::MeterLost, "meter-lost"},
    {EndReason::OutputError, "output-error"}, {EndReason::Signal, "signal"},   {EndReason::Interrupted, "interrupted"}};

} // namespace

QString seasonName(Season s)
{
    return nameOf(s, kSeasons);
}

Season seasonFromName(const QString& name)
{
    return valueOf(name, kSeasons).value_or(Season::Unknown);
}

QString pressureUnitName(PressureUnit u)
{
    return nameOf(u, kPressureUnits);
}

PressureUnit pressureUnitFromName(const QString& name)
{
    // Any unknown or empty unit reads back as hPa, the unit the pressure is kept in.
    return valueOf(name, kPressureUnits).value_or(PressureUnit::Hpa);
}

QString wetBulbName(WetBulbMethod m)
{
    return nameOf(m, kWetBulbs);
}

WetBulbMethod wetBulbFromName(const QString& name)
{
    return valueOf(name, kWetBulbs).value_or(WetBulbMethod::Psychrometric);
}

QString endReasonName(EndReason r)
{
    return nameOf(r, kEndReasons);
}

std::optional<EndReason> endReasonFromName(const QString& name)
{
    // No default here: an unknown reason text gives nullopt, so the row shows no reason rather
    // than a wrong one.
    return valueOf(name, kEndReasons);
}

QString endReasonWords(EndReason r)
{
    switch (r) {
    case EndReason::Completed: return QStringLiteral("завершён");
    case EndReason::Stopped: return QStringLiteral("остановлен пользователем");
    case EndReason::MeterLost: return QStringLiteral("прибор перестал отвечать");
    case EndReason::OutputError: return QStringLiteral("ошибка записи вывода");
    case EndReason::Signal: return QStringLiteral("программа остановлена сигналом");
    case EndReason::Interrupted: return QStringLiteral("прерван: программа не закрыла сеанс");
    }
    // Reached only for a value outside the enum's listed cases; it gives empty text.
    return {};
}

QString endWords(const SessionRow& row)
{
    if (!row.ended)
        return QStringLiteral("открыт");
    // An ended session with no recorded reason gives empty text.
    return row.endReason ? endReasonWords(*row.endReason) : QString();
}

QString cutShortText(const SessionRow& row)
{
    // An open session, or one without a reason, has no cut-short sentence; neither has Completed,
    // below.
    if (!row.ended || !row.endReason)
        return {};
    switch (*row.endReason) {
    case EndReason::Completed: return {};
    case EndReason::Stopped: return QStringLiteral("измерения прерваны: остановлены пользователем");
    case EndReason::MeterLost: return QStringLiteral("измерения прерваны: прибор перестал отвечать");
    case EndReason::OutputError: return QStringLiteral("измерения прерваны: ошибка записи вывода");
    case EndReason::Signal: return QStringLiteral("измерения прерваны: программа остановлена сигналом");
    case EndReason::Interrupted:
        return QStringLiteral("измерения прерваны: программа прекратила работу, не закрыв сеанс; "
                              "конец сеанса — время последних полученных данных");
    }
    return {};
}

bool verificationExpired(const Instrument& i, const QDate& on)
{
    // The day after validUntil is the first expired day. An unentered validUntil or an invalid day
    // never counts as expired.
    return i.validUntil.isValid() && on.isValid() && on > i.validUntil;
}

QString meterTypeText(int meterType, int meterConfig)
{
    // An unknown type (-1) gives empty text and a negative configuration is left out. For example,
    // 65 and 1 give "65/1", and 24 and -1 give "24".
    if (meterType < 0)
        return {};
    if (meterConfig < 0)
        return QString::number(meterType);
    return QStringLiteral("%1/%2").arg(meterType).arg(meterConfig);
}

} // namespace tns::archive
