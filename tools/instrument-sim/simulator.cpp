#include "instrument-sim/simulator.h"

#include "instrument-sim/pty.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace tns::sim {

namespace {

using Clock = std::chrono::steady_clock;

// One byte on the wire at 9600 baud: start bit, 8 data bits, stop bit.
constexpr auto kByteTime = std::chrono::nanoseconds(10'000'000'000LL / 9600);
constexpr auto kSpinBefore = std::chrono::microseconds(250);

// A USB-serial adapter hands a byte it kept while the port was closed to the
// program one poll of its latency timer after the next open, after the
// program has emptied its input.
constexpr auto kAdapterHandOver = std::chrono::milliseconds(16);

struct Pending {
    std::uint8_t value;
    Clock::time_point due;
    bool delayedByFault;
    bool keptUntilOpen = false; // held while the program has the port closed
    bool waitingForOpen = false; // due, but the port is closed: held
    bool keptUntilSend = false; // after the open, held until the program sends
    bool waitingForSend = false;
};

struct Port {
    QString name;
    bool live = false;
    Pty pty;
    QString link;
    std::deque<Pending> out;
    int watch = -1; // inotify watch on the terminal side
    int openers = 0; // descriptors of the terminal side open elsewhere (the program's)
};

QString hexByte(std::uint8_t b)
{
    return QStringLiteral("0x") + QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

} // namespace

struct Simulator::State {
    Scenario scenario;
    QString dir;
    QString logPath;
    std::vector<std::unique_ptr<Port>> ports;

    mutable std::mutex m; // guards everything below that accessors read
    Meter meter;
    QStringList errors;
    std::vector<LoggedByte> log;
    std::FILE* logFile = nullptr;
    struct Published {
        QString name, device, link;
    };
    std::vector<Published> published; // what accessors report, set by start and stop
    bool keepLog = true;
    bool errorsToStderr = false;

    std::thread thread;
    int wake[2] = {-1, -1};
    int inotifyFd = -1; // watches the live ports' terminal sides for opens
    std::atomic<bool> stopping{false};
    bool running = false;
    Clock::time_point t0;
    Clock::time_point inFree, outFree, lastActivity; // the port thread's own
    std::optional<Clock::time_point> replugAt; // an unplug fault with a time; guarded by m

    State(Scenario s, QString d) : scenario(std::move(s)), dir(std::move(d)), meter(scenario) {}

    qint64 micros(Clock::time_point t) const
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(t - t0).count();
    }

    // "    0.512034": seconds since start, with a point under any locale
    // (the log is read by scripts; printf's %f would follow LC_NUMERIC).
    QString logTime(Clock::time_point t) const
    {
        const qint64 us = micros(t);
        return QStringLiteral("%1.%2").arg(us / 1000000, 5).arg(us % 1000000, 6, 10, QLatin1Char('0'));
    }

    // Callers hold m.
    void record(const QString& port, LoggedByte::Direction dir, std::uint8_t v, Clock::time_point t)
    {
        if (keepLog)
            log.push_back({port, dir, v, micros(t)});
        if (logFile)
            std::fprintf(logFile, "%s %s %s %s\n", qPrintable(logTime(t)), qPrintable(port),
                         dir == LoggedByte::Direction::FromProgram ? "in " : "out", qPrintable(hexByte(v)));
    }

    void note(const QString& text, Clock::time_point t)
    {
        errors << text;
        if (errorsToStderr)
            std::fprintf(stderr, "protocol error: %s\n", qPrintable(text));
        if (logFile)
            std::fprintf(logFile, "%s !! %s\n", qPrintable(logTime(t)), qPrintable(text));
    }

    // Callers hold m: copies errors the meter found since the last call.
    void collectMeterErrors(Clock::time_point t)
    {
        const QStringList& all = meter.errors();
        for (qsizetype i = meterErrorsSeen; i < all.size(); ++i)
            note(all[i], t);
        meterErrorsSeen = all.size();
        const QStringList& notes = meter.notes();
        for (qsizetype i = meterNotesSeen; i < notes.size(); ++i)
            if (logFile)
                std::fprintf(logFile, "%s -- %s\n", qPrintable(logTime(t)), qPrintable(notes[i]));
        meterNotesSeen = notes.size();
    }
    qsizetype meterErrorsSeen = 0;
    qsizetype meterNotesSeen = 0;

    void onByte(Port& p, std::uint8_t b, Clock::time_point now)
    {
        std::lock_guard lock(m);
        record(p.name, LoggedByte::Direction::FromProgram, b, now);
        if (!p.live)
            return;
        lastActivity = now;
        if (replugAt && now >= *replugAt) {
            meter.setUnplugged(false);
            replugAt.reset();
        }
        // An adapter that holds a kept byte until the line is used hands it
        // over now, ahead of the answer to this byte.
        for (Pending& x : p.out)
            if (x.waitingForSend) {
                x.waitingForSend = false;
                x.due = now;
            }
        const bool pace = scenario.pace;
        // A paced byte has fully arrived one byte time after it started.
        Clock::time_point arrival = now;
        if (pace) {
            arrival = std::max(now, inFree) + kByteTime;
            inFree = arrival;
        }
        if (!p.out.empty()) {
            const bool late = std::any_of(p.out.begin(), p.out.end(),
                                          [](const Pending& x) { return x.delayedByFault; });
            // After a delayed answer the program may rightly have given up;
            // otherwise it spoke before the meter had answered.
            if (!late)
                note(QStringLiteral("byte %1 arrived before the meter's previous byte was sent").arg(hexByte(b)), now);
        }
        for (const Meter::Out& o : meter.receive(b)) {
            // A byte leaves after its own delay, and never before the line is
            // free of the one ahead of it; delays of separate exchanges do not add up.
            const auto wire = pace ? Clock::duration(kByteTime) : Clock::duration::zero();
            const Clock::time_point due
                = std::max(arrival + std::chrono::milliseconds(o.delayMs), outFree) + wire;
            outFree = due;
            p.out.push_back({o.value, due, o.delayMs > 0, o.keptUntilOpen, false, o.keptUntilSend});
        }
        if (const int ms = meter.takeReplugAfterMs())
            replugAt = now + std::chrono::milliseconds(ms);
        collectMeterErrors(now);
    }

    void flush(Port& p)
    {
        {
            std::lock_guard lock(m);
            if (meter.unplugged())
                p.out.clear(); // a pulled cable carries nothing more
        }
        while (!p.out.empty()) {
            const Clock::time_point now = Clock::now();
            Pending& front = p.out.front();
            if (front.waitingForOpen || front.waitingForSend || front.due > now)
                return;
            if (front.keptUntilOpen && p.openers == 0) {
                front.waitingForOpen = true; // until readOpensAndCloses sees an open
                return;
            }
            const std::uint8_t v = p.out.front().value;
            const ssize_t n = ::write(p.pty.master(), &v, 1);
            if (n != 1)
                return; // full or interrupted: try again at the next turn
            std::lock_guard lock(m);
            p.out.pop_front();
            lastActivity = now;
            record(p.name, LoggedByte::Direction::ToProgram, v, now);
        }
    }

    void run()
    {
        // The kernel may let a timed wait run up to 50 µs late to batch
        // wake-ups; at two waits per paced round trip that would be felt
        // against the wire time, so ask for precise wake-ups.
        if (scenario.pace)
            ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        std::vector<pollfd> fds(ports.size() + 2);
        fds[0] = {wake[0], POLLIN, 0};
        for (std::size_t i = 0; i < ports.size(); ++i)
            fds[i + 1] = {ports[i]->pty.master(), POLLIN, 0};
        fds[ports.size() + 1] = {inotifyFd, POLLIN, 0}; // -1: ignored by poll
        const auto exchangeTimeout = std::chrono::milliseconds(scenario.exchangeTimeoutMs);

        while (!stopping.load()) {
            // Sleep until a byte comes, an answer is due, or the program has
            // been quiet too long in the middle of an exchange.
            std::optional<Clock::time_point> until;
            for (const auto& p : ports)
                if (!p->out.empty() && !p->out.front().waitingForOpen && !p->out.front().waitingForSend)
                    until = until ? std::min(*until, p->out.front().due) : p->out.front().due;
            bool mid = false;
            {
                std::lock_guard lock(m);
                mid = meter.midExchange();
            }
            if (!until && mid)
                until = lastActivity + exchangeTimeout;
            timespec ts{};
            timespec* tsp = nullptr;
            if (until) {
                auto left = std::max(Clock::duration::zero(), *until - Clock::now());
                // A timed wait on a virtual machine wakes 50-100 µs late. Paced
                // bytes are due every byte time, so the last stretch before a
                // due byte is spent polling without a wait instead.
                if (scenario.pace)
                    left = left > kSpinBefore ? left - kSpinBefore : Clock::duration::zero();
                // In the middle of a paced exchange the program's next byte is
                // a byte time away at most: poll for it without sleeping, so
                // that waking up adds nothing to the wire time.
                if (scenario.pace && mid)
                    left = Clock::duration::zero();
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
                ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
                ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
                tsp = &ts;
            }
            const int r = ::ppoll(fds.data(), fds.size(), tsp, nullptr);
            if (r < 0 && errno != EINTR)
                break;
            if (fds[0].revents & POLLIN) {
                char buf[16];
                while (::read(wake[0], buf, sizeof buf) > 0) {
                }
            }
            if (fds[ports.size() + 1].revents & POLLIN)
                readOpensAndCloses();
            for (std::size_t i = 0; i < ports.size(); ++i) {
                if (!(fds[i + 1].revents & POLLIN))
                    continue;
                std::uint8_t buf[256];
                ssize_t n = 0;
                while ((n = ::read(ports[i]->pty.master(), buf, sizeof buf)) > 0) {
                    const Clock::time_point now = Clock::now();
                    for (ssize_t k = 0; k < n; ++k)
                        onByte(*ports[i], buf[k], now);
                }
            }
            for (auto& p : ports)
                flush(*p);
            {
                std::lock_guard lock(m);
                bool idleOut = std::all_of(ports.begin(), ports.end(),
                                           [](const auto& p) { return p->out.empty(); });
                const Clock::time_point now = Clock::now();
                if (idleOut && meter.midExchange() && now - lastActivity >= exchangeTimeout) {
                    meter.abandon();
                    collectMeterErrors(now);
                }
            }
        }
    }

    // The program's opens and closes of the terminal side, as the file
    // system reports them: a byte kept for the next open goes out then.
    void readOpensAndCloses()
    {
        alignas(inotify_event) char buf[4096];
        ssize_t n = 0;
        while ((n = ::read(inotifyFd, buf, sizeof buf)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                for (auto& p : ports) {
                    if (p->watch != e->wd)
                        continue;
                    if (e->mask & IN_OPEN) {
                        ++p->openers;
                        const Clock::time_point handOver = Clock::now() + kAdapterHandOver;
                        for (Pending& b : p->out)
                            if (b.waitingForOpen) {
                                b.waitingForOpen = false;
                                b.waitingForSend = b.keptUntilSend;
                                b.due = handOver;
                            }
                    }
                    if (e->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE))
                        p->openers = std::max(0, p->openers - 1);
                }
            }
        }
    }

