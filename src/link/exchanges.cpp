#include "link/exchanges.h"

#include <QDate>

namespace tns::link {

bool presenceCheck(Link& link)
{
    PortSession session(link, link.PortNumber);
    return link.ProbeInstrument();
}

std::optional<TypeAnswer> typeQuery(Link& link)
{
    // No probe: the search has just heard the meter on this port. Only a
    // line left out of step gets one first: an adapter may keep a late byte
    // until we speak, and the probe (which settles and asks again when its
    // answer is not the only byte) takes it, where the type would not.
    const bool outOfStep = link.outOfStep(link.PortNumber);
    PortSession session(link, link.PortNumber);
    if (outOfStep && !link.ProbeInstrument())
        return std::nullopt;
    try {
        TypeAnswer answer;
        link.SendCommand(Command::TypeQuery);
        answer.configCode = link.ReceiveEcho();
        if (answer.configCode == kTypeWithProbes) {
            link.SendCommand(Command::ConfigQuery);
            answer.configSubCode = link.ReceiveEcho();
        }
        // Without a probe in front, a meter still in an earlier exchange
        // would pass its bytes off as the type: it shows by going on. On a
        // line that was out of step the answer must end quiet; a clean line
        // (every exchange on it ended cleanly) costs nothing.
        link.expectQuietEnd(outOfStep);
        // A type no meter reports came from a line out of step: the next
        // open settles it, and whoever asked asks again.
        if (answer.configCode != kTypeMeasuring && answer.configCode != kTypeWithProbes)
            link.distrustLine();
        return answer;
    } catch (const LinkSilent&) {
        return std::nullopt;
    }
}

std::optional<ReadingsBytes> readCurrent(Link& link)
{
    PortSession session(link, link.PortNumber);
    if (!link.ProbeInstrument())
        return std::nullopt;
    try {
        link.SendCommand(Command::Readings);
        ReadingsBytes bytes{};
        // Each byte goes back before the next is awaited: the meter sends
        // the next one only after it has seen its echo.
        for (auto& b : bytes)
            b = link.ReceiveEcho();
        return bytes;
    } catch (const LinkSilent&) {
        return std::nullopt;
    }
}

LoggerReadEnd downloadRecords(Link& link, const RecordSink& onRecord, const std::atomic<bool>* stop)
{
    const auto stopped = [stop] { return stop && stop->load(); };
    if (stopped())
        return LoggerReadEnd::Cancelled;
    PortSession session(link, link.PortNumber);
    const auto silentEnd = [&link] { return link.cancelled() ? LoggerReadEnd::Cancelled : LoggerReadEnd::NoAnswer; };
    if (!link.ProbeInstrument())
        return silentEnd();
    try {
        RecordBytes bytes{};
        for (std::uint32_t address = kFirstRecordAddress; address <= kLastRecordAddress;
             address += kRecordAddressStep) {
            // Between records the meter waits for a command, not an echo:
            // the one place where a download may end on request.
            if (stopped())
                return LoggerReadEnd::Cancelled;
            link.SendCommand(Command::Record);
            link.SendCommand(static_cast<std::uint8_t>(address >> 8));
            link.SendCommand(static_cast<std::uint8_t>(address & 0xFF));
            for (auto& b : bytes)
                b = link.ReceiveEcho();
            if (!onRecord(static_cast<std::uint16_t>(address), bytes))
                break;
        }
        return LoggerReadEnd::Finished;
    } catch (const LinkSilent&) {
        return silentEnd();
    }
}

bool clockSettingValid(const ClockSetting& c)
{
    return QDate::isValid(c.year, c.month, c.day) && c.year >= 2009 && c.year <= 2100 && c.hour >= 0 && c.hour <= 23
           && c.minute >= 0 && c.minute <= 59;
}

std::array<std::uint8_t, 5> clockBytes(const ClockSetting& c)
{
    // Plain binary bytes, not BCD; the year travels as year - 2000, which is
    // what the low byte of year + 48 gives for 2000..2255.
    return {static_cast<std::uint8_t>(c.minute), static_cast<std::uint8_t>(c.hour),
            static_cast<std::uint8_t>(c.day), static_cast<std::uint8_t>(c.month),
            static_cast<std::uint8_t>((c.year + 48) & 0xFF)};
}

bool setClock(Link& link, const ClockSetting& c, const std::function<void()>& onProbeAnswered)
{
    PortSession session(link, link.PortNumber);
    if (!link.ProbeInstrument())
        return false;
    if (onProbeAnswered)
        onProbeAnswered();
    try {
        link.SendCommand(Command::SetClock);
        for (std::uint8_t b : clockBytes(c))
            link.SendCommand(b);
        return true;
    } catch (const LinkSilent&) {
        return false;
    }
}

PortState portStateOf(OpenResult r)
{
    switch (r) {
    case OpenResult::Opened: break;
    case OpenResult::Absent: return PortState::Absent;
    case OpenResult::Busy: return PortState::Busy;
    case OpenResult::NotTerminal: return PortState::NotTerminal;
    case OpenResult::NoPermission: return PortState::NoPermission;
    case OpenResult::Failed: return PortState::Failed;
    }
    return PortState::Silent;
}

PortStates scanPorts(Link& link, const std::function<void(int, PortState)>& onPort)
{
    PortStates states;
    states.fill(PortState::NotProbed);
    for (int n = 1; n <= kPortCount && !link.cancelled(); ++n) {
        PortState state = PortState::Absent;
        {
            PortSession session(link, n);
            if (link.isOpen()) {
                const bool answered = link.ProbeInstrument();
                // A probe cut short says nothing about the port.
                if (!answered && link.cancelled())
                    break;
                state = answered ? PortState::Answers : PortState::Silent;
            } else {
                state = portStateOf(link.lastOpen());
            }
        }
        states[static_cast<std::size_t>(n - 1)] = state;
        if (onPort)
            onPort(n, state);
    }
    return states;
}

} // namespace tns::link
