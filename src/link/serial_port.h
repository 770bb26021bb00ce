#pragma once
// The transport seam under the byte operations: open a device, move single
// bytes, close. One implementation per platform (serial_port_posix.cpp,
// serial_port_win.cpp) and an in-memory fake for unit tests.

#include <cstdint>
#include <memory>
#include <QString>

namespace tns::link {

class SerialPort {
public:
    virtual ~SerialPort() = default;
    // Opens the device exclusively, 9600 baud 8N1, raw. False when it does
    // not exist, is held by another program or refuses the settings.
    virtual bool open(const QString& devicePath) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool writeByte(std::uint8_t b) = 0;
    // One read attempt: waits up to timeoutMs for one byte.
    virtual bool readByte(std::uint8_t& b, int timeoutMs) = 0;
};

// The platform's serial port.
std::unique_ptr<SerialPort> makeSystemSerialPort();

} // namespace tns::link
