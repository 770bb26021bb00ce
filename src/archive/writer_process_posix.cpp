// A process is asked with kill(pid, 0); when and whether it started after
// the session is read from /proc where there is one (Linux). Elsewhere a
// living process counts as the writer.

#include "archive/writer_process.h"

#include <QDateTime>
#include <QFile>
#include <QList>

#include <cerrno>
#include <csignal>
#include <limits>
#include <optional>

#include <unistd.h>

namespace tns::archive {

namespace {

// The computer's clock and the kernel's count of a process's start differ
// by a second or so; a clock set meanwhile by a little more.
constexpr qint64 kStartSlackMs = 60'000;

std::optional<qint64> bootTimeS()
{
    QFile f(QStringLiteral("/proc/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("btime ")) {
            bool ok = false;
            const qint64 s = line.mid(6).trimmed().toLongLong(&ok);
            if (ok)
                return s;
        }
    return std::nullopt;
}

// When the process started, by the computer's clock now.
std::optional<qint64> startUtcMs(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = f.readAll();
    // The name in parentheses may hold spaces and parentheses of its own;
    // the fields after the last ')' are plain numbers: state is the first,
    // the start time (in clock ticks after boot) the twentieth.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    if (fields.size() < 20)
        return std::nullopt;
    bool ok = false;
    const qint64 ticks = fields[19].toLongLong(&ok);
    const long hz = ::sysconf(_SC_CLK_TCK);
    const std::optional<qint64> boot = bootTimeS();
    if (!ok || hz <= 0 || !boot)
        return std::nullopt;
    return *boot * 1000 + ticks * 1000 / hz;
}

} // namespace

qint64 currentProcessId()
{
    return static_cast<qint64>(::getpid());
}

bool mayStillWrite(qint64 pid, qint64 sessionStartUtcMs)
{
    if (pid <= 0 || pid > static_cast<qint64>(std::numeric_limits<pid_t>::max()))
        return true; // not a process id this computer gives: nothing can be told
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return false;
    // There is such a process (EPERM: of another user).
    const std::optional<qint64> started = startUtcMs(pid);
    return !started || *started <= sessionStartUtcMs + kStartSlackMs;
}

} // namespace tns::archive
