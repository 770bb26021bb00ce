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
    const QString path = devicePath(digit);
    // A port that cannot be used is remembered, not reported: the reads that
    // follow find nothing at once and the caller sees a meter that does not
    // answer; lastOpen() tells why.
    lastOpen_ = path.isEmpty() ? OpenResult::Absent : port_->open(path);
    deviceMissing_ = lastOpen_ != OpenResult::Opened;
    openDigit_ = digit;
    openPath_ = path;
    settledAtOpen_ = false;
    lastWasRead_ = false;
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

QString Link::devicePath(int digit) const
{
    return resolve_ ? resolve_(digit) : QString();
}

void Link::assumeOutOfStep()
{
    const Clock::time_point now = Clock::now();
    for (int digit = 1; digit <= kPortCount; ++digit)
        if (!outOfStep_.count(digit))
            outOfStep_[digit] = {now, Left::Unknown};
}

void Link::useLineMarks(LineMarks marks)
{
    marks_ = std::move(marks);
    const auto wallNow = LineMarks::WallClock::now();
    const Clock::time_point now = Clock::now();
    // Older than this, the meter has long given the exchange up.
    const auto stale = std::chrono::milliseconds(settleTimes_.lateByteMs + settleTimes_.startsOverMs);
    for (int digit = 1; digit <= kPortCount; ++digit) {
        const QString path = devicePath(digit);
        const auto at = marks_->leftAt(path);
        if (!at)
            continue;
        const auto age = std::max(LineMarks::WallClock::duration::zero(), wallNow - *at);
        if (age >= stale) {
            marks_->clear(path);
            continue;
        }
        outOfStep_[digit] = {now - std::chrono::duration_cast<Clock::duration>(age), Left::MidExchange};
    }
}

void Link::markOutOfStep(Left how)
{
    if (!port_->isOpen() || deviceMissing_)
        return;
    outOfStep_[openDigit_] = {Clock::now(), how};
    if (how == Left::MidExchange && marks_)
        marks_->leftMidExchange(openPath_, LineMarks::WallClock::now());
}

bool Link::settle(OutOfStep left)
{
    // Whatever the meter still owed comes by `lateEnd`; a byte an adapter
    // kept comes just after the open. Both are read and thrown away. A meter
    // that may be in the middle of an exchange is given the time to give it
    // up after the last byte it could have sent; a byte heard from a line
    // left by an earlier process may be such a byte.
    using std::chrono::milliseconds;
    const SettleTimes& t = settleTimes_;
    const Clock::time_point opened = Clock::now();
    const Clock::time_point lateEnd = left.since + milliseconds(t.lateByteMs);
    bool mid = left.how == Left::MidExchange;
    Clock::time_point lastByte = opened;
    Clock::time_point meterActive = lateEnd; // the latest the meter may have sent
    for (;;) {
        if (cancelled())
            return false;
        const Clock::time_point now = Clock::now();
        Clock::time_point settledAt = std::max(lateEnd, lastByte + milliseconds(t.quietMs));
        if (mid)
            settledAt = std::max(settledAt, meterActive + milliseconds(t.startsOverMs + t.quietMs));
        if (now >= settledAt)
            break;
        const Clock::time_point giveUp =
            std::max(opened, lateEnd) + milliseconds(t.boundMs + (mid ? t.startsOverMs : 0));
        if (now >= giveUp)
            return false;
        // In slices of a read attempt, so that a cancel is heard.
        const auto wait = std::chrono::duration_cast<milliseconds>(settledAt - now).count() + 1;
        const int slice = static_cast<int>(std::min<long long>(wait, kReadAttemptMs));
        std::uint8_t discarded = 0;
        if (port_->readByte(discarded, slice)) {
            lastByte = Clock::now();
            meterActive = std::max(meterActive, lastByte);
            mid = mid || left.how == Left::Unknown;
        } else if (Clock::now() < now + milliseconds(slice)) {
            std::this_thread::sleep_until(now + milliseconds(slice)); // a line that fails at once: no spinning
        }
    }
    if (mid && marks_)
        marks_->clear(openPath_);
    return true;
}

void Link::expectNothingWaiting()
{
    if (deviceMissing_ || !port_->isOpen())
        return;
    // Right after a byte came in, the port knows whether another came with it.
    if (!(lastWasRead_ ? port_->moreCameWithLastByte() : port_->inputWaiting()))
        return;
    markOutOfStep(Left::MidExchange);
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
    lastWasRead_ = false;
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
        lastWasRead_ = true;
    }
    return BytesRead != 0;
}

std::uint8_t Link::ReadByte()
{
    BytesRead = 0;
    for (int attempt = 0; attempt < kReadByteAttempts; ++attempt) {
        if (cancelled()) {
            markOutOfStep(Left::MidExchange);
            throw LinkSilent();
        }
        // The count decides, not the value: a byte 0 is a byte.
        if (TryReadByte())
            return ReceiveBuffer;
    }
    markOutOfStep(Left::MidExchange);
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
        markOutOfStep(Left::MidExchange);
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
        markOutOfStep(Left::ProbeUnanswered);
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
    markOutOfStep(Left::MidExchange);
    return false;
}

void Link::expectQuietEnd()
{
    if (!endsQuiet())
        throw LinkOutOfStep();
}

} // namespace tns::link
