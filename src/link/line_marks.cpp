#include "link/line_marks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtDebug>

#include <atomic>
#include <cerrno>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tns::link {

namespace {

// A mark is a number and a letter; anything longer was not written by us.
constexpr qint64 kMaxMarkBytes = 64;

QByteArray markText(const LineMarks::Mark& m)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m.at.time_since_epoch()).count();
    char kind = 'm';
    switch (m.kind) {
    case LineMarks::Kind::Begun: kind = 'b'; break;
    case LineMarks::Kind::ProbeUnanswered: kind = 'p'; break;
    case LineMarks::Kind::MidExchange: kind = 'm'; break;
    case LineMarks::Kind::Doubtful: kind = 'd'; break;
    }
    return QByteArray::number(static_cast<qlonglong>(ms)) + ' ' + kind;
}

std::optional<LineMarks::Mark> parseMark(const QByteArray& text)
{
    const QList<QByteArray> parts = text.trimmed().split(' ');
    bool ok = false;
    const qlonglong ms = parts.value(0).toLongLong(&ok);
    if (!ok || ms <= 0 || parts.size() > 2)
        return std::nullopt;
    LineMarks::Mark m{LineMarks::WallClock::time_point(std::chrono::milliseconds(ms)), LineMarks::Kind::MidExchange};
    const QByteArray kind = parts.value(1);
    if (kind == "b")
        m.kind = LineMarks::Kind::Begun;
    else if (kind == "p")
        m.kind = LineMarks::Kind::ProbeUnanswered;
    else if (kind == "d")
        m.kind = LineMarks::Kind::Doubtful;
    else if (!kind.isEmpty() && kind != "m")
        return std::nullopt;
    return m;
}

#ifndef _WIN32
// Something other than a plain file where a mark belongs (a link, a FIFO, a
// device, something big): left alone, and told once per process.
void notAMark(const QString& path)
{
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        qWarning("tns: %s is not a line mark (not a plain file); it is left alone and ignored", qUtf8Printable(path));
}

// Opened without following a link and without waiting for a FIFO's other
// end; only a plain file of a mark's size is used.
int openMark(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENXIO || errno == EISDIR)
            notAMark(path);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxMarkBytes) {
        ::close(fd);
        notAMark(path);
        return -1;
    }
    return fd;
}
#endif

} // namespace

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

void LineMarks::write(const QString& device, const Mark& mark) const
{
    // Best effort: without a mark the next process only risks a failed first exchange.
    if (device.isEmpty() || !QDir().mkpath(folder_))
        return;
    // No sync to disk: a mark that a crash tears is not read, which costs
    // no more than no mark.
    const QByteArray text = markText(mark);
#ifndef _WIN32
    const int fd = openMark(fileFor(device), O_WRONLY | O_CREAT);
    if (fd < 0)
        return;
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t n = ::write(fd, text.constData(), static_cast<size_t>(text.size()));
    }
    ::close(fd);
#else
    QFile f(fileFor(device));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text);
#endif
}

std::optional<LineMarks::Mark> LineMarks::read(const QString& device) const
{
    if (device.isEmpty())
        return std::nullopt;
#ifndef _WIN32
    const int fd = openMark(fileFor(device), O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    char buf[kMaxMarkBytes + 1];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n <= 0)
        return std::nullopt;
    return parseMark(QByteArray(buf, static_cast<qsizetype>(n)));
#else
    QFile f(fileFor(device));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parseMark(f.read(kMaxMarkBytes + 1));
#endif
}

std::optional<LineMarks::WallClock::time_point> LineMarks::leftAt(const QString& device) const
{
    const std::optional<Mark> m = read(device);
    return m ? std::optional(m->at) : std::nullopt;
}

void LineMarks::clear(const QString& device) const
{
    if (device.isEmpty())
        return;
    const QString path = fileFor(device);
#ifndef _WIN32
    // Only a mark of ours goes; whatever else is there stays.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return;
    if (!S_ISREG(st.st_mode)) {
        notAMark(path);
        return;
    }
#endif
    QFile::remove(path);
}

} // namespace tns::link
