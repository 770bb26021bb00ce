#include "core/download_progress.h"

#include <algorithm>
#include <cmath>

namespace tns {

namespace {
// The pace is taken over the last few seconds, so that it follows a line
// that speeds up or slows down; it needs a second of reading to mean much.
constexpr qint64 kPaceWindowMs = 10000;
constexpr qint64 kLeastSpanMs = 1000;
// Records come many times a second on a working line; this long without
// one and the old pace says nothing about what is left.
constexpr qint64 kStalledMs = 3000;
} // namespace

void DownloadPace::begin()
{
    samples_.clear();
}

void DownloadPace::recordsRead(int records, qint64 msec)
{
    samples_.push_back({msec, records});
    // Keep the newest sample that is at least a window old, so the span
    // measured never falls below the window once the window has passed.
    while (samples_.size() > 2 && msec - samples_[1].msec >= kPaceWindowMs)
        samples_.pop_front();
}

std::optional<qint64> DownloadPace::secondsLeft(int total, qint64 nowMsec) const
{
    if (samples_.size() < 2)
        return std::nullopt;
    const Sample& first = samples_.front();
    const Sample& last = samples_.back();
    const qint64 span = last.msec - first.msec;
    const int read = last.records - first.records;
    if (span < kLeastSpanMs || read <= 0 || nowMsec - last.msec >= kStalledMs)
        return std::nullopt;
    const int left = std::max(0, total - last.records);
    const double msLeft = static_cast<double>(left) * static_cast<double>(span) / read
        - static_cast<double>(nowMsec - last.msec);
    return static_cast<qint64>(std::ceil(std::max(0.0, msLeft) / 1000.0));
}

namespace download_texts {

QString readSoFar(int records, int most)
{
    return QStringLiteral("Прочитано %1 из %2").arg(records).arg(most);
}

QString timeLeft(std::optional<qint64> seconds)
{
    if (!seconds)
        return QStringLiteral("Осталось: —");
    const qint64 s = *seconds;
    QString amount;
    if (s < 60)
        amount = QStringLiteral("%1 с").arg(s);
    else if (s < 3600)
        amount = QStringLiteral("%1 мин %2 с").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    else
        amount = QStringLiteral("%1 ч %2 мин").arg(s / 3600).arg(s % 3600 / 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("Осталось: до ") + amount;
}

QString ended(DownloadEnd end, int records)
{
    QString what;
    switch (end) {
    case DownloadEnd::Finished: what = QStringLiteral("Загрузка завершена"); break;
    case DownloadEnd::Stopped: what = QStringLiteral("Загрузка остановлена"); break;
    case DownloadEnd::Interrupted: what = QStringLiteral("Загрузка прервана"); break;
    }
    return QStringLiteral("%1, записей: %2").arg(what).arg(records);
}

} // namespace download_texts

} // namespace tns
