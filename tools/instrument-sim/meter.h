#pragma once
// The meter's side of the line as a state machine without I/O: one byte from
// the program in, the bytes to send back out. Strict about the program's side:
// every data byte must come back unchanged, every command in its place;
// anything else becomes a protocol error text.

#include "instrument-sim/scenario.h"

#include <QStringList>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace tns::sim {

struct ClockSetting {
    std::uint8_t minute = 0;
    std::uint8_t hour = 0;
    std::uint8_t day = 0;
    std::uint8_t month = 0;
    std::uint8_t yearCode = 0; // year - 2000

    friend bool operator==(const ClockSetting&, const ClockSetting&) = default;
};

class Meter {
public:
    struct Out {
        std::uint8_t value = 0;
        int delayMs = 0; // from a delay fault; 0 otherwise
        bool keptUntilOpen = false; // from a delay fault with "kept"
        bool keptUntilSend = false; // and handed over only with the program's next byte
    };

    explicit Meter(Scenario scenario);

    // A byte that the program sent; returns what the meter answers, in order.
    std::vector<Out> receive(std::uint8_t b);

    // True while the meter waits for a byte in the middle of an exchange.
    bool midExchange() const { return stage_ != Stage::Idle; }
    // The program went quiet in the middle of an exchange: note it and start
    // over. After a byte of the exchange was delayed by a fault the program
    // may rightly have given up: that goes to notes(), not errors().
    void abandon();

    // A pulled cable ends the exchange under way; the program is not to blame.
    void setUnplugged(bool unplugged);
    bool unplugged() const { return unplugged_; }
    // An unplug fault with a time just pulled the cable: how long until it
    // goes back in (once; 0 afterwards or without one).
    int takeReplugAfterMs() { return std::exchange(replugAfterMs_, 0); }

    const QStringList& errors() const { return errors_; }
    const QStringList& notes() const { return notes_; }
    const std::vector<ClockSetting>& clockSettings() const { return clocks_; }
    int exchangeCount(std::uint8_t command) const { return counts_[command]; }

    // The record the meter sends for an address: a stored one, or erased memory
    // whose hour byte breaks the run of hours, so that a download ends there.
    RecordBytes recordAt(int address) const;

private:
    enum class Stage { Idle, AwaitEcho, AwaitAddressHigh, AwaitAddressLow, AwaitParameter };

    void begin(std::uint8_t command, std::vector<Out>& out);
    // Queues byte `v` as the next byte of the exchange unless a fault silences it;
    // false when silenced (the exchange is then over).
    bool send(std::uint8_t v, std::vector<Out>& out);
    void sendData(std::vector<Out>& out);
    void finish();
    void error(const QString& text);
    QString exchangeName() const;
    std::uint8_t answerTo(std::uint8_t b) const;

    Scenario s_;
    Stage stage_ = Stage::Idle;
    bool unplugged_ = false;
    std::vector<bool> unplugFired_; // per fault: an unplug fault pulls the cable once
    int replugAfterMs_ = 0;
    int started_ = 0;                 // exchanges begun, for the unplug fault
    std::array<int, 256> counts_{};   // exchanges begun per command
    std::uint8_t command_ = 0;        // command of the current exchange
    int lastCommand_ = -1;            // command of the previous exchange
    int sentInExchange_ = 0;
    bool delayedInExchange_ = false; // a delay fault held back a byte of this exchange
    std::vector<std::uint8_t> data_;  // data bytes of the current exchange
    std::size_t dataPos_ = 0;
    std::uint8_t addressHigh_ = 0;
    std::vector<std::uint8_t> params_;
    QStringList errors_;
    QStringList notes_;
    std::vector<ClockSetting> clocks_;
};

} // namespace tns::sim
