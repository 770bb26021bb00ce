// Serial port on Linux and macOS: a raw termios line at 9600 8N1, held
// exclusively for the length of one exchange.

#include "link/serial_port.h"

#include "link/command_set.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/serial.h>
#endif

namespace tns::link {
namespace {

static_assert(kBaudRate == 9600, "the termios speed below is B9600");

// A write that finds the output queue full waits this long for room; at
// 9600 baud the queue drains about one byte per millisecond.
constexpr int kWriteWaitMs = 200;

// The reason an open of a device failed, from errno.
OpenResult reasonOf(int error)
{
    switch (error) {
    case EBUSY:
    case EWOULDBLOCK: // flock held elsewhere
        return OpenResult::Busy;
    case EACCES:
    case EPERM:
        return OpenResult::NoPermission;
    case ENOTTY:
    case EISDIR:
        return OpenResult::NotTerminal;
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENODEV:
    case ENXIO:
    case EIO: // a /dev/ttyS node with no chip behind it
        return OpenResult::Absent;
    default:
        return OpenResult::Failed;
    }
}

class PosixSerialPort final : public SerialPort {
public:
    ~PosixSerialPort() override { close(); }

    OpenResult open(const QString& devicePath) override
    {
        close();
        const QByteArray path = devicePath.toLocal8Bit();
        if (path.isEmpty())
            return OpenResult::Absent;
        // A file, a directory or a FIFO is told apart before it is opened:
        // opening a FIFO could block, and a file must not be locked or changed.
        struct stat st{};
        if (::stat(path.constData(), &st) != 0)
            return reasonOf(errno);
        if (!S_ISCHR(st.st_mode))
            return OpenResult::NotTerminal;
        int fd;
        do {
            fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return reasonOf(errno);
        const auto fail = [fd](OpenResult r) {
            ::close(fd);
            return r;
        };

        termios tio{};
        if (::tcgetattr(fd, &tio) != 0) // a character device, but no terminal (/dev/null)
            return fail(reasonOf(errno));
        // TIOCEXCL keeps other opens out, but not root's; the advisory lock
        // is what other serial programs (and a second copy of ours) test.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            return fail(reasonOf(errno));
        saved_ = tio;
        ::ioctl(fd, TIOCEXCL);

        cfmakeraw(&tio);
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
#ifdef CRTSCTS
        tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
#endif
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        // Reads never block in the kernel: poll() does the waiting.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        if (::cfsetispeed(&tio, B9600) != 0 || ::cfsetospeed(&tio, B9600) != 0
            || ::tcsetattr(fd, TCSANOW, &tio) != 0) {
            ::tcsetattr(fd, TCSANOW, &saved_); // a refused change may be partly made
            ::ioctl(fd, TIOCNXCL);
            return fail(OpenResult::Failed);
        }

#ifdef __linux__
        // USB-serial drivers otherwise hold a received byte for up to 16 ms
        // before handing it on, a large part of each 40 ms read attempt.
        // Drivers without the setting (a pseudo-terminal among them) refuse it;
        // the line works all the same.
        lowLatencySet_ = false;
        serial_struct ss{};
        if (::ioctl(fd, TIOCGSERIAL, &ss) == 0 && !(ss.flags & ASYNC_LOW_LATENCY)) {
            ss.flags |= ASYNC_LOW_LATENCY;
            lowLatencySet_ = ::ioctl(fd, TIOCSSERIAL, &ss) == 0;
        }
#endif
        // A byte that came after an earlier exchange gave up (a late probe
        // answer) must not pass for the first answer of this one and shift
        // every byte after it. A pseudo-terminal whose other end stays open
        // keeps its queue; a USB adapter may still hand over a byte it kept
        // after this, which the link waits out (Link::OpenPort).
        ::tcflush(fd, TCIFLUSH);
        fd_ = fd;
        heldBack_ = -1;
        return OpenResult::Opened;
    }

    void close() override
    {
        if (fd_ < 0)
            return;
        // The port goes back as it was found (it may be someone's terminal).
        // TCSADRAIN: the last echo must leave at 9600 baud before the speed changes.
#ifdef __linux__
        serial_struct ss{};
        if (lowLatencySet_ && ::ioctl(fd_, TIOCGSERIAL, &ss) == 0) {
            ss.flags &= ~ASYNC_LOW_LATENCY;
            ::ioctl(fd_, TIOCSSERIAL, &ss);
        }
        lowLatencySet_ = false;
#endif
        ::tcsetattr(fd_, TCSADRAIN, &saved_);
        // The exclusive flag lives on the terminal, not on our descriptor:
        // clear it, or the next open by a non-root user is refused.
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_); // also drops the flock
        fd_ = -1;
        heldBack_ = -1;
    }

    bool isOpen() const override { return fd_ >= 0; }

    bool writeByte(std::uint8_t b) override
    {
        if (fd_ < 0)
            return false;
        for (;;) {
            const ssize_t n = ::write(fd_, &b, 1);
            if (n == 1)
                return true;
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{fd_, POLLOUT, 0};
                int r;
                do {
                    r = ::poll(&p, 1, kWriteWaitMs);
                } while (r < 0 && errno == EINTR);
                if (r == 1 && (p.revents & POLLOUT))
                    continue;
            }
            return false;
        }
    }

    bool readByte(std::uint8_t& b, int timeoutMs) override
    {
        if (fd_ < 0)
            return false;
        if (heldBack_ >= 0) {
            b = static_cast<std::uint8_t>(heldBack_);
            heldBack_ = -1;
            return true;
        }
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd p{fd_, POLLIN, 0};
            const int r = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (r == 0)
                return false; // the attempt's time is up
            if (p.revents & POLLIN) {
                // Two at most: a second byte is one nobody asked for yet,
                // held back and told by moreCameWithLastByte() without
                // another call to the device for every byte.
                std::uint8_t two[2];
                const ssize_t n = ::read(fd_, two, sizeof two);
                if (n >= 1) {
                    b = two[0];
                    if (n == 2)
                        heldBack_ = two[1];
                    return true;
                }
                if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                    continue;
            }
            // Hung up or failed: nothing will come, so waiting out the attempt is pointless.
            return false;
        }
    }

    bool inputWaiting() const override
    {
        int n = 0;
        return fd_ >= 0 && (heldBack_ >= 0 || (::ioctl(fd_, FIONREAD, &n) == 0 && n > 0));
    }

    bool moreCameWithLastByte() const override
    {
        return heldBack_ >= 0;
    }

private:
    int fd_ = -1;
    termios saved_{};         // the settings found at open
    bool lowLatencySet_ = false; // switched on by us, so switched off at close
    int heldBack_ = -1; // a byte read ahead, not yet handed out
};

} // namespace

std::unique_ptr<SerialPort> makeSystemSerialPort()
{
    return std::make_unique<PosixSerialPort>();
}

} // namespace tns::link
