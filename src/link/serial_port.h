#pragma once
// The transport seam under the byte operations: open a device, move single
// bytes, close. One implementation per platform (serial_port_posix.cpp,
// serial_port_win.cpp) and an in-memory fake for unit tests.

#include <cstdint>
#include <memory>
#include <QString>

namespace tns::link {

// What became of an open, so that a port that cannot be used can say why.
enum class OpenResult {
    Opened,
    Absent,       // nothing there, or a device node with no hardware behind it
    Busy,         // held by another program
    NotTerminal,  // a file, a directory, a FIFO: not a serial line
    NoPermission, // the user may not open it
    Failed,       // opens, but refuses the line settings (or another error)
};

class SerialPort {
public:
    virtual ~SerialPort() = default;
    // Opens the device exclusively, 9600 baud 8N1, raw; Opened or the reason it is not.
    virtual OpenResult open(const QString& devicePath) = 0;
    // Gives the device back with the settings it had before open().
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool writeByte(std::uint8_t b) = 0;
    // One read attempt: waits up to timeoutMs for one byte.
    virtual bool readByte(std::uint8_t& b, int timeoutMs) = 0;
    // True when a received byte waits to be read; never waits itself.
    virtual bool inputWaiting() const = 0;
    // Right after a byte was read: true when another one had come with it.
    // A port that reads ahead knows without asking the device again.
    virtual bool moreCameWithLastByte() const { return inputWaiting(); }
};

// The platform's serial port.
std::unique_ptr<SerialPort> makeSystemSerialPort();

} // namespace tns::link
