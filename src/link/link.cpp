#include "link/link.h"

#include "link/port_names.h"

#include <algorithm>
#include <thread>

namespace tns::link {

Link::Link(std::unique_ptr<SerialPort> port, Resolver resolve)
    : port_(std::move(port)), resolve_(std::move(resolve))
{
}

Link::Resolver Link::resolvePortDefault()
{
    return [](int n) { return resolvePort(n); };
}

void Link::OpenPort(int digit)
{
    ClosePort();
    BytesRead = 0;
    const QString path = resolve_ ? resolve_(digit) : QString();
    // A port that cannot be used is remembered, not reported: the reads that
    // follow find nothing at once and the caller sees a meter that does not
    // answer; lastOpen() tells why.
    lastOpen_ = path.isEmpty() ? OpenResult::Absent : port_->open(path);
    deviceMissing_ = lastOpen_ != OpenResult::Opened;
    openDigit_ = digit;
    settledAtOpen_ = false;
    if (deviceMissing_)
        return;
    if (const auto left = outOfStep_.find(digit); left != outOfStep_.end()) {
        if (settle(left->second)) {
            outOfStep_.erase(left);
            settledAtOpen_ = true;
        } else {
            deviceMissing_ = true; // never quiet (or cancelled): this exchange hears nothing
        }
    }
}

void Link::assumeOutOfStep()
{
    const Clock::time_point now = Clock::now();
    for (int digit = 1; digit <= kPortCount; ++digit)
        outOfStep_[digit] = now;
}

void Link::markOutOfStep()
{
    if (port_->isOpen() && !deviceMissing_)
        outOfStep_[openDigit_] = Clock::now();
}

bool Link::settle(Clock::time_point since)
{
    // Whatever the meter still owed comes by `lateEnd`; a byte an adapter
    // kept comes just after the open. Both are read and thrown away.
    using std::chrono::milliseconds;
    const Clock::time_point lateEnd = since + milliseconds(settleTimes_.lateByteMs);
    const Clock::time_point giveUp = std::max(Clock::now(), lateEnd) + milliseconds(settleTimes_.boundMs);
    Clock::time_point lastByte = Clock::now();
    for (;;) {
        if (cancelled())
            return false;
        const Clock::time_point now = Clock::now();
        const Clock::time_point settledAt = std::max(lateEnd, lastByte + milliseconds(settleTimes_.quietMs));
        if (now >= settledAt)
            return true;
        if (now >= giveUp)
            return false;
        // In slices of a read attempt, so that a cancel is heard.
        const auto wait = std::chrono::duration_cast<milliseconds>(settledAt - now).count() + 1;
        const int slice = static_cast<int>(std::min<long long>(wait, kReadAttemptMs));
        std::uint8_t discarded = 0;
        if (port_->readByte(discarded, slice))
            lastByte = Clock::now();
        else if (Clock::now() < now + milliseconds(slice))
            std::this_thread::sleep_until(now + milliseconds(slice)); // a line that fails at once: no spinning
    }
}

void Link::expectNothingWaiting()
{
    if (deviceMissing_ || !port_->isOpen() || !port_->inputWaiting())
        return;
    markOutOfStep();
    throw LinkOutOfStep();
}

void Link::ClosePort()
{
    if (port_->isOpen())
        port_->close();
    deviceMissing_ = false;
}

bool Link::isOpen() const
{
    return port_->isOpen();
}

void Link::WriteByte(std::uint8_t b)
{
    SendBuffer = b;
    BytesWritten = (!deviceMissing_ && port_->isOpen() && port_->writeByte(b)) ? 1 : 0;
}

bool Link::TryReadByte()
{
    BytesRead = 0;
    if (deviceMissing_ || !port_->isOpen())
        return false;
    std::uint8_t b = 0;
    if (port_->readByte(b, kReadAttemptMs)) {
        ReceiveBuffer = b;
        BytesRead = 1;
    }
    return BytesRead != 0;
}

std::uint8_t Link::ReadByte()
{
    BytesRead = 0;
    for (int attempt = 0; attempt < kReadByteAttempts; ++attempt) {
        if (cancelled()) {
            markOutOfStep();
            throw LinkSilent();
        }
        // The count decides, not the value: a byte 0 is a byte.
        if (TryReadByte())
            return ReceiveBuffer;
    }
    markOutOfStep();
    throw LinkSilent();
}

std::uint8_t Link::SendCommand(std::uint8_t b)
{
    expectNothingWaiting();
    WriteByte(b);
    return ReadByte();
}

std::uint8_t Link::ReceiveEcho()
{
    const std::uint8_t b = ReadByte();
    // The meter sends its next byte only once it has this echo.
    expectNothingWaiting();
    WriteByte(b);
    return b;
}

bool Link::ProbeInstrument()
{
    // A byte before the probe would pass for its answer.
    if (!deviceMissing_ && port_->isOpen() && port_->inputWaiting()) {
        markOutOfStep();
        return false;
    }
    WriteByte(static_cast<std::uint8_t>(Command::Probe));
    BytesRead = 0;
    int failures = 0;
    while (BytesRead == 0) {
        // Cancelling only shortens the wait for an answer that would be thrown away.
        if (cancelled())
            break;
        if (!TryReadByte() && ++failures >= kProbeAttempts)
            break;
    }
    // Unanswered: the answer may yet come, late.
    if (BytesRead == 0) {
        markOutOfStep();
        return false;
    }
    // After a settle, the probe's answer must be the only byte.
    return endsQuiet();
}

bool Link::endsQuiet()
{
    if (!settledAtOpen_)
        return true;
    settledAtOpen_ = false;
    std::uint8_t more = 0;
    if (deviceMissing_ || !port_->isOpen() || !port_->readByte(more, settleTimes_.quietMs))
        return true;
    markOutOfStep();
    return false;
}

void Link::expectQuietEnd()
{
    if (!endsQuiet())
        throw LinkOutOfStep();
}

} // namespace tns::link
