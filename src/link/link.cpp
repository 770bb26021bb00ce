#include "link/link.h"

#include "link/port_names.h"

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
        if (cancelled())
            throw LinkSilent();
        // The count decides, not the value: a byte 0 is a byte.
        if (TryReadByte())
            return ReceiveBuffer;
    }
    throw LinkSilent();
}

std::uint8_t Link::SendCommand(std::uint8_t b)
{
    WriteByte(b);
    return ReadByte();
}

std::uint8_t Link::ReceiveEcho()
{
    const std::uint8_t b = ReadByte();
    WriteByte(b);
    return b;
}

bool Link::ProbeInstrument()
{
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
    return BytesRead != 0;
}

} // namespace tns::link
