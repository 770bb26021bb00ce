#pragma once
// What the simulated meter is and how it misbehaves: read from a JSON
// scenario (format in README.md beside this file).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tns::sim {

// The meter's command bytes, as it sees them arrive.
enum class Command : std::uint8_t {
    Probe = 55,
    Readings = 163,
    TypeQuery = 167,
    ConfigQuery = 171,
    Record = 173,
    SetClock = 175,
};

// A stream of 16-bit words: an explicit list cycled through, or
// base + step*i + amplitude*sin(2*pi*i/period), clamped to 0..65535.
struct WordSeries {
    std::vector<std::uint16_t> values;
    double base = 0;
    double step = 0;
    double amplitude = 0;
    double period = 0;

    std::uint16_t at(std::size_t i) const;
};

// The current readings returned by command 163, one triple per exchange.
struct Readings {
    WordSeries rh;  // tenths of a percent
    WordSeries tv;  // air temperature, tenths of a degree
    WordSeries tsh; // globe temperature, tenths of a degree
};

// One stored record exactly as the meter sends it (16 bytes).
using RecordBytes = std::array<std::uint8_t, 16>;

// Byte positions inside a record: words are high byte first.
struct RecordFields {
    std::uint16_t word0 = 0;  // bytes 0-1, meaning private to the meter
    std::uint16_t rh = 0;     // bytes 2-3
    std::uint16_t tv = 0;     // bytes 4-5
    std::uint16_t tsh = 0;    // bytes 6-7
    std::uint8_t byte8 = 0;   // byte 8, private
    std::uint8_t minute = 0;  // byte 9
    std::uint8_t hour = 0;    // byte 10: the download's continuity rule looks at it
    std::uint8_t year = 0;    // byte 11 (printed last), year - 2000
    std::uint8_t month = 0;   // byte 12 (printed in the middle)
    std::uint8_t day = 0;     // byte 13 (printed first)
    std::uint16_t word14 = 0; // bytes 14-15, private
};

RecordBytes makeRecord(const RecordFields& f);

enum class FaultKind {
    Silence, // stop answering from byte `byte` of an exchange
    Delay,   // send byte `byte` of an exchange only after delayMs
    Unplug,  // answer nothing once afterExchanges exchanges have begun
};

struct Fault {
    FaultKind kind = FaultKind::Silence;
    int command = -1;       // Silence/Delay: the command byte whose exchange is hit
    int exchange = 0;       // 1-based count of that command's exchanges; 0 = every one
    int byte = 1;           // 1-based count of the bytes the meter sends in the exchange
    int delayMs = 0;        // Delay
    // Delay: a byte that falls due while the program has the port closed is
    // kept (as a USB adapter keeps it) and handed over just after the next
    // open, or, with keptUntilSend, only with the first byte the program
    // sends after that open (adapters differ).
    bool keptUntilOpen = false;
    bool keptUntilSend = false;
    int afterExchanges = 0; // Unplug
    int forMs = 0; // Unplug: plugged in again this long after it was pulled (0: never)
};

struct Scenario {
    QString livePort;        // "COM3"; empty: no live meter
    QStringList silentPorts; // ports that exist but never answer
    std::uint8_t type = 24;
    std::uint8_t config = 0;
    std::uint8_t probeAnswer = 0x37;
    // Answer to every other command and parameter byte; unset: the byte itself.
    std::optional<std::uint8_t> answer;
    Readings readings;
    std::vector<RecordBytes> records; // record i lives at address 10 + 10*i
    std::vector<Fault> faults;
    bool pace = false;           // 9600 baud timing on the wire
    int exchangeTimeoutMs = 3000; // a program silent this long mid-exchange has given up
};

// Parses a scenario; on failure returns nullopt and says why in *error.
std::optional<Scenario> parseScenario(const QByteArray& json, QString* error);

} // namespace tns::sim