    void closeAll()
    {
        if (inotifyFd >= 0)
            ::close(inotifyFd);
        inotifyFd = -1;
        for (auto& p : ports) {
            if (!p->link.isEmpty())
                unpublishLink(p->link, p->pty.slavePath());
            p->pty.close();
        }
        ports.clear();
        {
            std::lock_guard lock(m);
            published.clear();
        }
        for (int& fd : wake) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
        std::lock_guard lock(m);
        if (logFile)
            std::fclose(logFile);
        logFile = nullptr;
    }
};

Simulator::Simulator(Scenario scenario, QString dir)
    : d_(std::make_unique<State>(std::move(scenario), std::move(dir)))
{
}

Simulator::~Simulator()
{
    stop();
}

void Simulator::setByteLogFile(const QString& path)
{
    d_->logPath = path;
}

void Simulator::setKeepByteLog(bool keep)
{
    std::lock_guard lock(d_->m);
    d_->keepLog = keep;
}

void Simulator::setErrorsToStderr(bool on)
{
    std::lock_guard lock(d_->m);
    d_->errorsToStderr = on;
}

bool Simulator::start(QString* error)
{
    QString dummy;
    QString& err = error ? *error : dummy;
    if (d_->running) {
        err = QStringLiteral("already running");
        return false;
    }
    if (!QDir().mkpath(d_->dir)) {
        err = QStringLiteral("cannot create the directory %1").arg(d_->dir);
        return false;
    }
    QStringList names;
    if (!d_->scenario.livePort.isEmpty())
        names << d_->scenario.livePort;
    names << d_->scenario.silentPorts;
    for (const QString& name : names) {
        auto p = std::make_unique<Port>();
        p->name = name;
        p->live = name == d_->scenario.livePort;
        if (!p->pty.open(&err)) {
            d_->closeAll();
            return false;
        }
        const QString link = QDir(d_->dir).filePath(name);
        if (!publishLink(link, p->pty.slavePath(), &err)) {
            d_->ports.push_back(std::move(p));
            d_->closeAll();
            return false;
        }
        p->link = link;
        d_->ports.push_back(std::move(p));
    }
    // Opens are watched only where a fault keeps a byte for the next one.
    const bool watchOpens = std::any_of(d_->scenario.faults.begin(), d_->scenario.faults.end(),
                                        [](const Fault& f) { return f.keptUntilOpen; });
    if (watchOpens) {
        d_->inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        for (auto& p : d_->ports)
            if (p->live && d_->inotifyFd >= 0)
                p->watch = ::inotify_add_watch(d_->inotifyFd, QFile::encodeName(p->pty.slavePath()).constData(),
                                               IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
        if (d_->inotifyFd < 0
            || std::any_of(d_->ports.begin(), d_->ports.end(), [](const auto& p) { return p->live && p->watch < 0; })) {
            err = QStringLiteral("inotify: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            d_->closeAll();
            return false;
        }
    }
    if (::pipe2(d_->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        err = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        d_->closeAll();
        return false;
    }
    if (!d_->logPath.isEmpty()) {
        d_->logFile = std::fopen(QFile::encodeName(d_->logPath).constData(), "w");
        if (!d_->logFile) {
            err = QStringLiteral("cannot write %1").arg(d_->logPath);
            d_->closeAll();
            return false;
        }
        std::setvbuf(d_->logFile, nullptr, _IOLBF, 0);
    }
    {
        std::lock_guard lock(d_->m);
        for (const auto& p : d_->ports)
            d_->published.push_back({p->name, p->pty.slavePath(), p->link});
    }
    d_->t0 = d_->inFree = d_->outFree = d_->lastActivity = Clock::now();
    d_->stopping = false;
    d_->thread = std::thread([s = d_.get()] { s->run(); });
    d_->running = true;
    return true;
}

void Simulator::stop()
{
    if (!d_->running)
        return;
    d_->stopping = true;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(d_->wake[1], &c, 1);
    d_->thread.join();
    d_->closeAll();
    d_->running = false;
}

QString Simulator::dir() const
{
    return d_->dir;
}

QStringList Simulator::ports() const
{
    std::lock_guard lock(d_->m);
    QStringList names;
    for (const auto& p : d_->published)
        names << p.name;
    return names;
}

QString Simulator::devicePath(const QString& comName) const
{
    std::lock_guard lock(d_->m);
    for (const auto& p : d_->published)
        if (p.name == comName)
            return p.device;
    return {};
}

QString Simulator::linkPath(const QString& comName) const
{
    std::lock_guard lock(d_->m);
    for (const auto& p : d_->published)
        if (p.name == comName)
            return p.link;
    return {};
}

QStringList Simulator::protocolErrors() const
{
    std::lock_guard lock(d_->m);
    return d_->errors;
}

std::vector<LoggedByte> Simulator::byteLog() const
{
    std::lock_guard lock(d_->m);
    return d_->log;
}

QByteArray Simulator::bytesFromProgram(const QString& comName) const
{
    std::lock_guard lock(d_->m);
    QByteArray out;
    for (const LoggedByte& b : d_->log)
        if (b.port == comName && b.direction == LoggedByte::Direction::FromProgram)
            out.append(static_cast<char>(b.value));
    return out;
}

std::vector<ClockSetting> Simulator::clockSettings() const
{
    std::lock_guard lock(d_->m);
    return d_->meter.clockSettings();
}

int Simulator::exchangeCount(std::uint8_t command) const
{
    std::lock_guard lock(d_->m);
    return d_->meter.exchangeCount(command);
}

void Simulator::setUnplugged(bool unplugged)
{
    std::lock_guard lock(d_->m);
    d_->meter.setUnplugged(unplugged);
}

} // namespace tns::sim
