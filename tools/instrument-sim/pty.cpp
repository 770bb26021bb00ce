/*
 * Gives each simulated port a pseudo-terminal and a name in the file system. Pty::open() creates
 * the master, keeps one slave descriptor open and sets the line raw at 9600 baud; close() releases
 * both and may be called again. publishLink() and unpublishLink() place and remove the symbolic
 * link through which the program finds the slave. Failures come back as text naming the failing
 * call with its strerror message.
 */
#include "instrument-sim/pty.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tns::sim {

namespace {

// Reads errno, so it has to run right after the failing call, before anything else can change
// errno.
QString sysError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

Pty::~Pty()
{
    close();
}

bool Pty::open(QString* error)
{
    // Releases any earlier pair first, so a Pty can be opened again.
    close();
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        *error = sysError("posix_openpt");
        return false;
    }
    char name[128] = {};
    // Every failure path from here on calls close(), so no descriptor opened so far stays behind.
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
        *error = sysError("grantpt/unlockpt/ptsname");
        close();
        return false;
    }
    slavePath_ = QString::fromLocal8Bit(name);
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        *error = sysError("open slave");
        close();
        return false;
    }
    // Raw from the start: no echo, no line editing, no character translation,
    // so that every byte value passes unchanged even before the program sets
    // the line up itself.
    termios t{};
    if (tcgetattr(slave_, &t) != 0) {
        *error = sysError("tcgetattr");
        close();
        return false;
    }
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    // CLOCAL ignores the modem status lines and CREAD enables the receiver.
    t.c_cflag |= CLOCAL | CREAD;
    // With VMIN 1 and VTIME 0, a read on the slave returns as soon as a single byte is there.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(slave_, TCSANOW, &t) != 0) {
        *error = sysError("tcsetattr");
        close();
        return false;
    }
    const int flags = fcntl(master_, F_GETFL);
    // The master is made non-blocking, so a read with nothing pending returns at once.
    // Close-on-exec keeps it out of child processes.
    if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0
        || fcntl(master_, F_SETFD, FD_CLOEXEC) != 0) {
        *error = sysError("fcntl");
        close();
        return false;
    }
    return true;
}

void Pty::close()
{
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
    // -1 marks both descriptors as closed, so a second close() and the destructor do nothing.
    slave_ = master_ = -1;
    slavePath_.clear();
}

bool publishLink(const QString& link, const QString& target, QString* error)
{
    const QByteArray l = QFile::encodeName(link);
    const QByteArray t = QFile::encodeName(target);
    struct stat st{};
    // lstat rather than stat, so a dangling link left from an earlier run is still found and
    // replaced.
    if (lstat(l.constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            *error = QStringLiteral("%1 exists and is not a symbolic link").arg(link);
            return false;
        }
        if (::unlink(l.constData()) != 0) {
            *error = sysError("unlink") + QStringLiteral(" (%1)").arg(link);
            return false;
        }
    }
    if (::symlink(t.constData(), l.constData()) != 0) {
        *error = sysError("symlink") + QStringLiteral(" (%1)").arg(link);
        return false;
    }
    return true;
}

void unpublishLink(const QString& link, const QString& target)
{
    const QByteArray l = QFile::encodeName(link);
    char buf[4096];
    // readlink does not terminate buf, so exactly n bytes are compared. A missing file or a
    // non-link makes it fail, and nothing is removed.
    const ssize_t n = ::readlink(l.constData(), buf, sizeof buf - 1);
    if (n < 0)
        return;
    // A link that now points elsewhere, for example to another run's device, is left in place.
    if (QByteArray(buf, static_cast<int>(n)) == QFile::encodeName(target))
        ::unlink(l.constData());
}

} // namespace tns::sim
