#pragma once
// The exchanges with the meter, each a fixed sequence of byte operations on
// the link, opening the port at its start and closing it at its end on
// every path. Pure byte talk: no windows, no stores. Each talks to the port
// numbered link.PortNumber (scanPorts excepted), and a meter that falls
// silent or a Link::cancel() ends it within the read bound.

#include "link/link.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

namespace tns::link {

// OpenPort, ProbeInstrument, ClosePort.
bool presenceCheck(Link& link);

struct TypeAnswer {
    std::uint8_t configCode = 0;
    std::optional<std::uint8_t> configSubCode; // asked for type 65 only
};
// OpenPort, SendCommand(167), ReceiveEcho [, SendCommand(171), ReceiveEcho], ClosePort;
// on a line left out of step a probe goes first. Empty when the meter fell
// silent or went on sending after the answer.
std::optional<TypeAnswer> typeQuery(Link& link);

// OpenPort, ProbeInstrument, SendCommand(163), six ReceiveEcho, ClosePort.
// Empty when the probe got no answer or the meter fell silent.
std::optional<ReadingsBytes> readCurrent(Link& link);

// Cancelled: ended on request, by a stop at a record boundary or by Link::cancel().
enum class LoggerReadEnd { Finished, NoAnswer, Cancelled };
// OpenPort, ProbeInstrument, then per address from 10 to 30000 step 10:
// SendCommand(173), SendCommand(high), SendCommand(low), sixteen ReceiveEcho;
// after each record, onRecord(address, bytes) says whether to go on
// (false: the record broke the sequence and the download ends). ClosePort.
// Silence ends it with NoAnswer; Link::cancel() with Cancelled at the next
// byte. *stop, when given and set, ends it with Cancelled at the next record
// boundary: the record under way is read to its end and reaches onRecord,
// so the meter is never left waiting for an echo.
using RecordSink = std::function<bool(std::uint16_t address, const RecordBytes& bytes)>;
LoggerReadEnd downloadRecords(Link& link, const RecordSink& onRecord, const std::atomic<bool>* stop = nullptr);

struct ClockSetting {
    int minute = 0, hour = 0, day = 1, month = 1, year = 2009;
};
// A setting the meter can be given: a date that exists (no 30 February, no
// 31 April), a year the clock panel holds (2009..2100), an hour and a minute
// of the day. Whatever sets the meter's clock checks this before it sends.
bool clockSettingValid(const ClockSetting& c);
// The five parameter bytes as sent: minute, hour, day, month, low byte of year + 48.
std::array<std::uint8_t, 5> clockBytes(const ClockSetting& c);
// OpenPort, ProbeInstrument, SendCommand(175), five SendCommand, ClosePort.
// onProbeAnswered runs (on the calling thread) once the probe is answered,
// before the clock bytes go out. False when the probe got no answer or the
// meter fell silent.
bool setClock(Link& link, const ClockSetting& c, const std::function<void()>& onProbeAnswered = {});

// Port search: probes COM1..COM8 once each; result per port. A port that
// does not open is not probed; its state says why it could not be used.
enum class PortState { Answers, Silent, Absent, Busy, NotTerminal, NoPermission, Failed, NotProbed };
using PortStates = std::array<PortState, kPortCount>;
PortState portStateOf(OpenResult r); // for a port that did not open
// onPort(portNumber, state) runs after each port, for progress output.
// Link::cancel() ends the scan before the next port; the ports not reached
// (and one whose probe was cut short) stay NotProbed and are not reported.
PortStates scanPorts(Link& link, const std::function<void(int, PortState)>& onPort = {});

} // namespace tns::link
