#pragma once
// The link state and its byte operations. One instance, owned by the link
// thread (or by the command-line tool); never touched from two threads.
//
// Every exchange opens the port, runs a fixed sequence of one-byte writes and
// reads, and closes the port again. A byte that does not come within the
// bound makes ReadByte throw LinkSilent; PortSession closes the port on
// every way out.
//
// One byte answers each byte sent. An exchange that gave up waiting (or was
// cut short) leaves its port out of step: the meter may still send what it
// owed, even across a close. The next open of that port waits out the
// meter's lateness and throws away whatever comes until the line is quiet;
// if the meter may have been left in the middle of an exchange, it waits
// until the meter has given that exchange up. A byte that waits when we are about to send is one nobody asked for: the
// exchange fails instead of taking it for an answer.

#include "link/command_set.h"
#include "link/line_marks.h"
#include "link/serial_port.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tns::link {

// The meter fell silent in the middle of an exchange (or the exchange was
// cancelled). The exchange ends like a probe without answer.
struct LinkSilent : std::runtime_error {
    LinkSilent() : std::runtime_error("no answer from the meter") {}

protected:
    explicit LinkSilent(const char* what) : std::runtime_error(what) {}
};

// A byte came where none was due: the answers are shifted and none of them
// may be decoded. The exchange ends as a silent one does.
struct LinkOutOfStep : LinkSilent {
    LinkOutOfStep() : LinkSilent("a byte from the meter where none was due") {}
};

class Link {
public:
    // resolve maps a port number to a device path (empty: no device).
    using Resolver = std::function<QString(int)>;
    explicit Link(std::unique_ptr<SerialPort> port, Resolver resolve = resolvePortDefault());

    // Link state, named as the protocol description names it.
    std::int8_t PortNumber = 1;
    std::uint8_t SendBuffer = 0;
    std::uint8_t ReceiveBuffer = 0;
    std::uint32_t BytesRead = 0;
    std::uint32_t BytesWritten = 0;

    // A missing device costs no waiting: every read attempt fails at once.
    void OpenPort(int digit);
    void ClosePort();
    void WriteByte(std::uint8_t b);
    bool TryReadByte(); // one attempt of kReadAttemptMs
    std::uint8_t ReadByte(); // bounded; throws LinkSilent
    std::uint8_t SendCommand(std::uint8_t b);
    std::uint8_t SendCommand(Command c) { return SendCommand(static_cast<std::uint8_t>(c)); }
    std::uint8_t ReceiveEcho();
    bool ProbeInstrument();
    // A meter left in the middle of an exchange takes our bytes for the ones
    // it was waiting for and goes on sending. So on a line that was settled
    // at this open, the first exchange must end with the meter silent: any
    // further byte within the quiet time marks the line out of step again
    // and throws LinkOutOfStep. On a line in step it costs nothing. The
    // probe does this itself; an exchange without a probe calls it at its end.
    // With `always`, also when the probe in front has had its own check.
    void expectQuietEnd(bool always = false);
    // What the meter said makes no sense (a type no meter reports): the
    // line counts as out of step, and its next open settles it first.
    void distrustLine();

    bool isOpen() const;
    // Every port counts as out of step from now on, until it has been
    // settled (as for a line of which nothing is known).
    void assumeOutOfStep();
    // Mark each line while an exchange runs on it and leave the mark when
    // the exchange did not end cleanly; take over the marks earlier
    // processes left. Only a marked port is settled before its next open.
    void useLineMarks(LineMarks marks);
    // True when the next open of port `digit` first waits for the line to settle.
    bool outOfStep(int digit) const { return outOfStep_.count(digit) != 0; }
    // How a line out of step is settled (see protocol.h); tests over an
    // in-memory port shorten them.
    struct SettleTimes {
        int lateByteMs = kLateByteMs;
        int quietMs = kQuietLineMs;
        int boundMs = kSettleBoundMs;
        int startsOverMs = kMeterStartsOverMs;
    };
    void setSettleTimes(const SettleTimes& t) { settleTimes_ = t; }
    // What the last OpenPort found; kept after ClosePort so that an exchange
    // without answer can tell a silent meter from a port it could not use.
    OpenResult lastOpen() const { return lastOpen_; }
    // Set from any thread to end a long exchange at its next byte; ReadByte then throws.
    void cancel() { cancelled_.store(true); }
    void resetCancel() { cancelled_.store(false); }
    bool cancelled() const { return cancelled_.load(); }

    static Resolver resolvePortDefault();

private:
    using Clock = std::chrono::steady_clock;
    // How a port was left out of step; what its next open must wait for.
    enum class Left {
        ProbeUnanswered, // only the probe's answer may still come
        Unknown, // by an earlier process, as far as we know
        MidExchange, // the meter may wait for a byte it is owed
    };
    struct OutOfStep {
        Clock::time_point since;
        Left how;
    };
    void markOutOfStep(Left how); // the port open now
    bool settle(OutOfStep left);
    QString devicePath(int digit) const;
    void expectNothingWaiting(); // throws LinkOutOfStep
    bool endsQuiet(bool always = false); // false (and out of step) on a byte after a settled exchange
    bool quietAfterLastByte(); // no further byte within the quiet time
    void leaveMark(); // at the close: the mark for the next process, or none

    std::unique_ptr<SerialPort> port_;
    Resolver resolve_;
    int openDigit_ = 0;
    SettleTimes settleTimes_;
    // Ports left out of step, with the time and the way it happened.
    std::map<int, OutOfStep> outOfStep_;
    std::optional<LineMarks> marks_;
    QString openPath_;
    bool deviceMissing_ = false;
    bool settledAtOpen_ = false; // this exchange opened a port that was out of step
    bool lastWasRead_ = false; // the last byte operation on the port was a read that brought one
    OpenResult lastOpen_ = OpenResult::Absent;
    std::atomic<bool> cancelled_{false};
};

// Opens the port on construction, closes it on every way out.
class PortSession {
public:
    PortSession(Link& link, int digit) : link_(link) { link_.OpenPort(digit); }
    ~PortSession() { link_.ClosePort(); }
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;

private:
    Link& link_;
};

} // namespace tns::link
