#include "link/line_marks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tns::link {

QString LineMarks::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/tns-monitor/lines");
}

QString LineMarks::fileFor(const QString& device) const
{
    // One name per device, whichever COM name or link led to it.
    const QString canonical = QFileInfo(device).canonicalFilePath();
    QString name = canonical.isEmpty() ? device : canonical;
    for (QChar& c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return folder_ + QLatin1Char('/') + name;
}

void LineMarks::leftMidExchange(const QString& device, WallClock::time_point at) const
{
    // Best effort: without a mark the next process only risks a failed first exchange.
    if (device.isEmpty() || !QDir().mkpath(folder_))
        return;
    // No sync to disk: a mark that a crash tears is not read, which costs
    // no more than no mark.
    QFile f(fileFor(device));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    f.write(QByteArray::number(static_cast<qlonglong>(ms)));
}

std::optional<LineMarks::WallClock::time_point> LineMarks::leftAt(const QString& device) const
{
    if (device.isEmpty())
        return std::nullopt;
    QFile f(fileFor(device));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const qlonglong ms = f.read(32).trimmed().toLongLong(&ok);
    if (!ok || ms <= 0)
        return std::nullopt;
    return WallClock::time_point(std::chrono::milliseconds(ms));
}

void LineMarks::clear(const QString& device) const
{
    if (!device.isEmpty())
        QFile::remove(fileFor(device));
}

} // namespace tns::link
