#pragma once
// The program's end of the cable in plain POSIX, so that the simulator is
// checked against the wire and not against the program's own link code.

#include <QFile>
#include <QString>

#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

class ProgramSide {
public:
    // Leave: keep the line settings the device has (checks what the simulator set up).
    enum class LineSettings { MakeRaw, Leave };

    explicit ProgramSide(const QString& path, LineSettings settings = LineSettings::MakeRaw)
    {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
        if (fd_ < 0 || settings == LineSettings::Leave)
            return;
        termios t{};
        tcgetattr(fd_, &t);
        cfmakeraw(&t);
        tcsetattr(fd_, TCSANOW, &t);
    }
    ~ProgramSide() { close(); }
    ProgramSide(const ProgramSide&) = delete;
    ProgramSide& operator=(const ProgramSide&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    bool write(std::uint8_t b) { return ::write(fd_, &b, 1) == 1; }

    // One byte, or nothing within timeoutMs. The default is generous: a test
    // that expects silence passes a short one.
    static constexpr int kWaitMs = 2000;
    std::optional<std::uint8_t> read(int timeoutMs = kWaitMs)
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1 || !(p.revents & POLLIN))
            return std::nullopt;
        std::uint8_t b = 0;
        if (::read(fd_, &b, 1) != 1)
            return std::nullopt;
        return b;
    }

    // Sends a command or parameter byte; returns its answer.
    std::optional<std::uint8_t> command(std::uint8_t b, int timeoutMs = kWaitMs)
    {
        if (!write(b))
            return std::nullopt;
        return read(timeoutMs);
    }

    // Takes a data byte and sends it back (or `replaceWith` to provoke the meter).
    std::optional<std::uint8_t> echo(std::optional<std::uint8_t> replaceWith = std::nullopt)
    {
        const auto b = read();
        if (b)
            write(replaceWith ? *replaceWith : *b);
        return b;
    }

private:
    int fd_ = -1;
};
