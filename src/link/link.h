#pragma once
// The link state and its byte operations. One instance, owned by the link
// thread (or by the command-line tool); never touched from two threads.
//
// Every exchange opens the port, runs a fixed sequence of one-byte writes and
// reads, and closes the port again. A byte that does not come within the
// bound makes ReadByte throw LinkSilent; PortSession closes the port on
// every way out.

#include "link/protocol.h"
#include "link/serial_port.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace tns::link {

// The meter fell silent in the middle of an exchange (or the exchange was
// cancelled). The exchange ends like a probe without answer.
struct LinkSilent : std::runtime_error {
    LinkSilent() : std::runtime_error("no answer from the meter") {}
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

    bool isOpen() const;
    // What the last OpenPort found; kept after ClosePort so that an exchange
    // without answer can tell a silent meter from a port it could not use.
    OpenResult lastOpen() const { return lastOpen_; }
    // Set from any thread to end a long exchange at its next byte; ReadByte then throws.
    void cancel() { cancelled_.store(true); }
    void resetCancel() { cancelled_.store(false); }
    bool cancelled() const { return cancelled_.load(); }

    static Resolver resolvePortDefault();

private:
    std::unique_ptr<SerialPort> port_;
    Resolver resolve_;
    bool deviceMissing_ = false;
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
