// One echoed byte, round trip, over a pseudo-terminal whose other end sends
// every byte straight back: through the link's WriteByte + ReadByte (system
// serial port, termios, poll) against a bare write/poll/read loop on the same
// terminal. Prints both medians and their ratio: the cost the link's layers
// add to each byte of an exchange.
//
//   bench_link_echo [round trips per batch, default 2000] [batches, default 5]

#include "link/link.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Pty {
    int master = -1;
    int keepSlave = -1; // keeps the terminal alive while the link closes and reopens it
    char path[128] = {};

    bool open()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, path, sizeof path) != 0)
            return false;
        keepSlave = ::open(path, O_RDWR | O_NOCTTY);
        if (keepSlave < 0)
            return false;
        termios t{};
        tcgetattr(keepSlave, &t);
        cfmakeraw(&t);
        tcsetattr(keepSlave, TCSANOW, &t);
        return true;
    }
};

// The far end: every byte goes straight back.
void echoPeer(int master, const std::atomic<bool>& stop)
{
    unsigned char buf[256];
    while (!stop.load()) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 50) != 1 || !(p.revents & POLLIN))
            continue;
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0 && ::write(master, buf, static_cast<size_t>(n)) != n)
            return;
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
void measure(int count, std::vector<double>& out, F&& roundTrip)
{
    for (int i = 0; i < count; ++i) {
        const auto t0 = Clock::now();
        if (!roundTrip(static_cast<std::uint8_t>(i)))
            std::exit((std::fprintf(stderr, "round trip %d failed\n", i), 1));
        out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int perBatch = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int batches = argc > 2 ? std::atoi(argv[2]) : 5;
    Pty pty;
    if (!pty.open()) {
        std::perror("pty");
        return 1;
    }
    std::atomic<bool> stop{false};
    std::thread peer(echoPeer, pty.master, std::cref(stop));

    const QString path = QString::fromLocal8Bit(pty.path);
    tns::link::Link link(tns::link::makeSystemSerialPort(), [&](int) { return path; });

    std::vector<double> viaLink, bare;
    for (int batch = 0; batch < batches; ++batch) {
        // Batches alternate so that drift in the machine's load hits both alike.
        link.OpenPort(1);
        if (!link.isOpen())
            return (std::fprintf(stderr, "cannot open %s\n", pty.path), 1);
        measure(perBatch, viaLink, [&](std::uint8_t b) {
            link.WriteByte(b);
            return link.ReadByte() == b;
        });
        link.ClosePort();

        const int fd = ::open(pty.path, O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
        measure(perBatch, bare, [&](std::uint8_t b) {
            if (::write(fd, &b, 1) != 1)
                return false;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 1000) != 1)
                return false;
            std::uint8_t got = 0;
            return ::read(fd, &got, 1) == 1 && got == b;
        });
        ::close(fd);
    }
    stop = true;
    peer.join();

    const double l = median(viaLink), r = median(bare);
    std::printf("echoed byte round trip over a pseudo-terminal, %d round trips each\n",
                perBatch * batches);
    std::printf("  link WriteByte + ReadByte     median %8.1f us\n", l);
    std::printf("  bare write + poll + read      median %8.1f us\n", r);
    std::printf("  ratio link / bare             %8.2f\n", l / r);
    return 0;
}
