#pragma once
// An in-memory serial port for the link's unit tests. Each readByte call is
// one read attempt: the next scripted byte arrives after its number of empty
// attempts. Writes and delivered reads go into one transcript, so a test sees
// their interleaving (an echo must go out before the next byte is read).

#include "link/link.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tns::link::test {

struct FakeSerialPort : SerialPort {
    struct Arrival {
        std::uint8_t byte = 0;
        int emptyAttemptsBefore = 0;
    };

    std::set<QString> present{QStringLiteral("dev")}; // paths that open
    std::map<QString, OpenResult> refusing;             // paths that exist but do not open
    QString openedPath;
    std::deque<Arrival> inbox;
    // Runs after each write; may queue the peer's answer.
    std::function<void(FakeSerialPort&, std::uint8_t)> peer;

    std::vector<std::string> transcript; // "W55", "R0", ...
    std::vector<std::uint8_t> written;
    std::vector<int> attemptTimeouts;
    // For each byte written: the time the line was waited on in silence
    // since the last byte came in (or the port was opened).
    std::vector<int> quietMsBeforeWrites;
    int quietMs = 0;
    int opens = 0;
    int closes = 0;
    // When set, an attempt that finds nothing takes its full time, as a real
    // line does (for tests where another thread must act meanwhile).
    bool realWaits = false;
    // The peers here queue a whole reply at once, where a meter sends one
    // byte per byte it is sent; so by default nothing counts as waiting
    // early. When set, a byte at the head of the inbox counts as waiting.
    bool strictWaiting = false;

    void queue(std::initializer_list<std::uint8_t> bytes)
    {
        for (auto b : bytes)
            inbox.push_back({b, 0});
    }
    int readAttempts() const { return static_cast<int>(attemptTimeouts.size()); }

    OpenResult open(const QString& path) override
    {
        if (const auto r = refusing.find(path); r != refusing.end())
            return r->second;
        if (!present.count(path))
            return OpenResult::Absent;
        openedPath = path;
        ++opens;
        quietMs = 0;
        return OpenResult::Opened;
    }
    void close() override
    {
        if (!openedPath.isEmpty())
            ++closes;
        openedPath.clear();
    }
    bool isOpen() const override { return !openedPath.isEmpty(); }
    bool writeByte(std::uint8_t b) override
    {
        if (!isOpen())
            return false;
        written.push_back(b);
        quietMsBeforeWrites.push_back(quietMs);
        transcript.push_back("W" + std::to_string(b));
        if (peer)
            peer(*this, b);
        return true;
    }
    bool inputWaiting() const override
    {
        return strictWaiting && isOpen() && !inbox.empty() && inbox.front().emptyAttemptsBefore == 0;
    }
    bool readByte(std::uint8_t& b, int timeoutMs) override
    {
        if (!isOpen())
            return false;
        attemptTimeouts.push_back(timeoutMs);
        if (inbox.empty() || inbox.front().emptyAttemptsBefore > 0) {
            if (!inbox.empty())
                --inbox.front().emptyAttemptsBefore;
            if (realWaits)
                std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            quietMs += timeoutMs;
            return false;
        }
        quietMs = 0;
        b = inbox.front().byte;
        inbox.pop_front();
        transcript.push_back("R" + std::to_string(b));
        return true;
    }
};

// The meter's side, as far as the link tests need it: answers the probe and
// every command or parameter byte with `answer`, and after the two address
// bytes of a record request queues the record (its address repeated eight
// times) unless `recordsToGive` has run out, after which it falls silent.
// The type query is followed by `type`, the readings command by `readings`.
// Echoes of data bytes are not answered.
struct FakeMeter {
    std::uint8_t answer = 0;
    std::uint8_t type = kTypeMeasuring;
    ReadingsBytes readings{1, 244, 0, 250, 1, 44};
    int recordsToGive = 1 << 30;
    int paramsLeft = 0;
    int echoesLeft = 0;
    std::uint8_t high = 0;

    void operator()(FakeSerialPort& port, std::uint8_t b)
    {
        if (echoesLeft > 0) {
            --echoesLeft;
            return;
        }
        if (paramsLeft > 0) {
            if (paramsLeft == 2)
                high = b;
            port.inbox.push_back({answer, 0});
            if (--paramsLeft == 0 && recordsToGive-- > 0) {
                for (int i = 0; i < kRecordBytes / 2; ++i) {
                    port.inbox.push_back({high, 0});
                    port.inbox.push_back({b, 0});
                }
                echoesLeft = kRecordBytes;
            }
            return;
        }
        if (b == static_cast<std::uint8_t>(Command::Record))
            paramsLeft = 2;
        port.inbox.push_back({answer, 0});
        if (b == static_cast<std::uint8_t>(Command::TypeQuery)) {
            port.inbox.push_back({type, 0});
            echoesLeft = 1;
        } else if (b == static_cast<std::uint8_t>(Command::Readings)) {
            for (std::uint8_t r : readings)
                port.inbox.push_back({r, 0});
            echoesLeft = kReadingsBytes;
        }
    }
};

// A link over a fake port; COMn resolves to "dev" for n == devicePort, to
// "COMn" (absent unless added to present) otherwise.
struct FakeLink {
    FakeSerialPort* port;
    std::unique_ptr<Link> link;

    explicit FakeLink(int devicePort = 1)
    {
        auto p = std::make_unique<FakeSerialPort>();
        port = p.get();
        link = std::make_unique<Link>(std::move(p), [devicePort](int n) {
            return n == devicePort ? QStringLiteral("dev") : QStringLiteral("COM%1").arg(n);
        });
        link->PortNumber = static_cast<std::int8_t>(devicePort);
        // A line left out of step settles at once unless a test says otherwise.
        link->setSettleTimes({0, 0, 0, 0});
    }
};

} // namespace tns::link::test
