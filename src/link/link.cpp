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
    // Marked until the exchange ends cleanly: a process that dies in it
    // leaves the mark for the next one.
    if (marks_)
        marks_->write(openPath_, {LineMarks::WallClock::now(), LineMarks::Kind::Begun});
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
    for (int digit = 1; digit <= kPortCount; ++digit) {
        const QString path = devicePath(digit);
        const std::optional<LineMarks::Mark> mark = marks_->read(path);
        if (!mark)
            continue;
        if (mark->kind == LineMarks::Kind::Begun) {
            // A process died in an exchange, we cannot tell when: the meter
            // may have sent its last byte a moment ago.
            outOfStep_[digit] = {now, Left::MidExchange};
            continue;
        }
        // However old the mark, an adapter may still keep a late byte for
        // the next open: the line is settled, only the waiting is shorter.
        const bool probe = mark->kind == LineMarks::Kind::ProbeUnanswered;
        const auto age = std::max(LineMarks::WallClock::duration::zero(), wallNow - mark->at);
        Left how = Left::MidExchange;
        if (probe)
            how = Left::ProbeUnanswered;
        else if (mark->kind == LineMarks::Kind::Doubtful)
            how = Left::Unknown;
        outOfStep_[digit] = {now - std::chrono::duration_cast<Clock::duration>(age), how};
    }
}

void Link::markOutOfStep(Left how)
{
    if (!port_->isOpen() || deviceMissing_)
        return;
    outOfStep_[openDigit_] = {Clock::now(), how};
}

void Link::distrustLine()
{
    markOutOfStep(Left::Unknown);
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
    if (port_->isOpen()) {
        port_->close();
        if (marks_ && lastOpen_ == OpenResult::Opened)
            leaveMark();
    }
    deviceMissing_ = false;
}

void Link::leaveMark()
{
    const auto left = outOfStep_.find(openDigit_);
    if (left == outOfStep_.end()) {
        marks_->clear(openPath_);
        return;
    }
    const auto ago = std::chrono::duration_cast<LineMarks::WallClock::duration>(Clock::now() - left->second.since);
    LineMarks::Kind kind = LineMarks::Kind::Doubtful;
    if (left->second.how == Left::ProbeUnanswered)
        kind = LineMarks::Kind::ProbeUnanswered;
    else if (left->second.how == Left::MidExchange)
        kind = LineMarks::Kind::MidExchange;
    marks_->write(openPath_, {LineMarks::WallClock::now() - ago, kind});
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
    // A byte an adapter kept may come only with the first byte we send, so
    // a line settled at this open can still answer the probe twice. A probe
    // that meets such a byte settles and asks once more; only a line that
    // breaks the one-byte rule again fails.
    for (int round = 0; round < 2; ++round) {
        if (round > 0) {
            if (!settle({Clock::now() - std::chrono::milliseconds(settleTimes_.lateByteMs), Left::ProbeUnanswered}))
                break;
            settledAtOpen_ = true;
        }
        // A byte before the probe would pass for its answer.
        if (!deviceMissing_ && port_->isOpen() && port_->inputWaiting())
            continue;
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
        if (!settledAtOpen_)
            return true;
        settledAtOpen_ = false;
        if (quietAfterLastByte()) {
            outOfStep_.erase(openDigit_);
            return true;
        }
        if (cancelled())
            break;
    }
    markOutOfStep(Left::MidExchange);
    return false;
}

bool Link::quietAfterLastByte()
{
    std::uint8_t more = 0;
    return deviceMissing_ || !port_->isOpen() || !port_->readByte(more, settleTimes_.quietMs);
}

bool Link::endsQuiet(bool always)
{
    if (!settledAtOpen_ && !always)
        return true;
    settledAtOpen_ = false;
    if (quietAfterLastByte())
        return true;
    markOutOfStep(Left::MidExchange);
    return false;
}

void Link::expectQuietEnd(bool always)
{
    if (!endsQuiet(always))
        throw LinkOutOfStep();
}

} // namespace tns::link
