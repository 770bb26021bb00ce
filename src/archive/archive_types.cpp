#include "archive/archive_types.h"

#include <QSysInfo>

#include <algorithm>

namespace tns::archive {

QString kindName(SessionKind kind)
{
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
    return makeMeasurement(s.words, QTime::fromMSecsSinceStartOfDay(s.at.msecOfDay()));
}

LoggerEntry entryOf(const RecordSample& r, int download)
{
    return makeLoggerEntry(r.address, decodeRecord(r.bytes), download);
}

void widenSpan(std::optional<RecordSpan>& span, const RecordBytes& bytes)
{
    const std::optional<QDateTime> at = recordDateTime(decodeRecord(bytes));
    if (!at)
        return;
    if (!span) {
        span = RecordSpan{*at, *at};
        return;
    }
    span->first = std::min(span->first, *at);
    span->last = std::max(span->last, *at);
}

QString meterTypeText(int meterType, int meterConfig)
{
    if (meterType < 0)
        return {};
    if (meterConfig < 0)
        return QString::number(meterType);
    return QStringLiteral("%1/%2").arg(meterType).arg(meterConfig);
}

} // namespace tns::archive
